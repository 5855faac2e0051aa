/*
 * Converts text between UTF-16 and the UTF-8 or ANSI code pages through the Windows conversion
 * calls, formats printf-style into owned strings, and offers splitting, replacing, URL decoding,
 * percent-encoding and leading-number reading. FileNameFromUrl cuts the last URL segment down to
 * one Windows file-name component using IsReservedFileNameChar and IsDeviceName, and
 * FilePathForUrl builds on it. The conversion and formatting routines return an empty string on
 * null, empty or failing input instead of reporting an error.
 */
#include "foundation/strings.h"

#include <windows.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

std::wstring MultiByteToWide(UINT code_page, const char *text, size_t length)
{
    // The conversion calls take an int length, so longer input is refused rather than cast to a
    // negative count.
    if (!text || length == 0 || length > INT_MAX)
        return std::wstring();
    // The first call, with no buffer, returns the number of UTF-16 units needed; the second fills
    // a buffer of exactly that size.
    int count = MultiByteToWideChar(code_page, 0, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(code_page, 0, text, static_cast<int>(length), &wide[0], count);
    // Because an explicit length is passed, an embedded NUL is converted like any other character,
    // so the result has to be cut there.
    wide.resize(wcslen(wide.c_str()));   // the text ends at its first NUL
    return wide;
}

std::string WideToMultiByte(UINT code_page, const wchar_t *text, size_t length)
{
    if (!text || length == 0 || length > INT_MAX)
        return std::string();
    int count = WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), nullptr, 0,
                                    nullptr, nullptr);
    if (count <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), &narrow[0], count,
                        nullptr, nullptr);
    // As in the wide conversion, the result is cut at the first NUL the input carried.
    narrow.resize(strlen(narrow.c_str()));
    return narrow;
}

// Maps '0'-'9' to 0-9 and a letter in either case to 10 upward by its place in the alphabet;
// anything else gives -1.
int HexDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    return -1;
}

// With "," as the delimiter, "a,,b," appends "a", "" and "b": every piece before a delimiter
// counts, but nothing follows the last one.
template <class String>
void SplitString(const String &text, std::vector<String> &pieces, const String &delimiter)
{
    // An empty delimiter would match at every position, so the whole text becomes one piece.
    if (delimiter.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return;
    }
    size_t start = 0;
    for (size_t found; (found = text.find(delimiter, start)) != String::npos;
         start = found + delimiter.size())
        pieces.push_back(text.substr(start, found - start));
    if (start < text.size())
        pieces.push_back(text.substr(start));
}

} // namespace

bool IsReservedFileNameChar(wchar_t ch)
{
    // ch < 0x20 is tested first, so a NUL never reaches wcschr, which would find the pattern's own
    // terminator.
    return ch < 0x20 || ch == 0x7F || wcschr(L"\\/:*?\"<>|", ch) != nullptr;
}

