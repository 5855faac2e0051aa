// Stand-in program for the process tests: writes its working folder and then each argument,
// one a line in UTF-8, to "<its own path>.log" (written under another name and renamed, so a
// reader never sees half of it), and exits.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "tests/support/stand_in_log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);

    std::wstring text = std::wstring(folder) + L"\n";
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i)
        text += std::wstring(argv[i]) + L"\n";
    LocalFree(argv);

    std::wstring log = std::wstring(exe) + L".log";
    std::wstring partial = log + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::string bytes = stand_in::Utf8(text);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
