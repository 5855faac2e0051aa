#include "tests/support/browser_files.h"

#include <shlobj.h>

#include <algorithm>
#include <sstream>

#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace browser_support {

std::wstring DataDir()
{
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE);
    return std::wstring(path) + L"\\Velmora\\";
}

std::wstring GameDir()
{
    return DataDir() + L"Games\\";
}

static void DeleteWhenFree(const std::wstring &path)
{
    // The file counts as gone when it is deleted now or is already absent, whether the file or its
    // folder is missing. Any other error, such as a sharing violation, is retried until 10 seconds
    // pass.
    WaitFor([&] {
        if (DeleteFileW(path.c_str()))
            return true;
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }, 10000);
}

void ClearDataDir()
{
    const std::wstring dir = DataDir();
    for (const wchar_t *file :
         {L"usergame.xml", L"kwgameinfo.xml", L"AndroidGameInfo.xml", L"Download.xml",
          L"Download.xml.bak", L"downloader.ini", L"localgame.xml", L"cfg.ini", L"setup.exe",
          L"newsetup.exe", L"newsetup.exe.log"})
        DeleteWhenFree(dir + file);
    // The Tencent emulator's game installers, "setup60<n>.exe", and their stand-ins' logs.
    for (int i = 0; i < 10; ++i) {
        // For i from 0 to 9 this gives "setup600.exe" through "setup609.exe" in the "installers"
        // sub-folder.
        const std::wstring name = dir + L"installers\\setup60" + std::to_wstring(i) + L".exe";
        DeleteWhenFree(name);
        DeleteWhenFree(name + L".log");
    }
    for (const wchar_t *folder : {L"png", L"Skin", L"ico", L"Games", L"installers"})
        RemoveTree(dir + folder);
}

void ResetDataDir()
{
    ClearDataDir();
    CreateDirectoryW(DataDir().c_str(), nullptr);
    CreateDirectoryW(GameDir().c_str(), nullptr);
}

bool WaitFor(const std::function<bool()> &done, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!done()) {
        // At the deadline `done` is asked once more, so a condition that came true during the last
        // sleep still counts as success.
        if (GetTickCount64() >= deadline)
            return done();
        Sleep(50);
    }
    return true;
}

std::string ReadText(const std::wstring &path)
{
    std::string text;
    ReadWholeFile(path, &text);
    return text;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the '\n' and the next line drops a '\r', so CRLF and LF files give the same
    // lines. A last line with no newline is kept, and a trailing newline adds no empty line.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int CountLines(const std::vector<std::string> &lines, const std::string &wanted)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), wanted));
}

bool HasLineStartingWith(const std::vector<std::string> &lines, const std::string &prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
        // A line shorter than `prefix` compares unequal. An empty prefix matches every line, but
        // an empty list still gives false.
        return line.compare(0, prefix.size(), prefix) == 0;
    });
}

int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    // The next search starts one character past the last match, so overlaps count: "aaa" holds
    // "aa" twice. An empty `piece` matches at every position, giving text.size() + 1.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

} // namespace browser_support
