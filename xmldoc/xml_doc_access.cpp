// Navigation over the position table, and names, attribute values and element text read
// from the document text on demand.
#include "xmldoc/xml_doc.h"

#include "xmldoc/xml_unescape.h"

#include <cwchar>

namespace {

// A name given to FindElement ends at its first blank, '/', '=', '[' or ']'.
size_t SearchNameLength(const wchar_t *name)
{
    size_t length = 0;
    for (wchar_t c; (c = name[length]) != L'\0'; ++length) {
        if (IsXmlSpace(c) || c == L'/' || c == L'=' || c == L'[' || c == L']')
            break;
    }
    return length;
}

// An attribute name runs to whitespace, '/', '=', '>' or '?'.
bool IsAttributeNameEnd(wchar_t c)
{
    return IsXmlSpace(c) || c == L'/' || c == L'=' || c == L'>' || c == L'?';
}

bool IsQuote(wchar_t c)
{
    return c == L'"' || c == L'\'';
}

// The quote that closes the one at text[open], or `end` when none does before it.
int ClosingQuote(const wchar_t *text, int open, int end)
{
    for (int i = open + 1; i < end; ++i) {
        if (text[i] == text[open])
            return i;
    }
    return end;
}

} // namespace

bool XmlDoc::FindElement(const wchar_t *name)
{
    if (nextFree_ == 0)
        return false;
    size_t nameLength = 0;
    if (name) {
        if (name[0] == L'/')
            return false;
        nameLength = SearchNameLength(name);
    }
    int candidate = current_ ? Pos(current_).nextSibling : Pos(parent_).firstChild;
    for (; candidate != 0; candidate = Pos(candidate).nextSibling) {
        if (nameLength > 0) {
            int nameStart = Pos(candidate).start + 1;
            if (static_cast<size_t>(TagNameEnd(candidate) - nameStart) != nameLength ||
                std::wmemcmp(text_.data() + nameStart, name, nameLength) != 0)
                continue;
        }
        current_ = candidate;
        rememberedChild_ = 0;
        nodeKind_ = kNodeElement;
        return true;
    }
    return false;
}

// The element table links each element to its next sibling in document order, so the text,
// comments and other nodes between elements never need to be looked at.
bool XmlDoc::NextNode()
{
    if (nextFree_ == 0)
        return false;
    int next = current_ ? Pos(current_).nextSibling : Pos(parent_).firstChild;
    if (next == 0)
        return false;
    current_ = next;
    rememberedChild_ = 0;
    nodeKind_ = kNodeElement;
    return true;
}

bool XmlDoc::IntoElem()
{
    if (current_ == 0 || nodeKind_ != kNodeElement)
        return false;
    parent_ = current_;
    current_ = rememberedChild_;
    rememberedChild_ = 0;
    nodeKind_ = current_ ? kNodeElement : kNodeNone;
    return true;
}

bool XmlDoc::OutOfElem()
{
    if (parent_ == 0)
        return false;
    rememberedChild_ = current_;
    current_ = parent_;
    parent_ = Pos(parent_).parent;
    nodeKind_ = kNodeElement;
    return true;
}

int XmlDoc::TagNameEnd(int position) const
{
    const XmlElemPos &element = Pos(position);
    int end = element.start + element.StartTagLength();
    int i = element.start + 1;
    while (i < end && !IsXmlTagNameEnd(text_[i]))
        ++i;
    return i;
}

std::wstring XmlDoc::GetTagName(int position) const
{
    if (!IsElement(position))
        return std::wstring();
    int nameStart = Pos(position).start + 1;
    return text_.substr(static_cast<size_t>(nameStart),
                        static_cast<size_t>(TagNameEnd(position) - nameStart));
}

std::wstring XmlDoc::GetNodeName() const
{
    std::wstring name;
    ReadNodeName(name);
    return name;
}

const XmlElemPos *XmlDoc::GetElemPos(int position) const
{
    return position >= 0 && position < nextFree_ ? &Pos(position) : nullptr;
}

