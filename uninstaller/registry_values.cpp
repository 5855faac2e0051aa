#include "uninstaller/registry_values.h"

#include <vector>

#include "uninstaller/sys_utils.h"

namespace {

const DWORD kMaxKeyNameChars = 256;

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    HKEY *out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

REGSAM View()
{
    return IsWow64() ? KEY_WOW64_64KEY : 0;
}

// Deletes every subkey of `key` depth first, then `name` below `parent`.
void DeleteTree(HKEY parent, const std::wstring &name, REGSAM view)
{
    {
        Key key;
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS | view, key.out()) != ERROR_SUCCESS)
            return;
        std::vector<std::wstring> children;
        wchar_t child[kMaxKeyNameChars + 1];
        for (DWORD index = 0;; ++index) {
            DWORD length = kMaxKeyNameChars + 1;
            LONG status = RegEnumKeyExW(key.get(), index, child, &length, nullptr, nullptr,
                                        nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status == ERROR_SUCCESS)
                children.emplace_back(child, length);
        }
        for (const std::wstring &grandchild : children)
            DeleteTree(key.get(), grandchild, view);
    }
    RegDeleteKeyExW(parent, name.c_str(), view, 0);
}

void DeleteInView(HKEY root, const std::wstring &parent, const std::wstring &key, REGSAM view)
{
    Key parent_key;
    if (RegOpenKeyExW(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, parent_key.out()) !=
        ERROR_SUCCESS)
        return;
    DeleteTree(parent_key.get(), key, view);
}

} // namespace

HKEY RootForQuery(const std::wstring &name)
{
    if (name == L"HKCU")
        return HKEY_CURRENT_USER;
    if (name == L"HKCR")
        return HKEY_CLASSES_ROOT;
    return HKEY_LOCAL_MACHINE;
}

HKEY RootForDelete(const std::wstring &name)
{
    if (name == L"HKLM")
        return HKEY_LOCAL_MACHINE;
    if (name == L"HKCU")
        return HKEY_CURRENT_USER;
    if (name == L"HKCR")
        return HKEY_CLASSES_ROOT;
    return nullptr;
}

std::wstring QueryRegString(HKEY root, const std::wstring &subkey, const std::wstring &name)
{
    Key key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | View(), key.out()) != ERROR_SUCCESS)
        return std::wstring();
    // The value may grow between the size query and the read; ask again then.
    std::vector<BYTE> data(520);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(data.size());
        LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.assign(size + sizeof(wchar_t), 0);
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::wstring();
        // The stored text need not end with a NUL: only `size` bytes are read.
        const wchar_t *text = reinterpret_cast<const wchar_t *>(data.data());
        size_t chars = size / sizeof(wchar_t);
        size_t length = 0;
        while (length < chars && text[length])
            ++length;
        return std::wstring(text, length);
    }
    return std::wstring();
}

DWORD QueryRegDword(HKEY root, const std::wstring &subkey, const std::wstring &name)
{
    Key key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | View(), key.out()) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE *>(&value), &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value))
        return 0;
    return value;
}

void AddRegValue(HKEY root, const std::wstring &subkey, const std::wstring &name, bool is_string,
                 const std::wstring &text, DWORD number, bool overwrite)
{
    const REGSAM access = KEY_ALL_ACCESS | View();
    Key key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, access, key.out()) != ERROR_SUCCESS &&
        RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                        nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        return;
    if (!overwrite) {
        DWORD size = 0;
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS)
            return;
    }
    if (is_string) {
        RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    } else {
        RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&number), sizeof(number));
    }
}

void DeleteRegKeyTree(HKEY root, const std::wstring &parent, const std::wstring &key)
{
    if (!root || key.empty())
        return;
    DeleteInView(root, parent, key, 0);
    if (IsWow64())
        DeleteInView(root, parent, key, KEY_WOW64_64KEY);
}
