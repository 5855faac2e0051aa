// Stands in for a program that the suite starts (a browser setup, the updater): appends its
// command line, in UTF-8, to "<its own path>.log" and ends. Its bytes carry a marker text that
// the signing script alters to make a tampered copy that still runs, so a test sees it if a
// tampered copy is ever started.
#include <windows.h>

volatile const char kMarker[] = "velmora stand-in marker";

int main()
{
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    lstrcpyW(path + length, L".log");

    const wchar_t *command_line = GetCommandLineW();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, command_line, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return 1;
    char *text = static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, bytes + 1));
    if (!text)
        return 1;
    WideCharToMultiByte(CP_UTF8, 0, command_line, -1, text, bytes, nullptr, nullptr);
    text[bytes - 1] = '\n';

    HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(log, text, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(log);
    return kMarker[0] == 'v' ? 0 : 1;
}
