// Glimpser: starts the screen-capture tool of Shotwick.dll, which ships beside this program.
#include <windows.h>

#include <string>

namespace {

using DoScreenCatchFn = int(WINAPI *)(int);
using SetProcessDPIAwareFn = BOOL(WINAPI *)();

// Folder of this executable with a trailing backslash; empty when it cannot be read.
std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void BecomeDpiAware()
{
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (!user32)
        return;
    auto set_dpi_aware = reinterpret_cast<SetProcessDPIAwareFn>(
        GetProcAddress(user32, "SetProcessDPIAware"));
    if (set_dpi_aware)
        set_dpi_aware();
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Only the copy beside this program is loaded, never one found through the search order
    // (the current folder among others); its own imports are looked up in its folder first.
    SetDllDirectoryW(L"");
    std::wstring folder = ProgramFolder();
    if (folder.empty())
        return 0;
    HMODULE shotwick = LoadLibraryExW((folder + L"Shotwick.dll").c_str(), nullptr,
                                      LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!shotwick)
        return 0;

    BecomeDpiAware();
    auto do_screen_catch =
        reinterpret_cast<DoScreenCatchFn>(GetProcAddress(shotwick, "DoScreenCatch"));
    if (do_screen_catch)
        do_screen_catch(0);
    return 0;
}
