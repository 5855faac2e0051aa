/*
 * Tests the string helpers: UTF-8, ANSI and wide conversions, printf-style formatting into wide
 * and narrow strings, ReplaceAll, splitting, turning a URL into one file name or path, URL
 * decoding, reading a leading number under per-caller rules, and percent encoding. Most tests are
 * tables of input and expected output run in a loop that names the failing input. The ANSI test
 * adapts to the machine's active code page, and the URL name cases pin down how path components,
 * reserved characters, device names and trailing dots are handled.
 */
#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(Conversions, Utf8AndWideRoundTripNonAscii)
{
    // Covers 2-, 3- and 4-byte UTF-8 sequences; the 4-byte one becomes a surrogate pair in the
    // 16-bit wide string.
    const std::string utf8 = "caf\xc3\xa9 \xe6\xb8\xb8\xe6\x88\x8f \xf0\x9f\x8e\xae";
    const std::wstring wide = L"caf\u00e9 \u6e38\u620f \U0001F3AE";
    EXPECT_EQ(wide, Utf8ToWide(utf8));
    EXPECT_EQ(wide, Utf8ToWide(utf8.c_str()));
    EXPECT_EQ(utf8, WideToUtf8(wide));
    EXPECT_EQ(utf8, WideToUtf8(wide.c_str()));

    // Empty and null inputs give empty results in both directions.
    EXPECT_EQ(L"", Utf8ToWide(""));
    EXPECT_EQ(L"", Utf8ToWide(static_cast<const char *>(nullptr)));
    EXPECT_EQ("", WideToUtf8(static_cast<const wchar_t *>(nullptr)));
    // The result ends at the first NUL of the converted text.
    EXPECT_EQ(L"ab", Utf8ToWide(std::string("ab\0cd", 5)));
    EXPECT_EQ("ab", WideToUtf8(std::wstring(L"ab\0cd", 5)));
}

TEST(Conversions, AnsiFollowsTheActiveCodePage)
{
    std::wstring wide = L"plain text 123";
    EXPECT_EQ("plain text 123", WideToAnsi(wide));
    EXPECT_EQ(wide, AnsiToWide("plain text 123"));
    EXPECT_EQ(wide, AnsiToWide(std::string("plain text 123")));

    // A character the code page holds survives ANSI -> UTF-8.
    wchar_t e_acute = L'\u00e9';
    char ansi[8] = {};
    BOOL lossy = FALSE;
    // Asks the system whether é fits the active code page; the ANSI checks run only when no
    // default character was substituted, so the test holds on any code page.
    WideCharToMultiByte(CP_ACP, 0, &e_acute, 1, ansi, sizeof ansi, nullptr, &lossy);
    if (!lossy) {
        EXPECT_EQ(std::string(ansi), WideToAnsi(L"\u00e9"));
        // In UTF-8, é is C3 A9 whatever the code page.
        EXPECT_EQ("\xc3\xa9", AnsiToUtf8(ansi));
    }
    EXPECT_EQ("", AnsiToUtf8(nullptr));
}

TEST(Formatting, WideFormatReadsPercentSAsWideText)
{
    EXPECT_EQ(L"name=\u6e38\u620f id=42", FormatWide(L"name=%s id=%d", L"\u6e38\u620f", 42));
    // In a wide format %S takes a narrow argument, following the Microsoft wide printf convention.
    EXPECT_EQ(L"narrow=abc", FormatWide(L"narrow=%S", "abc"));
    EXPECT_EQ(L"big=12345678901 hex=0000beef",
              FormatWide(L"big=%I64d hex=%08x", 12345678901LL, 0xbeefu));
    // Two 32-bit halves printed with %08x each spell one 64-bit value in hex.
    EXPECT_EQ(L"size=0x0000000100000002",
              FormatWide(L"size=0x%08x%08x", 1u, 2u));
    EXPECT_EQ(L"", FormatWide(L""));
    std::wstring long_text(5000, L'x');
    // A 5001-character result must come back whole.
    EXPECT_EQ(long_text + L"!", FormatWide(L"%s!", long_text.c_str()));
}

TEST(Formatting, NarrowFormatKeepsThePrintfMeaning)
{
    // In the narrow form %s takes narrow text, as in standard printf.
    EXPECT_EQ("clientver=1.0&t=7&id=abc", FormatString("clientver=%s&t=%d&id=%s", "1.0", 7, "abc"));
    EXPECT_EQ("big=12345678901 hex=0000beef",
              FormatString("big=%I64d hex=%08x", 12345678901LL, 0xbeefu));
    EXPECT_EQ("", FormatString(""));
}