// Where the attributes of the start tag at `position` begin. The scan reads words: the first
// word is the tag name, which for this purpose runs like an attribute name (to whitespace,
// '/', '=', '>' or '?', so "a;b" in <a;b c="1"/> is all tag name); when '=' follows it, the
// next word is its value and no attribute either.
int XmlDoc::FirstAttributeOffset(int position) const
{
    const XmlElemPos &element = Pos(position);
    const int end = element.start + element.StartTagLength();
    const wchar_t *text = text_.data();
    int i = element.start + 1;
    while (i < end && IsXmlSpace(text[i]))
        ++i;
    while (i < end && !IsAttributeNameEnd(text[i]))
        ++i;
    int j = i;
    while (j < end && IsXmlSpace(text[j]))
        ++j;
    if (j >= end || text[j] != L'=')
        return i;
    ++j;
    while (j < end && IsXmlSpace(text[j]))
        ++j;
    if (j < end && IsQuote(text[j])) {
        int close = ClosingQuote(text, j, end);
        return close < end ? close + 1 : end;
    }
    while (j < end && !IsXmlSpace(text[j]) && text[j] != L'>')
        ++j;
    return j;
}

// Reads the next attribute of a start tag ending at `end` from *offset on: a word followed by
// '=' is an attribute name and the next word its value; a word without '=' is its own value;
// '/', '>' or '?' ends the tag. False at the end, with `stop` set to where a new attribute
// would go (-1 when the scan ran over the closing '>').
bool XmlDoc::ScanNextAttribute(int end, int *offset, AttributeSpan &span, int *stop) const
{
    const wchar_t *text = text_.data();
    int i = *offset;
    for (;;) {
        while (i < end && IsXmlSpace(text[i]))
            ++i;
        if (i >= end)
            break;
        wchar_t c = text[i];
        if (c == L'/' || c == L'>' || c == L'?') {
            *offset = i;
            *stop = i;
            return false;
        }
        if (c == L'=') {    // a stray '=' names nothing, nor does a stray quoted word
            ++i;
            continue;
        }
        if (IsQuote(c)) {
            int close = ClosingQuote(text, i, end);
            i = close < end ? close + 1 : end;
            continue;
        }

        span.nameStart = i;
        while (i < end && !IsAttributeNameEnd(text[i]))
            ++i;
        span.nameEnd = i;
        span.valueStart = span.nameStart;
        span.valueEnd = span.nameEnd;
        span.hasValue = span.quoted = false;
        span.closed = true;
        int j = i;
        while (j < end && IsXmlSpace(text[j]))
            ++j;
        if (j < end && text[j] == L'=') {
            ++j;
            while (j < end && IsXmlSpace(text[j]))
                ++j;
            span.hasValue = true;
            if (j < end && IsQuote(text[j])) {
                int close = ClosingQuote(text, j, end);
                span.quoted = true;
                span.closed = close < end;
                span.valueStart = j + 1;
                span.valueEnd = close;
                i = span.closed ? close + 1 : end;
            } else {
                span.valueStart = j;
                while (j < end && !IsXmlSpace(text[j]) && text[j] != L'>')
                    ++j;
                span.valueEnd = i = j;
            }
        }
        *offset = i;
        return true;
    }
    // The scan ran over the closing '>' inside a stray quoted word.
    *offset = end;
    *stop = -1;
    return false;
}

// Finds the attribute called `name`, or the index-th one when `name` is null. `stop` receives
// where the scan ended: where a new attribute would go.
bool XmlDoc::ScanAttribute(int position, const wchar_t *name, int index, AttributeSpan &span,
                           int *stop) const
{
    const XmlElemPos &element = Pos(position);
    const int end = element.start + element.StartTagLength();
    const size_t nameLength = name ? std::wcslen(name) : 0;
    int offset = FirstAttributeOffset(position);
    for (int count = 0; ScanNextAttribute(end, &offset, span, stop); ++count) {
        bool found = name ? static_cast<size_t>(span.nameEnd - span.nameStart) == nameLength &&
                                std::wmemcmp(text_.data() + span.nameStart, name, nameLength) == 0
                          : count == index;
        if (found)
            return true;
    }
    if (*stop < 0) {
        // Ran over the closing '>': a new attribute goes before "/>" or '>'.
        *stop = end - 1;
        if (end - 2 > element.start && text_[end - 2] == L'/')
            *stop = end - 2;
    }
    return false;
}

std::wstring XmlDoc::GetAttributeName(int index) const
{
    AttributeSpan span;
    int stop = 0;
    if (!IsElement(current_) || index < 0 || !ScanAttribute(current_, nullptr, index, span, &stop))
        return std::wstring();
    return text_.substr(static_cast<size_t>(span.nameStart),
                        static_cast<size_t>(span.nameEnd - span.nameStart));
}

