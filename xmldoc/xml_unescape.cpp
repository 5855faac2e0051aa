/*
 * Replaces character and entity references in UTF-16 text with their characters and copies
 * everything else unchanged. XmlUnescapeAppend finds each '&', ReadReferenceName reads the name up
 * to ';', and the name goes to NumericReference or LookUpXmlEntity. A value is written only when
 * it is positive, at most U+10FFFF and not a surrogate. AppendCodePoint turns values above U+FFFF
 * into a surrogate pair.
 */
#include "xmldoc/xml_unescape.h"

#include "xmldoc/xml_entities.h"

#include <cwchar>

namespace {

// Longest reference name; name buffers hold one more char for the NUL.
const int kMaxReferenceName = 9;
const long kMaxCodePoint = 0x10FFFF;

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#65" or "#x42": the number as far as its digits go; 0 without digits, and anything above
// U+10FFFF reads as one past it.
long NumericReference(const char *name)
{
    int base = 10;
    const char *digits = name + 1;
    if (*digits == 'x' || *digits == 'X') {
        base = 16;
        ++digits;
    }
    long value = 0;
    for (; *digits; ++digits) {
        int digit = DigitValue(*digits, base);
        if (digit < 0)
            break;
        value = value * base + digit;
        if (value > kMaxCodePoint)
            return kMaxCodePoint + 1;
    }
    return value;
}

// The reference name after the '&' at text[0]; false when no ';' ends it within nine ASCII
// characters. `name` receives the characters without the ';'.
bool ReadReferenceName(const wchar_t *text, int length, char (&name)[kMaxReferenceName + 1],
                       int *nameLength)
{
    // Index 1 is the first name character, so name[i - 1] mirrors text[i]; i may reach 10 only so
    // that a ';' there still ends a nine-character name.
    for (int i = 1; i < length && i <= kMaxReferenceName + 1; ++i) {
        wchar_t c = text[i];
        if (c == L';') {
            name[i - 1] = '\0';
            *nameLength = i - 1;
            return true;
        }
        if (c == L'\0' || c >= 0x80 || i > kMaxReferenceName)
            return false;
        name[i - 1] = static_cast<char>(c);
    }
    return false;
}

void AppendCodePoint(std::wstring &out, long value)
{
    if (value <= 0xFFFF) {
        out += static_cast<wchar_t>(value);
        return;
    }
    // E.g. U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
    value -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (value >> 10));
    out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
}

} // namespace

void XmlUnescapeAppend(std::wstring &out, const wchar_t *text, int length)
{
    int copied = 0;
    while (copied < length) {
        const wchar_t *amp = std::wmemchr(text + copied, L'&', static_cast<size_t>(length - copied));
        if (!amp)
            break;
        int at = static_cast<int>(amp - text);
        out.append(text + copied, static_cast<size_t>(at - copied));
        // Advance past the '&' only, so that an unresolved reference is copied as written by the
        // later appends.
        copied = at + 1;

        char name[kMaxReferenceName + 1];
        int nameLength = 0;
        long value = 0;
        if (ReadReferenceName(amp, length - at, name, &nameLength))
            value = name[0] == '#' ? NumericReference(name) : LookUpXmlEntity(name);
        bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        bool resolves = value > 0 && value <= kMaxCodePoint && !surrogate;
        if (!resolves) {
            out += L'&';
            continue;
        }
        AppendCodePoint(out, value);
        // Skip '&', the name and ';': "&#x42;" has nameLength 4, so copying resumes six characters
        // after the '&'.
        copied = at + nameLength + 2;
    }
    if (copied < length)
        out.append(text + copied, static_cast<size_t>(length - copied));
}

std::wstring XmlUnescapeText(const wchar_t *text, int length)
{
    std::wstring out;
    out.reserve(static_cast<size_t>(length));
    XmlUnescapeAppend(out, text, length);
    return out;
}
