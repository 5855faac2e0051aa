#pragma once
// What is on disk at a path, by its attributes. An empty path names nothing.
#include <string>

// A file or a folder.
bool PathExists(const std::wstring &path);
// A file, not a folder.
bool FileExists(const std::wstring &path);
// A folder.
bool FolderExists(const std::wstring &path);
