// Stands in for a program that the suite starts (a browser setup, the updater): appends its
// command line, in UTF-8, to "<its own path>.log" and ends. Its bytes carry a marker text that
// the signing script alters to make a tampered copy that still runs, so a test sees it if a
// tampered copy is ever started.
#include <windows.h>

#include "tests/support/stand_in_log.h"

volatile const char kMarker[] = "velmora stand-in marker";

int main()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    if (!stand_in::AppendToFile(std::wstring(path, length) + L".log", stand_in::Utf8(GetCommandLineW()) + "\n"))
        return 1;
    return kMarker[0] == 'v' ? 0 : 1;
}
