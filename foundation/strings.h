#pragma once
// Code-page conversions, printf-style formatting and small string utilities.
// Text is UTF-16 inside the programs, UTF-8 in URLs, JSON and XML attribute values, and the
// ANSI code page where INI values and report fields are met.
#include <string>
#include <vector>

std::wstring Utf8ToWide(const std::string &text);
std::wstring Utf8ToWide(const char *text);
std::wstring AnsiToWide(const std::string &text);
std::wstring AnsiToWide(const char *text);
std::string WideToUtf8(const std::wstring &text);
std::string WideToUtf8(const wchar_t *text);
std::string WideToAnsi(const std::wstring &text);
std::string WideToAnsi(const wchar_t *text);
std::string AnsiToUtf8(const char *text);

// "%s" in a wide format takes a wide string and "%S" a narrow one, as in the Windows CRT.
std::wstring FormatWide(const wchar_t *format, ...);
std::string FormatString(const char *format, ...);

// Replaces every occurrence of `search`; the inserted text is never searched again.
void ReplaceAll(std::wstring &text, const wchar_t *search, const wchar_t *replacement);
// Appends the pieces between delimiters (empty ones included) and a non-empty last piece.
void SplitStringW(const std::wstring &text, std::vector<std::wstring> &pieces,
                  const std::wstring &delimiter);
void SplitStringA(const std::string &text, std::vector<std::string> &pieces,
                  const std::string &delimiter);

// Characters no file name may hold: control characters, DEL and \ / : * ? " < > |.
bool IsReservedFileNameChar(wchar_t ch);
// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices whatever extension follows them.
bool IsDeviceName(const std::wstring &name);
// One safe file-name component taken from the end of a URL: the text after the last "/" or
// "\", reserved and control characters as "_", no trailing dots or blanks, device names with a
// leading "_", at most 255 characters. It is EMPTY when nothing usable is left (".../dir/",
// ".", ".."): a caller must then refuse the link, never use the folder alone as the file's path.
std::wstring FileNameFromUrl(const std::wstring &url);
// `folder` (with its trailing backslash) followed by `FileNameFromUrl(url)`; empty when the
// name is empty, so that no caller ever writes, opens or deletes the folder itself.
std::wstring FilePathForUrl(const std::wstring &folder, const std::wstring &url);
std::string UrlDecode(const std::string &text);

// How ReadLeadingNumber reads the number at the start of a text: blanks, an optional sign, then
// decimal digits up to the first other character; 0 when no digit comes.
struct LeadingNumberRules {
    enum class Blanks {
        kSpaceAndTab,   // only " " and "\t" are skipped
        kWhiteSpace,    // " " and "\t" to "\r", as atoi and _wtoi skip them
    };
    enum class Range {
        kIntSaturated,  // an int; past its range INT_MAX or INT_MIN, as atoi and _wtoi give
        kIntOrZero,     // an int; past its range 0
        kLong,          // a long long whose digits stop counting past 10^17
    };
    Blanks blanks;
    Range range;
};
long long ReadLeadingNumber(const std::string &text, LeadingNumberRules rules);
long long ReadLeadingNumber(const std::wstring &text, LeadingNumberRules rules);

enum class SpaceEncoding { kPercent, kPlus };
// Percent-encodes bytes: ASCII letters and digits and "-", ".", "_", "~" stay; every other byte
// becomes "%" and two upper-case hexadecimal digits; with kPlus a space becomes "+".
std::string PercentEncode(const std::string &bytes, SpaceEncoding space = SpaceEncoding::kPercent);
