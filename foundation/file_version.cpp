#include "foundation/file_version.h"

#include "foundation/strings.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// A version resource is at most 64 KB (its length is a 16-bit word); the block that
// GetFileVersionInfoSize asks for is a few times that at most. Anything larger is not one.
const DWORD kMaxVersionBlock = 1u << 20;

// The fixed file information of a version block; the value as the block describes it must lie
// wholly inside the block.
bool ReadFixedFileInfo(const std::vector<unsigned char> &block, VS_FIXEDFILEINFO &info)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || !value)
        return false;
    const unsigned char *begin = block.data();
    const unsigned char *end = begin + block.size();
    const unsigned char *found = static_cast<const unsigned char *>(value);
    if (found < begin || found >= end || length < sizeof info ||
        length > static_cast<size_t>(end - found))
        return false;
    memcpy(&info, found, sizeof info);
    return info.dwSignature == VS_FFI_SIGNATURE;
}

} // namespace

bool GetFileVersion(const std::wstring &path, int &major, int &minor, int &build, int &revision)
{
    major = minor = build = revision = 0;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0 || size > kMaxVersionBlock)
        return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO info;
    if (!ReadFixedFileInfo(block, info))
        return false;
    major = HIWORD(info.dwFileVersionMS);
    minor = LOWORD(info.dwFileVersionMS);
    build = HIWORD(info.dwFileVersionLS);
    revision = LOWORD(info.dwFileVersionLS);
    return true;
}

std::string GetFileVersionString(const std::wstring &path)
{
    int major, minor, build, revision;
    GetFileVersion(path, major, minor, build, revision);
    return FormatString("%d.%d.%d.%d", major, minor, build, revision);
}
