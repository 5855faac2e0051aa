#pragma once
// MD5 of a staged setup file, in the upper-case hex form the stager compares.
#include "foundation/md5.h"

#include <string>

// Finalises `context` and returns its digest as 32 upper-case hex digits.
std::string HexDigest(MD5 &context);
// MD5 of the whole file, read in chunks; empty when the file cannot be opened or read.
std::string GetFileMd5(const std::wstring &path);