bool IsDeviceName(const std::wstring &name)
{
    // Only the part before the first dot matters: "nul.tar.gz" gives "nul".
    std::wstring base = name.substr(0, name.find(L'.'));
    // Trailing blanks are dropped as well, so "CON .txt" still names the device.
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    if (base.size() != 3 && base.size() != 4)
        return false;
    for (const wchar_t *device : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (_wcsicmp(base.c_str(), device) == 0)
            return true;
    // COM0 and LPT0 are not matched: the digit must be 1 to 9.
    return base.size() == 4 && base[3] >= L'1' && base[3] <= L'9' &&
           (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0);
}

std::wstring Utf8ToWide(const std::string &text)
{
    return MultiByteToWide(CP_UTF8, text.data(), text.size());
}

std::wstring Utf8ToWide(const char *text)
{
    return MultiByteToWide(CP_UTF8, text, text ? strlen(text) : 0);
}

std::wstring AnsiToWide(const std::string &text)
{
    return MultiByteToWide(CP_ACP, text.data(), text.size());
}

std::wstring AnsiToWide(const char *text)
{
    return MultiByteToWide(CP_ACP, text, text ? strlen(text) : 0);
}

std::string WideToUtf8(const std::wstring &text)
{
    return WideToMultiByte(CP_UTF8, text.data(), text.size());
}

std::string WideToUtf8(const wchar_t *text)
{
    return WideToMultiByte(CP_UTF8, text, text ? wcslen(text) : 0);
}

std::string WideToAnsi(const std::wstring &text)
{
    return WideToMultiByte(CP_ACP, text.data(), text.size());
}

std::string WideToAnsi(const wchar_t *text)
{
    return WideToMultiByte(CP_ACP, text, text ? wcslen(text) : 0);
}

std::string AnsiToUtf8(const char *text)
{
    return WideToUtf8(AnsiToWide(text));
}

// _vscwprintf and _vsnwprintf are the msvcrt entry points: unlike the C99 printf family that
// libstdc++ selects for this compiler, they read "%s" in a wide format as a wide string.
std::wstring FormatWide(const wchar_t *format, ...)
{
    if (!format)
        return std::wstring();
    va_list args;
    va_start(args, format);
    va_list counting;
    va_copy(counting, args);
    // The counting call consumes its va_list, so it works on a copy and args stays unread for the
    // write.
    int length = _vscwprintf(format, counting);
    va_end(counting);

    std::wstring text;
    if (length > 0) {
        // length + 1 leaves room for the terminator; nothrow turns an allocation failure into an
        // empty result.
        wchar_t *buffer = new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1];
        if (buffer) {
            int written = _vsnwprintf(buffer, static_cast<size_t>(length) + 1, format, args);
            if (written >= 0) {
                buffer[length] = L'\0';
                // Taking the smaller of written and length keeps the copy within the counted size
                // if the two calls disagree.
                text.assign(buffer, static_cast<size_t>(written < length ? written : length));
            }
            delete[] buffer;
        }
    }
    va_end(args);
    return text;
}

std::string FormatString(const char *format, ...)
{
    if (!format)
        return std::string();
    va_list args;
    va_start(args, format);
    va_list counting;
    va_copy(counting, args);
    // vsnprintf with a null buffer and size 0 returns the length the output needs, not counting
    // the terminator.
    int length = vsnprintf(nullptr, 0, format, counting);
    va_end(counting);

    std::string text;
    if (length > 0) {
        char *buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (buffer) {
            int written = vsnprintf(buffer, static_cast<size_t>(length) + 1, format, args);
            if (written >= 0)
                text.assign(buffer, static_cast<size_t>(written < length ? written : length));
            delete[] buffer;
        }
    }
    va_end(args);
    return text;
}

void ReplaceAll(std::wstring &text, const wchar_t *search, const wchar_t *replacement)
{
    // An empty search would match at the same place forever, so nothing is replaced.
    if (!search || !*search)
        return;
    const size_t search_length = wcslen(search);
    const std::wstring with = replacement ? replacement : L"";
    // Searching resumes after the inserted text: "aaa" with "a" replaced by "aa" gives "aaaaaa" in
    // three steps instead of looping.
    for (size_t pos = 0; (pos = text.find(search, pos, search_length)) != std::wstring::npos;
         pos += with.size())
        text.replace(pos, search_length, with);
}

void SplitStringW(const std::wstring &text, std::vector<std::wstring> &pieces,
                  const std::wstring &delimiter)
{
    SplitString(text, pieces, delimiter);
}

void SplitStringA(const std::string &text, std::vector<std::string> &pieces,
                  const std::string &delimiter)
{
    SplitString(text, pieces, delimiter);
}

