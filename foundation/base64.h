#pragma once
#include <cstddef>
#include <string>

// Decodes `length` characters of `encoded` into `out` (room for `capacity` bytes, the NUL after
// the data included). Returns the number of bytes decoded; never writes past `capacity` nor
// reads past `length`.
size_t Base64Decode(unsigned char *out, size_t capacity, const char *encoded, size_t length);
// Room `Base64Decode` needs for `length` characters: three bytes per group of four, plus the NUL.
size_t Base64DecodedCapacity(size_t length);
// RFC 4648 with "=" padding and no line breaks.
std::string Base64Encode(const unsigned char *data, size_t length);
