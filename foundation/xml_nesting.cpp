#include "foundation/xml_nesting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The scan follows TinyXML 2.6's reading of markup wherever it decides where a construct ends:
// - after '<': "<?xml" in any case is a declaration, "<!--" a comment up to "-->", "<![CDATA["
//   a section up to "]]>"; '<' followed by a letter, '_' or any byte from 127 up starts an
//   element; everything else ("<!DOCTYPE", other "<!" and "<?", a stray '<') ends at the first
//   '>', whatever quotes or brackets come before it;
// - inside a start tag only a quoted value can hold a '>' or a '/';
// - in text and quoted values TinyXML steps over whole characters: in a UTF-8 document a lead
//   byte takes its whole sequence without looking at it, and "&#" takes everything up to the
//   next ';' when digits just before that ';' make a character reference of it. Either can
//   swallow a '<' or a quote, so the scan steps the same way;
// - a declaration ends at the first '>' outside the quoted values of its version, encoding and
//   standalone attributes; the first one at the top level, unless the text began with a UTF-8
//   byte-order mark, tells whether the document is UTF-8.

namespace {

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned char Lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// TinyXML takes every byte from 127 up for a letter.
bool StartsName(unsigned char c)
{
    return c >= 127 || (Lower(c) >= 'a' && Lower(c) <= 'z') || c == '_';
}

bool InName(unsigned char c)
{
    return StartsName(c) || IsDigit(c) || c == '-' || c == '.' || c == ':';
}

// Bytes that TinyXML takes as one character in a UTF-8 document, by its first byte.
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

const uint64_t kEveryByte = 0x0101010101010101ull;
const uint64_t kHighBits = 0x8080808080808080ull;

// Whether one of the eight bytes of `word` is zero.
bool HasZeroByte(uint64_t word)
{
    return ((word - kEveryByte) & ~word & kHighBits) != 0;
}

class NestingScan {
public:
    NestingScan(const char *bytes, size_t size, int max_depth)
        : bytes_(reinterpret_cast<const unsigned char *>(bytes)), size_(size), max_depth_(max_depth)
    {
        utf8_ = At(0, "\xEF\xBB\xBF");
        encoding_known_ = utf8_;
    }

    bool Exceeds();

private:
    bool At(size_t at, const char *text) const;
    bool AtNoCase(size_t at, const char *text) const;
    size_t SkipPast(size_t at, const char *end) const;
    size_t SkipSpace(size_t at) const;

    size_t SkipPlainText(size_t at, unsigned char end) const;
    size_t ReadCharacter(size_t at);
    size_t ReadReference(size_t at);
    void FindSemicolon(size_t from);
    size_t ReadQuoted(size_t at, unsigned char quote);
    size_t ReadStartTag(size_t at, bool &empty);
    size_t ReadDeclaration(size_t at);
    size_t ReadDeclarationAttribute(size_t at, size_t &value_begin, size_t &value_end);
    void TakeEncoding(size_t value_begin, size_t value_end);

