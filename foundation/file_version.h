#pragma once
// File version of an executable image, read from its version resource.
#include <windows.h>

#include <string>

// The four 16-bit parts of the file version, most significant first. False, and zeros, when the
// file does not exist or has no readable version resource.
bool GetFileVersion(const std::wstring &path, int &major, int &minor, int &build, int &revision);
// "%d.%d.%d.%d" of `GetFileVersion`; "0.0.0.0" when it failed.
std::string GetFileVersionString(const std::wstring &path);
// The same for the image open as `file` (read access), so that a caller holding a file
// against writes reads the version of exactly what it holds. False, and zeros, when the file
// is no PE image or has no readable version resource.
bool GetFileVersionOfHandle(HANDLE file, int &major, int &minor, int &build, int &revision);
