/*
 * Converts between bytes and standard Base64 text. Base64Encode packs each three bytes into four
 * alphabet characters and pads a short tail with '='. Base64Decode maps each group of four
 * characters through CharValue back into up to three bytes, stops at the output capacity and ends
 * the output with a NUL, and Base64DecodedCapacity sizes that output buffer.
 */
#include "foundation/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const unsigned kPadValue = 64;

// Characters outside the alphabet are not rejected: they fall into the neighbouring ranges,
// so old encoders' stray characters decode the same way they always have.
unsigned CharValue(char ch, bool pad_allowed)
{
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    if (ch == '=' && pad_allowed)
        return kPadValue;
    int code = static_cast<signed char>(ch);
    // Digits map up from 52 ('0' is 48, plus 4), capitals from 0 ('A' is 65) and small letters
    // from 26 ('a' is 97, minus 71).
    if (code <= '9')
        return static_cast<unsigned>(code + 4);
    if (code <= 'Z')
        return static_cast<unsigned>(code - 65);
    if (code <= 'z')
        return static_cast<unsigned>(code - 71);
    return kPadValue;
}

} // namespace

size_t Base64DecodedCapacity(size_t length)
{
    // For 5 characters: (5 + 3) / 4 = 2 groups, and 2 * 3 + 1 = 7 bytes.
    return (length + 3) / 4 * 3 + 1;
}

size_t Base64Decode(unsigned char *out, size_t capacity, const char *encoded, size_t length)
{
    if (!out || capacity == 0)
        return 0;
    if (!encoded)
        length = 0;

    const size_t limit = capacity - 1;   // room for the closing NUL
    size_t written = 0;
    // The first byte of a group is written without a check, because this loop condition already
    // holds written below limit.
    for (size_t group = 0; group < length && written < limit; group += 4) {
        size_t present = length - group < 4 ? length - group : 4;
        if (present < 2)
            break;   // a single trailing character carries no whole byte
        // Missing characters of a short last group count as padding.
        char chars[4] = {'=', '=', '=', '='};
        for (size_t i = 0; i < present; ++i)
            chars[i] = encoded[group + i];

        unsigned a = CharValue(chars[0], true);
        unsigned b = CharValue(chars[1], true);
        unsigned c = CharValue(chars[2], false);
        unsigned d = CharValue(chars[3], false);
        // A '=' third character leaves one byte and a '=' fourth leaves two, so "TWE" decodes to
        // two bytes.
        bool has_second = chars[2] != '=';
        bool has_third = has_second && chars[3] != '=';

        out[written++] = static_cast<unsigned char>((a << 2) + (b >> 4));
        if (has_second && written < limit)
            out[written++] = static_cast<unsigned char>((b << 4) + (c >> 2));
        if (has_third && written < limit)
            out[written++] = static_cast<unsigned char>((c << 6) + d);
    }
    out[written] = '\0';
    return written;
}

std::string Base64Encode(const unsigned char *data, size_t length)
{
    std::string text;
    if (!data || length == 0)
        return text;
    // Four characters for each started group of three bytes, so 4 bytes reserve 8.
    text.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        unsigned triple = unsigned(data[i]) << 16;
        if (i + 1 < length)
            triple |= unsigned(data[i + 1]) << 8;
        if (i + 2 < length)
            triple |= data[i + 2];
        text.push_back(kAlphabet[(triple >> 18) & 0x3F]);
        text.push_back(kAlphabet[(triple >> 12) & 0x3F]);
        text.push_back(i + 1 < length ? kAlphabet[(triple >> 6) & 0x3F] : '=');
        text.push_back(i + 2 < length ? kAlphabet[triple & 0x3F] : '=');
    }
    return text;
}