std::wstring FileNameFromUrl(const std::wstring &url)
{
    // A backslash separates path segments in URLs as browsers read them.
    size_t slash = url.find_last_of(L"/\\");
    // A URL with no separator is taken whole as the name.
    std::wstring name = slash == std::wstring::npos ? url : url.substr(slash + 1);
    for (wchar_t &ch : name)
        if (ch == L'?')
            ch = L'_';

    // "get.php?id=file.zip" has become "get.php_id=file.zip"; its first "=" is at 10 with 8
    // characters after it, so everything up to the last "=" is dropped, leaving "file.zip".
    size_t first_equals = name.find(L'=');
    if (name.size() > 5 && first_equals != std::wstring::npos &&
        name.size() - first_equals - 1 >= 4)
        name.erase(0, name.rfind(L'=') + 1);

    // Query marks were already turned into "_" above; this pass catches the rest, such as ":" or
    // control characters.
    for (wchar_t &ch : name)
        if (IsReservedFileNameChar(ch))
            ch = L'_';
    // Windows drops trailing dots and blanks, which would turn "..." into the folder itself.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    // 255 is the NTFS limit for one path component.
    const size_t kMaxComponent = 255;
    if (name.size() > kMaxComponent)
        name.erase(0, name.size() - kMaxComponent);   // keep the extension
    // The device test runs last, on the final text, so "con." is first trimmed to "con" and then
    // becomes "_con".
    if (IsDeviceName(name))
        name.insert(0, 1, L'_');
    return name;
}

std::wstring FilePathForUrl(const std::wstring &folder, const std::wstring &url)
{
    const std::wstring name = FileNameFromUrl(url);
    // The folder is joined as given, with no separator added.
    return name.empty() || folder.empty() ? std::wstring() : folder + name;
}

std::string UrlDecode(const std::string &text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        // In the query-string style, "+" stands for a space, while "%2B" yields a literal plus.
        if (ch == '+') {
            decoded.push_back(' ');
        } else if (ch == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            // For example, "%41" gives 4*16+1 = 65, the byte 'A', and i then skips the two digits.
            int value = HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]);
            decoded.push_back(static_cast<char>(value & 0xFF));
            i += 2;
        } else {
            decoded.push_back(ch);   // also a "%" without two escape characters after it
        }
    }
    return decoded;
}

namespace {

template <class Char>
long long ReadLeadingNumberOf(const std::basic_string<Char> &text, LeadingNumberRules rules)
{
    using Rules = LeadingNumberRules;
    const bool any_white_space = rules.blanks == Rules::Blanks::kWhiteSpace;
    size_t i = 0;
    // With kSpaceAndTab only space and tab are skipped; kWhiteSpace adds everything from tab to
    // carriage return.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' ||
                               (any_white_space && text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Past the limit the digits are read but no longer counted, so the value cannot overflow.
    const long long limit = rules.range == Rules::Range::kLong ? 100000000000000000LL : INT_MAX;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // value is at most limit*10+9 when counting stops; for kLong that is about 10^18, which
        // fits in a long long.
        if (value <= limit)
            value = value * 10 + (text[i] - '0');
    }
    const long long number = negative ? -value : value;
    // For "3000000000", kIntSaturated gives INT_MAX, kIntOrZero gives 0 and kLong keeps
    // 3000000000; "  -42x" gives -42 under all three.
    switch (rules.range) {
    case Rules::Range::kIntSaturated:
        return number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number;
    case Rules::Range::kIntOrZero:
        return number > INT_MAX || number < INT_MIN ? 0 : number;
    case Rules::Range::kLong:
        break;
    }
    return number;
}

} // namespace

long long ReadLeadingNumber(const std::string &text, LeadingNumberRules rules)
{
    return ReadLeadingNumberOf(text, rules);
}

long long ReadLeadingNumber(const std::wstring &text, LeadingNumberRules rules)
{
    return ReadLeadingNumberOf(text, rules);
}

std::string PercentEncode(const std::string &bytes, SpaceEncoding space)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Three output bytes per input byte is the most any byte can take, so one reservation covers
    // the whole result.
    encoded.reserve(bytes.size() * 3);
    for (unsigned char ch : bytes) {
        const bool unreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' ||
                                ch == '~';
        if (unreserved) {
            encoded.push_back(static_cast<char>(ch));
        } else if (ch == ' ' && space == SpaceEncoding::kPlus) {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            // ch is unsigned, so its high and low nibbles index the table directly: byte 0xE9
            // becomes "%E9".
            encoded.push_back(kHex[ch >> 4]);
            encoded.push_back(kHex[ch & 15]);
        }
    }
    return encoded;
}
