#pragma once
// Resolving character and entity references in attribute values and element text.
#include <string>

// Appends text[0, length) to `out` with every reference that resolves replaced by its
// character: "&#65;", "&#x42;", the HTML 4 entities and "&apos;". A reference name holds at
// most nine ASCII characters before its ';'. Whatever does not resolve stays as written,
// including references to 0, to surrogate code points and beyond U+10FFFF.
void XmlUnescapeAppend(std::wstring &out, const wchar_t *text, int length);

std::wstring XmlUnescapeText(const wchar_t *text, int length);