TEST(StringUtilities, ReplaceAllNeverSearchesTheInsertedText)
{
    // In the first case each a becomes aa and the search resumes after the inserted text, giving
    // aaXaa instead of looping on its own output.
    struct Case {
        const wchar_t *text, *search, *replacement, *result;
    } cases[] = {
        {L"aXa", L"a", L"aa", L"aaXaa"},
        {L"a/b/c", L"/", L"\\", L"a\\b\\c"},
        {L"abcabc", L"bc", L"", L"aa"},
        {L"none", L"x", L"y", L"none"},
        {L"same", L"", L"y", L"same"},   // an empty search text changes nothing
    };
    for (const Case &c : cases) {
        std::wstring text = c.text;
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(c.result, text) << c.text;
    }
}

TEST(StringUtilities, SplitKeepsEmptyPiecesButNotAnEmptyLastOne)
{
    // Text between adjacent delimiters gives an empty piece, a trailing delimiter gives no empty
    // last piece, an empty text gives none, and an empty delimiter gives the whole text as one
    // piece.
    struct Case {
        const wchar_t *text, *delimiter;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L",a,,b,", L",", {L"", L"a", L"", L"b"}},
        {L"abc", L",", {L"abc"}},
        {L"", L",", {}},
        {L"a||b||", L"||", {L"a", L"b"}},
        {L"a,b", L"", {L"a,b"}},
    };
    for (const Case &c : cases) {
        // Starting with "kept" shows that SplitStringW appends to the vector without clearing it.
        std::vector<std::wstring> pieces{L"kept"};
        SplitStringW(c.text, pieces, c.delimiter);
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, pieces) << c.text;
    }

    std::vector<std::string> narrow;
    SplitStringA("1;2;;3", narrow, ";");
    EXPECT_EQ((std::vector<std::string>{"1", "2", "", "3"}), narrow);
}

TEST(StringUtilities, FileNameFromUrlGivesOneSafeComponent)
{
    // The cases show that . and .. give no name, path separators before the last component are
    // dropped, reserved and control characters become _, CON, nul, com1 and LPT9 get a leading _
    // while console does not, trailing dots and spaces are trimmed, and percent escapes are not
    // decoded.
    struct Case {
        const wchar_t *url, *name;
    } cases[] = {
        {L"http://dl.example.com/get.php?id=abc.apk", L"abc.apk"},
        {L"http://dl.example.com/files/game_1.2.apk", L"game_1.2.apk"},
        {L"http://h/x?y=1", L"x_y=1"},
        {L"plain.apk", L"plain.apk"},
        {L"http://h/dir/", L""},
        // hostile names
        {L"http://h/a/..\\..\\Windows\\evil.exe", L"evil.exe"},
        {L"http://h/..", L""},
        {L"http://h/.", L""},
        {L"http://h/get?f=..", L"get_f="},
        {L"http://h/dl?file=C:evil.exe", L"C_evil.exe"},
        {L"http://h/a:b*c\"d<e>f|g", L"a_b_c_d_e_f_g"},
        {L"http://h/tab\tname\x01.apk", L"tab_name_.apk"},
        {L"http://h/CON", L"_CON"},
        {L"http://h/nul.apk", L"_nul.apk"},
        {L"http://h/com1.txt", L"_com1.txt"},
        {L"http://h/LPT9", L"_LPT9"},
        {L"http://h/console.apk", L"console.apk"},
        {L"http://h/setup.exe. . .", L"setup.exe"},
        {L"http://h/%2e%2e", L"%2e%2e"},   // nothing is decoded, so this is a plain name
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.name, FileNameFromUrl(c.url)) << c.url;

    // 400 n's plus ".apk" are cut to 255 characters that keep the extension: 251 n's, then ".apk".
    std::wstring long_name = L"http://h/" + std::wstring(400, L'n') + L".apk";
    std::wstring name = FileNameFromUrl(long_name);
    EXPECT_EQ(255u, name.size());
    EXPECT_EQ(L".apk", name.substr(name.size() - 4));
}

TEST(StringUtilities, FilePathForUrlIsEmptyWithoutAName)
{
    const std::wstring folder = L"C:\\Users\\u\\AppData\\Local\\Velmora\\";
    EXPECT_EQ(folder + L"game.apk", FilePathForUrl(folder, L"http://h/dl/game.apk"));
    for (const wchar_t *url : {L"http://h/dir/", L"http://h/..", L"http://h/.", L"", L"http://h/. ."})
        EXPECT_EQ(L"", FilePathForUrl(folder, url)) << url;
    // An empty folder also gives an empty path, not a bare file name.
    EXPECT_EQ(L"", FilePathForUrl(L"", L"http://h/game.apk"));
}

TEST(StringUtilities, UrlDecode)
{
    // + becomes a space and %XX one byte; an escape missing digits stays literal. In "%%41" the
    // first % has no digit pair after it and stays, then %41 gives A; in "%G0" G counts as 16, so
    // 16 * 16 + 0 = 256, which wraps to byte 0.
    struct Case {
        std::string text, decoded;
    } cases[] = {
        {"a+b%20c", "a b c"},
        {"%E6%b8%b8", "\xe6\xb8\xb8"},
        {"100%", "100%"},          // "%" at the end
        {"50%2", "50%2"},          // one character after "%"
        {"%%41", "%A"},
        {"%-1x", "%-1x"},          // not an escape
        {"%G0", std::string(1, '\x00')},   // letters past F count on: G is 16
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.decoded, UrlDecode(c.text)) << c.text;
}

