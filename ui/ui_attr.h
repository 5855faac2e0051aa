// Value syntaxes shared by every attribute of the UI framework, and the named-style table.
// The parsers never fail: malformed input gives the fixed fallbacks documented below.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/ui_windows.h"

// Removes leading and trailing U+0020 only; tabs and line breaks stay.
std::wstring TrimSpaces(const std::wstring &text);

// Splits on every occurrence of delimiter. Touching delimiters give empty parts; the remainder
// after the last delimiter is a part only when it is not empty ("a," gives one part, "" none).
std::vector<std::wstring> SplitString(const std::wstring &text, const std::wstring &delimiter);

// Decimal conversion: leading white space, optional sign, digits up to the first non-digit;
// no digits give 0, values beyond the 32-bit range saturate. "12px" reads 12.
int ParseInt(const std::wstring &text);

// The numbers a window can use (ui/README.md lists which attribute takes which range): every
// position, size, inset, radius and percentage is brought into them where it is read, so
// that the arithmetic of layouts and shapes stays far from the ends of int.
constexpr int kUIMaxCoordinate = 32767;
// -kUIMaxCoordinate .. kUIMaxCoordinate: positions, insets, paddings, progress values.
int ClampCoordinate(long long value);
// 0 .. kUIMaxCoordinate: widths, heights and corner radii.
int ClampSize(long long value);

// True exactly for "1", "true", "TRUE" and "yes".
bool ParseBool(const std::wstring &text);

// "x,y,w,h" into (x, y, x+w, y+h); the rectangle is written only for exactly four parts. x and
// y are clamped as positions, w and h as sizes.
void ParseBox(const std::wstring &text, RECT *box);

// "l,t,r,b": zero first, then as many of the four as are present, each clamped as a position.
void ParseList4(const std::wstring &text, RECT *list);

// ARGB colour: hexadecimal with optional "0x"/"0X" and "#" prefixes (fewer than eight digits get
// alpha 0xFE), or "r,g,b" (opaque) or "a,r,g,b"; any other list is opaque black.
DWORD ParseColor(const std::wstring &text);

// A style: attribute name -> value, applied in key order.
using UIStyle = std::map<std::wstring, std::wstring>;
using UIStyleTable = std::map<std::wstring, UIStyle>;

// The process-wide style table. The program defines no styles; a style source fills it at
// start-up, before any window is built.
UIStyleTable &StyleTable();

// The style of that name, or null.
const UIStyle *FindStyle(const std::wstring &name);
