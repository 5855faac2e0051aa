#pragma once
#include <cstddef>
#include <string>

// Decodes `length` characters of `encoded` (RFC 4648 alphabet, "=" padding) into `out`, which
// has room for `capacity` bytes, the NUL written after the data included. Returns the number
// of bytes decoded. Never writes past `capacity` nor reads past `length`: a buffer that is too
// small receives the leading bytes that fit; a short last group decodes as if padded, and a
// single character left over decodes to nothing. Stray characters are not rejected.
size_t Base64Decode(unsigned char *out, size_t capacity, const char *encoded, size_t length);
// Room `Base64Decode` needs for `length` characters: three bytes per group of four, plus the NUL.
size_t Base64DecodedCapacity(size_t length);
// RFC 4648 with "=" padding and no line breaks.
std::string Base64Encode(const unsigned char *data, size_t length);
