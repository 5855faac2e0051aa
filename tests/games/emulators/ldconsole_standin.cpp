// Stand-in for the LDPlayer console "ldconsole.exe". It keeps the emulator's state beside
// itself: "data\apps.text" lists the installed packages ("name|" each), "data\running" exists
// while the emulator runs. Commands:
//   isrunning --index 0                          writes "running" or "stop" (no line end)
//   installapk --index 0 --filename F --wait --hide
//                                                installs the package that F's manifest names
//                                                (the text package="..." in the file) and starts
//                                                the emulator; a file without one is refused
//   launchex --index 0 --packagename P           starts the emulator with P
//   uninstallapp --index 0 --packagename P       removes P from the list
// "ldconsole-control.txt" beside it may hold lines "hang COMMAND" (the command never ends),
// "refuse COMMAND" (it ends with code 1 and changes nothing) and "lineend COMMAND" (its answer
// ends with a line break). Every command line is appended
// to "ldconsole.exe.log" beside the program. Its bytes carry the marker text that the signing
// script alters to make a tampered copy.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/stand_in_log.h"

volatile const char kMarker[] = "velmora stand-in marker";

namespace {

std::wstring OwnFolder()
{
    return stand_in::FolderOf();
}

using stand_in::Utf8;

bool ReadAll(const std::wstring &path, std::string &bytes)
{
    bytes.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

bool WriteAll(const std::wstring &path, const std::string &bytes, bool append)
{
    if (append)
        return stand_in::AppendToFile(path, bytes);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ControlSays(const std::string &action, const std::string &command)
{
    std::string rules;
    if (!ReadAll(OwnFolder() + L"ldconsole-control.txt", rules))
        return false;
    const std::string wanted = action + " " + command;
    size_t start = 0;
    while (start < rules.size()) {
        size_t end = rules.find('\n', start);
        std::string line = rules.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line == wanted)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The value after `name` among the arguments; empty when absent.
std::wstring Option(int argc, wchar_t **argv, const wchar_t *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (wcscmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return std::wstring();
}

std::wstring DataDir()
{
    const std::wstring data = OwnFolder() + L"data";
    CreateDirectoryW(data.c_str(), nullptr);
    return data + L"\\";
}

void StartEmulator()
{
    WriteAll(DataDir() + L"running", "", false);
}

int Install(const std::wstring &apk)
{
    std::string bytes;
    if (!ReadAll(apk, bytes))
        return 1;
    const std::string key = "package=\"";
    size_t at = bytes.find(key);
    if (at == std::string::npos)
        return 1;
    at += key.size();
    const size_t end = bytes.find('"', at);
    if (end == std::string::npos || end == at)
        return 1;
    StartEmulator();
    return WriteAll(DataDir() + L"apps.text", bytes.substr(at, end - at) + "|", true) ? 0 : 1;
}

int Uninstall(const std::wstring &package)
{
    std::string list;
    ReadAll(DataDir() + L"apps.text", list);
    const std::string entry = Utf8(package) + "|";
    size_t at = list.find(entry);
    while (at != std::string::npos && at > 0 && list[at - 1] != '|')
        at = list.find(entry, at + 1);
    if (at == std::string::npos)
        return 1;
    list.erase(at, entry.size());
    return WriteAll(DataDir() + L"apps.text", list, false) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    WriteAll(OwnFolder() + L"ldconsole.exe.log", Utf8(GetCommandLineW()) + "\n", true);
    if (argc < 2 || kMarker[0] != 'v')
        return 2;
    const std::string command = Utf8(argv[1]);
    if (ControlSays("hang", command))
        Sleep(INFINITE);
    if (ControlSays("refuse", command))
        return 1;
    if (command == "isrunning") {
        DWORD attributes = GetFileAttributesW((DataDir() + L"running").c_str());
        fputs(attributes != INVALID_FILE_ATTRIBUTES ? "running" : "stop", stdout);
        if (ControlSays("lineend", command))
            fputs("\r\n", stdout);
        return 0;
    }
    if (command == "installapk")
        return Install(Option(argc, argv, L"--filename"));
    if (command == "launchex") {
        StartEmulator();
        return 0;
    }
    if (command == "uninstallapp")
        return Uninstall(Option(argc, argv, L"--packagename"));
    return 2;
}
