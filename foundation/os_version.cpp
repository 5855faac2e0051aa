/*
 * Reads the running kernel's version by loading ntdll, looking up RtlGetNtVersionNumbers at run
 * time and calling it. The outputs are zeroed first, so every failure path leaves zeros.
 */
#include "foundation/os_version.h"

#include <windows.h>

namespace {

using RtlGetNtVersionNumbersFn = void(WINAPI *)(DWORD *, DWORD *, DWORD *);

} // namespace

bool GetNtVersionNumbers(unsigned long &major, unsigned long &minor, unsigned long &build)
{
    major = minor = build = 0;
    HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
    if (!ntdll)
        return false;
    auto get_numbers = reinterpret_cast<RtlGetNtVersionNumbersFn>(
        GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
    if (get_numbers) {
        DWORD nt_major = 0, nt_minor = 0, nt_build = 0;
        get_numbers(&nt_major, &nt_minor, &nt_build);
        major = nt_major;
        minor = nt_minor;
        build = nt_build & 0xFFFF;   // the high bits mark free and checked builds
    }
    // Released only after the numbers have been copied into the outputs.
    FreeLibrary(ntdll);
    return get_numbers != nullptr;
}
