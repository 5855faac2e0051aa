/*
 * Accepts a downloaded file only when its name ends in ".exe", its first 4096 bytes hold the "MZ"
 * mark and a "PE\0\0" signature at the stored offset, and its Authenticode signature checks out
 * while the file is held open. Accepted files go to the opener, which is the shell's open verb
 * unless a test replaces it.
 */
#include <windows.h>

#include "games/downloads/downloaded_file.h"

#include <cstring>
#include <cwctype>

#include "foundation/owned_handle.h"
#include "foundation/process.h"
#include "foundation/signature.h"

namespace {

bool ShellOpen(const std::wstring &path)
{
    return ShellStart(ShellVerb::Open, path, L"", L"");
}

DownloadedFileOpener g_opener = ShellOpen;

bool HasExeExtension(const std::wstring &path)
{
    if (path.size() < 4)
        return false;
    // Lower-casing the last four characters lets "SETUP.EXE" match as well.
    std::wstring extension = path.substr(path.size() - 4);
    for (wchar_t &ch : extension)
        ch = static_cast<wchar_t>(towlower(ch));
    return extension == L".exe";
}

} // namespace

bool IsWindowsProgram(const std::wstring &path)
{
    if (!HasExeExtension(path))
        return false;
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    unsigned char head[4096] = {};
    DWORD read = 0;
    // At least 0x40 bytes are needed so the 4-byte PE offset at 0x3C can be read.
    if (!ReadFile(file.get(), head, sizeof head, &read, nullptr) || read < 0x40)
        return false;
    if (head[0] != 'M' || head[1] != 'Z')
        return false;
    DWORD pe_offset;
    memcpy(&pe_offset, head + 0x3C, sizeof pe_offset);
    // Keeps the 4-byte signature inside the bytes read. Because read is at least 0x40, read - 4
    // cannot wrap. With 4096 bytes read, an offset of 4092 passes and 4093 fails.
    if (pe_offset > read - 4)
        return false;
    return memcmp(head + pe_offset, "PE\0\0", 4) == 0;
}

bool OpenDownloadedFile(const std::wstring &path)
{
    if (!IsWindowsProgram(path))
        return false;
    // Held against writes from the check until the shell has started it, so that what runs
    // is what was checked.
    OwnedHandle held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.valid() || !CheckFileSignature(held.get(), path).valid)
        return false;
    return g_opener(path);
}

void SetDownloadedFileOpener(DownloadedFileOpener opener)
{
    // Passing null puts the shell opener back.
    g_opener = opener ? opener : ShellOpen;
}
