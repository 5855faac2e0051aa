/*
 * Checks every character in one pass: ASCII letters and digits anywhere, and ".", "_" or "-" only
 * after the first. So ".x" and "-x" fail while "a.b-c" passes.
 */
#include "games/emulators/package_name.h"

bool IsValidPackageName(const std::wstring &package)
{
    if (package.empty() || package.size() > 255)
        return false;
    for (size_t i = 0; i < package.size(); ++i) {
        const wchar_t ch = package[i];
        const bool letter = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
        const bool digit = ch >= L'0' && ch <= L'9';
        const bool mark = ch == L'.' || ch == L'_' || ch == L'-';
        if (!letter && !digit && (i == 0 || !mark))
            return false;
    }
    return true;
}
