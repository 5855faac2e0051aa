// Stands in for the companion program Tallop: appends its command line to "tallop.log" beside
// itself and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring log = path;
    log = log.substr(0, log.find_last_of(L'\\') + 1) + L"tallop.log";
    const wchar_t *command_line = GetCommandLineW();
    int n = WideCharToMultiByte(CP_UTF8, 0, command_line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, command_line, -1, &text[0], n, nullptr, nullptr);
    FILE *file = _wfopen(log.c_str(), L"a");
    if (!file)
        return 1;
    fprintf(file, "%s\n", text.c_str());
    fclose(file);
    return 0;
}