// One row per text; each column is one caller's rules, holding the result its own reader gave
// before they were one: the "--param=" game id (white space, saturated int), a catalogue "gid"
// text (space and tab, 0 past the int range), a version part (as the game id) and the channel
// id in an uninstaller's file name (space and tab, long long).
TEST(StringUtilities, ReadLeadingNumberKeepsEachCallersRules)
{
    using Rules = LeadingNumberRules;
    // kIntSaturated clamps to the int range: "2147483648" gives 2147483647 and "-2147483649" gives
    // -2147483648.
    const Rules game_id{Rules::Blanks::kWhiteSpace, Rules::Range::kIntSaturated};
    // kIntOrZero gives 0 for "2147483648", "-2147483649" and "99999999999", and skips only space
    // and tab, so "\n42" gives 0.
    const Rules catalogue_id{Rules::Blanks::kSpaceAndTab, Rules::Range::kIntOrZero};
    // kLong reads a long long; the 21-digit rows give their first 18 digits, e.g.
    // "123456789012345678901" gives 123456789012345678.
    const Rules channel_id{Rules::Blanks::kSpaceAndTab, Rules::Range::kLong};
    // Each row holds the game_id result, checked for both narrow and wide text, then the
    // catalogue_id and channel_id results.
    struct Case {
        std::string text;
        long long saturated, or_zero, long_number;
    } cases[] = {
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"42", 42, 42, 42},
        {"  42", 42, 42, 42},
        {"\t42", 42, 42, 42},
        {"\n42", 42, 0, 0},
        {"\v\f\r42", 42, 0, 0},
        {" \n42", 42, 0, 0},
        {"+17x", 17, 17, 17},
        {"-17", -17, -17, -17},
        {"- 17", 0, 0, 0},
        {"007", 7, 7, 7},
        {"12.5", 12, 12, 12},
        {"2147483647", 2147483647, 2147483647, 2147483647},
        {"2147483648", 2147483647, 0, 2147483648LL},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1, -2147483648LL},
        {"-2147483649", -2147483647 - 1, 0, -2147483649LL},
        {"-21474836480", -2147483647 - 1, -2147483647 - 1, -21474836480LL},
        {"99999999999", 2147483647, 0, 99999999999LL},
        {"1000000000000000000", 2147483647, 0, 1000000000000000000LL},
        {"123456789012345678901", 2147483647, 0, 123456789012345678LL},
        {"-123456789012345678901", -2147483647 - 1, 0, -123456789012345678LL},
    };
    for (const Case &c : cases) {
        // Widening byte by byte is exact here because every text is ASCII.
        const std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(c.saturated, ReadLeadingNumber(wide, game_id)) << c.text;
        EXPECT_EQ(c.saturated, ReadLeadingNumber(c.text, game_id)) << c.text;
        EXPECT_EQ(c.or_zero, ReadLeadingNumber(c.text, catalogue_id)) << c.text;
        EXPECT_EQ(c.long_number, ReadLeadingNumber(wide, channel_id)) << c.text;
    }
}

// The report's fields and the catalogue's package query keep a space as "%20"; the
// uninstaller's feedback address writes it as "+". Hexadecimal digits are upper case.
TEST(StringUtilities, PercentEncodeKeepsOnlyUnreservedBytes)
{
    // Only letters, digits and -._~ pass through; every other byte, 00 and FF included, becomes %
    // and two upper-case hex digits.
    struct Case {
        std::string bytes, percent, plus;
    } cases[] = {
        {"", "", ""},
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a b/c~", "a%20b%2Fc~", "a+b%2Fc~"},
        {"k=v&x?#%+", "k%3Dv%26x%3F%23%25%2B", "k%3Dv%26x%3F%23%25%2B"},
        {"\xC3\xA9", "%C3%A9", "%C3%A9"},
        {std::string("\x00\x1f\x7f\xff", 4), "%00%1F%7F%FF", "%00%1F%7F%FF"},
        {"5.1.2600", "5.1.2600", "5.1.2600"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.percent, PercentEncode(c.bytes)) << c.bytes;
        // kPlus changes only the space; a literal + is still %2B in both forms.
        EXPECT_EQ(c.plus, PercentEncode(c.bytes, SpaceEncoding::kPlus)) << c.bytes;
    }
    // The catalogue encodes a package's UTF-8 bytes.
    EXPECT_EQ("com.game%E6%B8%B8%20x", PercentEncode(WideToUtf8(L"com.game\u6e38 x")));
}

} // namespace
