#pragma once
// The registry work of the script primitives: reading a string or a DWORD value, writing one,
// and deleting a key with everything below it, in the 64-bit view too when this 32-bit
// program runs on 64-bit Windows.
#include <windows.h>

#include <string>

// "HKCU" and "HKCR" name their roots; every other text the local machine's.
HKEY RootForQuery(const std::wstring &name);
// "HKLM", "HKCU" and "HKCR" exactly; null for any other text.
HKEY RootForDelete(const std::wstring &name);

// The text of a REG_SZ or REG_EXPAND_SZ value, whatever its length, up to its first NUL; empty
// when the key or value is missing or the value has another type.
std::wstring QueryRegString(HKEY root, const std::wstring &subkey, const std::wstring &name);
// A REG_DWORD value; 0 when the key or value is missing or the value has another type.
DWORD QueryRegDword(HKEY root, const std::wstring &subkey, const std::wstring &name);

// Writes a REG_SZ (`is_string`) or REG_DWORD value, creating the key when needed; an existing
// value stays unless `overwrite`.
void AddRegValue(HKEY root, const std::wstring &subkey, const std::wstring &name, bool is_string,
                 const std::wstring &text, DWORD number, bool overwrite);

// Deletes `parent`\`key` with all its subkeys in the default view and, under WOW64, in the
// 64-bit view. An empty key name deletes nothing (it would name the parent itself).
void DeleteRegKeyTree(HKEY root, const std::wstring &parent, const std::wstring &key);
