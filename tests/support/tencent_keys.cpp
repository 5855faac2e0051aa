#include "tests/support/tencent_keys.h"

namespace testing_support {

const wchar_t kTencentKeyRoot[] = L"SOFTWARE\\Tencent\\MobileGamePC";

bool SetTencentValue(const std::wstring &key_name, const wchar_t *name, DWORD type, const void *data, DWORD size,
                     REGSAM view)
{
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kTencentKeyRoot) + L"\\" + key_name;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

bool SetTencentText(const std::wstring &key, const wchar_t *name, const std::wstring &text, REGSAM view)
{
    return SetTencentValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                           view);
}

bool SetTencentNumber(const std::wstring &key, const wchar_t *name, DWORD number, REGSAM view)
{
    return SetTencentValue(key, name, REG_DWORD, &number, sizeof number, view);
}

bool InstallTencentKeys(const std::wstring &folder, REGSAM view)
{
    return SetTencentText(L"UI", L"InstallPath", folder, view) && SetTencentText(L"UI", L"Version", L"1.0.0.1", view) &&
           SetTencentText(L"AppMarket", L"InstallPath", folder, view) &&
           SetTencentText(L"AppMarket", L"Version", L"2.0", view) &&
           SetTencentNumber(L"Aow_Rootfs_0", L"InstallDone", 1, view) &&
           SetTencentText(L"Aow_Rootfs_0", L"Version", L"3.0", view);
}

void ClearTencentKeys()
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY parent = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tencent", 0, KEY_ALL_ACCESS | view, &parent) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(parent, L"MobileGamePC");
            RegCloseKey(parent);
        }
    }
}

} // namespace testing_support