std::wstring XmlDoc::GetAttribute(int position, const wchar_t *name) const
{
    std::wstring value;
    ReadAttribute(position, name, value);
    return value;
}

bool XmlDoc::ReadAttribute(int position, const wchar_t *name, std::wstring &value) const
{
    value.clear();
    AttributeSpan span;
    int stop = 0;
    if (!IsElement(position) || nodeKind_ != kNodeElement || !name ||
        !ScanAttribute(position, name, -1, span, &stop))
        return false;
    XmlUnescapeAppend(value, text_.data() + span.valueStart, span.valueEnd - span.valueStart);
    return true;
}

namespace {

// A cheap fingerprint of a name for XmlAttributeCursor::seen.
unsigned long long NameBit(const wchar_t *name, int length)
{
    unsigned hash = static_cast<unsigned>(length) * 31u + name[0] + 7u * name[length - 1];
    return 1ull << (hash & 63);
}

} // namespace

bool XmlDoc::NextAttribute(int position, XmlAttributeCursor &cursor, std::wstring &name,
                           std::wstring &value) const
{
    name.clear();
    value.clear();
    if (!IsElement(position) || nodeKind_ != kNodeElement)
        return false;
    const XmlElemPos &element = Pos(position);
    const int end = element.start + element.StartTagLength();
    if (cursor.offset < 0)
        cursor.offset = FirstAttributeOffset(position);
    AttributeSpan span;
    int stop = 0;
    if (cursor.offset >= end || !ScanNextAttribute(end, &cursor.offset, span, &stop))
        return false;
    const wchar_t *text = text_.data();
    const int nameLength = span.nameEnd - span.nameStart;
    name.assign(text + span.nameStart, static_cast<size_t>(nameLength));
    ++cursor.index;
    unsigned long long bit = NameBit(text + span.nameStart, nameLength);
    if (cursor.seen & bit) {
        // Perhaps written before in this tag: the first one's value wins, as in GetAttribute.
        return ReadAttribute(position, name.c_str(), value);
    }
    cursor.seen |= bit;
    XmlUnescapeAppend(value, text + span.valueStart, span.valueEnd - span.valueStart);
    return true;
}

bool XmlDoc::ReadNodeName(std::wstring &name) const
{
    name.clear();
    if (!IsElement(current_))
        return false;
    int nameStart = Pos(current_).start + 1;
    name.assign(text_.data() + nameStart, static_cast<size_t>(TagNameEnd(current_) - nameStart));
    return true;
}

std::wstring XmlDoc::GetElementText(int position) const
{
    std::wstring content;
    ReadElementText(position, content);
    return content;
}

// The content of a leaf element: without markup, the whole content with references resolved;
// otherwise its text runs resolved and its CDATA sections verbatim, everything else dropped.
bool XmlDoc::ReadElementText(int position, std::wstring &content) const
{
    content.clear();
    if (!IsElement(position))
        return false;
    const XmlElemPos &element = Pos(position);
    if (element.firstChild != 0 || element.EndTagLength() == 0)
        return false;
    const wchar_t *text = text_.data();
    const int from = element.start + element.StartTagLength();
    const int to = element.start + element.length - element.EndTagLength();
    if (to <= from)
        return false;
    if (!std::wmemchr(text + from, L'<', static_cast<size_t>(to - from))) {
        XmlUnescapeAppend(content, text + from, to - from);
        return !content.empty();
    }

    const int cdataOpener = 9, cdataCloser = 3;     // "<![CDATA[" and "]]>"
    XmlTokenizer tokenizer(text, static_cast<int>(text_.size()));
    tokenizer.SetReportFindings(false);
    XmlToken token;
    for (int offset = from; offset < to; offset = token.End()) {
        int kind = tokenizer.NextToken(offset, token);
        if (kind == XmlTokenEndOfText || token.End() > to)
            break;
        if (kind == XmlTokenText)
            XmlUnescapeAppend(content, text + token.offset, token.length);
        else if (kind == XmlTokenCData && token.length >= cdataOpener + cdataCloser)
            content.append(text + token.offset + cdataOpener,
                           static_cast<size_t>(token.length - cdataOpener - cdataCloser));
    }
    return !content.empty();
}
