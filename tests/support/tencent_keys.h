#pragma once
// The Tencent emulator's registry keys in the test prefix (HKEY_LOCAL_MACHINE, 32-bit view).
// Tests that write them hold the ctest resource lock "velmora_prefix_tencent_keys".
#include <windows.h>

#include <string>

namespace testing_support {

extern const wchar_t kTencentKeyRoot[];   // "SOFTWARE\Tencent\MobileGamePC"

// Sets a value below the root key, creating the key; in the 32-bit view unless `view` says
// otherwise.
bool SetTencentValue(const std::wstring &key, const wchar_t *name, DWORD type, const void *data, DWORD size,
                     REGSAM view = KEY_WOW64_32KEY);
bool SetTencentText(const std::wstring &key, const wchar_t *name, const std::wstring &text,
                    REGSAM view = KEY_WOW64_32KEY);
bool SetTencentNumber(const std::wstring &key, const wchar_t *name, DWORD number, REGSAM view = KEY_WOW64_32KEY);
// Every piece of the emulator present: its interface and app market in `folder` (which must
// hold "AndroidEmulator.exe" and "AppMarket.exe" when they are to count), its rootfs done.
bool InstallTencentKeys(const std::wstring &folder, REGSAM view = KEY_WOW64_32KEY);
// Removes the root key with everything below it, in both views.
void ClearTencentKeys();

} // namespace testing_support
