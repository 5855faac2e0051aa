// Stand-in for Shotwick.dll. Loading it writes "shotwick-loaded.txt" beside the DLL; its
// DoScreenCatch writes "shotwick-called.txt" there with its argument and whether the process
// was DPI-aware at the time of the call.
#include <windows.h>

#include <string>

namespace {

HMODULE g_module = nullptr;

void WriteBeside(const wchar_t *name, const std::string &text)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring file(path, length);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + name;
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        WriteBeside(L"shotwick-loaded.txt", "loaded");
    }
    return TRUE;
}

#ifndef SHOTWICK_WITHOUT_ENTRY
extern "C" int WINAPI DoScreenCatch(int mode)
{
    WriteBeside(L"shotwick-called.txt", "DoScreenCatch(" + std::to_string(mode) +
                                            ") dpi_aware=" + (IsProcessDPIAware() ? "1" : "0"));
    return 1;
}
#else
extern "C" int WINAPI DoScreenCapture(int)
{
    return 0;
}
#endif
