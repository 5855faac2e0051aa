/*
 * Parses attribute text into numbers, booleans, rectangles and colours, and keeps the named-style
 * table. The rectangle parsers split on commas, trim each part, read it with ParseInt and clamp
 * it; ParseColor strips its prefixes and hands off to a hex reader or a list reader. Nothing here
 * reports failure: bad text falls back to fixed values.
 */
#include "ui/ui_attr.h"

#include <climits>
#include <cwctype>

std::wstring TrimSpaces(const std::wstring &text)
{
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(L' ');
    // last is always found when first is, so the length is at least one: "  ab " gives "ab".
    return text.substr(first, last - first + 1);
}

std::vector<std::wstring> SplitString(const std::wstring &text, const std::wstring &delimiter)
{
    std::vector<std::wstring> parts;
    if (delimiter.empty()) {
        if (!text.empty())
            parts.push_back(text);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t found = text.find(delimiter, start);
        if (found == std::wstring::npos)
            break;
        parts.push_back(text.substr(start, found - start));
        // The search resumes just past the delimiter, so "a,,b" gives "a", "" and "b".
        start = found + delimiter.size();
    }
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

int ParseInt(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping at INT_MAX + 1 keeps long digit runs from overflowing long long and still lets
        // "-2147483648" negate to exactly INT_MIN; "99999999999" stops at 2147483648 and comes
        // back as INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int ClampCoordinate(long long value)
{
    if (value > kUIMaxCoordinate)
        return kUIMaxCoordinate;
    // The range is symmetric, so -32768 comes back as -32767.
    if (value < -kUIMaxCoordinate)
        return -kUIMaxCoordinate;
    return static_cast<int>(value);
}

int ClampSize(long long value)
{
    return value < 0 ? 0 : ClampCoordinate(value);
}

bool ParseBool(const std::wstring &text)
{
    return text == L"1" || text == L"true" || text == L"TRUE" || text == L"yes";
}

void ParseBox(const std::wstring &text, RECT *box)
{
    std::vector<std::wstring> parts = SplitString(text, L",");
    if (parts.size() != 4)
        return;
    int x = ClampCoordinate(ParseInt(TrimSpaces(parts[0])));
    int y = ClampCoordinate(ParseInt(TrimSpaces(parts[1])));
    int width = ClampSize(ParseInt(TrimSpaces(parts[2])));
    int height = ClampSize(ParseInt(TrimSpaces(parts[3])));
    box->left = x;
    box->top = y;
    // Both ends are clamped to 32767, so right and bottom are at most 65534 and stay well inside
    // LONG.
    box->right = x + width;
    box->bottom = y + height;
}

void ParseList4(const std::wstring &text, RECT *list)
{
    std::vector<std::wstring> parts = SplitString(text, L",");
    LONG *fields[4] = {&list->left, &list->top, &list->right, &list->bottom};
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = i < parts.size() ? ClampCoordinate(ParseInt(TrimSpaces(parts[i]))) : 0;
}

namespace {

unsigned HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return 0;   // any other character counts as a zero digit
}

DWORD ParseHexColor(const std::wstring &digits)
{
    DWORD value = 0;
    for (wchar_t c : digits)
        value = value * 16 + HexDigitValue(c);
    // With fewer than eight digits the alpha byte is ORed with 0xFE, so "FF0000" gives 0x00FF0000
    // | 0xFE000000 = 0xFEFF0000.
    if (digits.size() < 8)
        value |= 0xFE000000u;
    return value;
}

DWORD ParseListColor(const std::wstring &text)
{
    std::vector<std::wstring> parts = SplitString(text, L",");
    // ParseInt skips leading white space itself, and the mask keeps only the low byte of each
    // channel: "256" gives 0 and "-1" gives 255.
    auto channel = [&parts](size_t i) { return static_cast<DWORD>(ParseInt(parts[i])) & 0xFF; };
    if (parts.size() == 3)
        return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
    if (parts.size() == 4)
        return channel(0) << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
    return 0xFF000000u;
}

}   // namespace

DWORD ParseColor(const std::wstring &text)
{
    std::wstring rest = text;
    if (rest.compare(0, 2, L"0x") == 0 || rest.compare(0, 2, L"0X") == 0)
        rest.erase(0, 2);
    if (rest.compare(0, 1, L"#") == 0)
        rest.erase(0, 1);
    // The prefixes are stripped in that order, so "0x#FF0000" also reads as hex; any comma at all
    // selects the list form.
    if (rest.find(L',') == std::wstring::npos)
        return ParseHexColor(rest);
    return ParseListColor(rest);
}

UIStyleTable &StyleTable()
{
    // The table is built on its first use, whenever that comes.
    static UIStyleTable table;
    return table;
}

const UIStyle *FindStyle(const std::wstring &name)
{
    const UIStyleTable &table = StyleTable();
    auto found = table.find(name);
    // The pointer stays valid while that style stays in the table, since std::map nodes do not
    // move when other entries are added.
    return found == table.end() ? nullptr : &found->second;
}