    const unsigned char *bytes_;
    size_t size_;
    int max_depth_;
    int depth_ = 0;                 // elements open at the place read
    bool utf8_ = false;             // characters are read as UTF-8 sequences
    bool encoding_known_ = false;   // a byte-order mark or a declaration has told
    bool uncertain_ = false;        // the reading of the rest cannot be told in advance
    // The first ';' or NUL at or after the last reference read, and whether the digits before
    // that ';' close a hexadecimal or a decimal reference.
    bool semicolon_known_ = false;
    size_t semicolon_ = 0;
    bool closes_hex_ = false;
    bool closes_decimal_ = false;
};

bool NestingScan::At(size_t at, const char *text) const
{
    const size_t length = strlen(text);
    return at <= size_ && size_ - at >= length && memcmp(bytes_ + at, text, length) == 0;
}

bool NestingScan::AtNoCase(size_t at, const char *text) const
{
    for (; *text; ++text, ++at) {
        if (at >= size_ || Lower(bytes_[at]) != Lower(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

// Where reading goes on after the first `end` from `at`; the end of the bytes when none.
size_t NestingScan::SkipPast(size_t at, const char *end) const
{
    while (at < size_) {
        const void *found = memchr(bytes_ + at, end[0], size_ - at);
        if (!found)
            return size_;
        at = static_cast<const unsigned char *>(found) - bytes_;
        if (At(at, end))
            return at + strlen(end);
        ++at;
    }
    return size_;
}

// TinyXML's white space; in a UTF-8 document it also passes over byte-order marks.
size_t NestingScan::SkipSpace(size_t at) const
{
    while (at < size_) {
        if (IsSpace(bytes_[at]))
            ++at;
        else if (utf8_ &&
                 (At(at, "\xEF\xBB\xBF") || At(at, "\xEF\xBF\xBE") || At(at, "\xEF\xBF\xBF")))
            at += 3;
        else
            break;
    }
    return at;
}

// Past the ASCII bytes that are neither `end` nor '&', which every reading steps over one by
// one; eight at a time while none is in sight (most of a catalogue is such bytes).
size_t NestingScan::SkipPlainText(size_t at, unsigned char end) const
{
    const uint64_t ends = kEveryByte * end, ampersands = kEveryByte * '&';
    for (uint64_t word; size_ - at >= sizeof word; at += sizeof word) {
        memcpy(&word, bytes_ + at, sizeof word);
        if ((word & kHighBits) || HasZeroByte(word ^ ends) || HasZeroByte(word ^ ampersands))
            break;
    }
    while (at < size_ && bytes_[at] < 0x80 && bytes_[at] != end && bytes_[at] != '&')
        ++at;
    return at;
}

size_t NestingScan::ReadCharacter(size_t at)
{
    const unsigned char c = bytes_[at];
    if (c == '&')
        return ReadReference(at);
    return std::min(size_, at + (utf8_ ? Utf8SequenceLength(c) : 1));
}

// From a '&'. TinyXML reads "&#x" and "&#" up to the next ';' and checks only the digits
// right before it: the reference holds when they follow an 'x' or a '#' directly, so one can
// reach over markup. Where TinyXML gives up on a reference, it stops parsing.
size_t NestingScan::ReadReference(size_t at)
{
    if (at + 2 >= size_ || bytes_[at + 1] != '#' || bytes_[at + 2] == 0)
        return at + 1;
    const bool hex = bytes_[at + 2] == 'x';
    const size_t from = at + (hex ? 3 : 2);
    if (!semicolon_known_ || semicolon_ < from)
        FindSemicolon(from);
    if (!(hex ? closes_hex_ : closes_decimal_))
        return at + 1;
    return semicolon_ + 1;
}

// Called with `from` never smaller than before, so every byte is looked at about once.
void NestingScan::FindSemicolon(size_t from)
{
    semicolon_known_ = true;
    semicolon_ = from;
    while (semicolon_ < size_ && bytes_[semicolon_] != ';' && bytes_[semicolon_] != 0)
        ++semicolon_;
    closes_hex_ = closes_decimal_ = false;
    if (semicolon_ >= size_ || bytes_[semicolon_] != ';')
        return;
    // The reference's own 'x' or '#' lies just before `from`, so no run of digits reaches past it.
    size_t digit = semicolon_;
    while (digit > from && IsHexDigit(bytes_[digit - 1]))
        --digit;
    closes_hex_ = bytes_[digit - 1] == 'x';
    digit = semicolon_;
    while (digit > from && IsDigit(bytes_[digit - 1]))
        --digit;
    closes_decimal_ = bytes_[digit - 1] == '#';
}

// From after the opening quote to the closing one (the end of the bytes when none).
size_t NestingScan::ReadQuoted(size_t at, unsigned char quote)
{
    for (at = SkipPlainText(at, quote); at < size_ && bytes_[at] != quote;
         at = SkipPlainText(at, quote))
        at = ReadCharacter(at);
    return at;
}

// From after the element's first letter to after its '>' or "/>".
size_t NestingScan::ReadStartTag(size_t at, bool &empty)
{
    while (at < size_) {
        const unsigned char c = bytes_[at];
        if (c == '"' || c == '\'') {
            at = ReadQuoted(at + 1, c) + 1;
        } else if (c == '>') {
            return at + 1;
        } else if (c == '/' && at + 1 < size_ && bytes_[at + 1] == '>') {
            empty = true;
            return at + 2;
        } else {
            ++at;
        }
    }
    return size_;
}

// From after "<?xml" to after its '>'.
size_t NestingScan::ReadDeclaration(size_t at)
{
    const bool sets_encoding = depth_ == 0 && !encoding_known_;
    size_t encoding_begin = 0, encoding_end = 0;
    while (at < size_ && bytes_[at] != '>') {
        at = SkipSpace(at);
        if (at >= size_)
            break;
        const bool encoding = AtNoCase(at, "encoding");
        if (encoding || AtNoCase(at, "version") || AtNoCase(at, "standalone")) {
            size_t value_begin = 0, value_end = 0;
            at = ReadDeclarationAttribute(at, value_begin, value_end);
            if (encoding) {
                encoding_begin = value_begin;
                encoding_end = value_end;
            }
        } else {
            while (at < size_ && bytes_[at] != '>' && !IsSpace(bytes_[at]))
                ++at;
        }
    }
    if (sets_encoding)
        TakeEncoding(encoding_begin, encoding_end);
    return std::min(size_, at + 1);
}

size_t NestingScan::ReadDeclarationAttribute(size_t at, size_t &value_begin, size_t &value_end)
{
    while (at < size_ && InName(bytes_[at]))
        ++at;
    at = SkipSpace(at);
    if (at >= size_ || bytes_[at] != '=')
        return at;   // TinyXML stops parsing here
    at = SkipSpace(at + 1);
    if (at >= size_)
        return at;
    const unsigned char c = bytes_[at];
    if (c == '"' || c == '\'') {
        value_begin = at + 1;
        value_end = ReadQuoted(at + 1, c);
        return std::min(size_, value_end + 1);
    }
    value_begin = at;
    while (at < size_ && !IsSpace(bytes_[at]) && bytes_[at] != '/' && bytes_[at] != '>')
        ++at;
    value_end = at;
    return at;
}

// TinyXML reads the document as UTF-8 when the encoding is missing, empty, or begins with
// "UTF-8" or "UTF8"; as single bytes otherwise. A name written with references cannot be
// told without decoding them, and no file of ours writes one.
void NestingScan::TakeEncoding(size_t value_begin, size_t value_end)
{
    encoding_known_ = true;
    if (std::find(bytes_ + value_begin, bytes_ + value_end, '&') != bytes_ + value_end) {
        uncertain_ = true;
        return;
    }
    const size_t length = value_end - value_begin;
    utf8_ = length == 0 || (length >= 5 && AtNoCase(value_begin, "utf-8")) ||
            (length >= 4 && AtNoCase(value_begin, "utf8"));
}

bool NestingScan::Exceeds()
{
    for (size_t at = SkipPlainText(0, '<'); at < size_; at = SkipPlainText(at, '<')) {
        if (bytes_[at] != '<') {
            at = ReadCharacter(at);
        } else if (depth_ > 0 && At(at, "</")) {
            at = SkipPast(at + 2, ">");
            --depth_;
        } else if (AtNoCase(at, "<?xml")) {
            at = ReadDeclaration(at + 5);
            if (uncertain_)
                return true;
        } else if (At(at, "<!--")) {
            at = SkipPast(at + 4, "-->");
        } else if (At(at, "<![CDATA[")) {
            at = SkipPast(at + 9, "]]>");
        } else if (at + 1 < size_ && StartsName(bytes_[at + 1])) {
            if (++depth_ > max_depth_)
                return true;
            bool empty = false;
            at = ReadStartTag(at + 2, empty);
            if (empty)
                --depth_;
        } else {
            at = SkipPast(at + 1, ">");
        }
    }
    return false;
}

}   // namespace

bool XmlNestingExceeds(const char *bytes, size_t size, int max_depth)
{
    if (!bytes)
        return false;
    return NestingScan(bytes, size, max_depth).Exceeds();
}
