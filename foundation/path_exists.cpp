/*
 * Classifies a path with one GetFileAttributesW call: any attributes mean it exists, and the
 * directory bit decides between file and folder.
 */
#include "foundation/path_exists.h"

#include <windows.h>

namespace {

DWORD AttributesOf(const std::wstring &path)
{
    // INVALID_FILE_ATTRIBUTES is both the empty-path answer and the system's failure value, so
    // callers test a single value.
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

} // namespace

bool PathExists(const std::wstring &path)
{
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool FileExists(const std::wstring &path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring &path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
