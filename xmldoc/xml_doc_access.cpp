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
    return GetTagName(current_);
}

const XmlElemPos *XmlDoc::GetElemPos(int position) const
{
    return position >= 0 && position < nextFree_ ? &Pos(position) : nullptr;
}

// Reads the words of the start tag at `position` after its name: a word followed by '=' is an
// attribute name and the next word its value; a word without '=' is its own value; '/', '>'
// or '?' ends the tag. Finds the attribute called `name`, or the index-th one when `name` is
// null. `stop` receives where the scan ended: where a new attribute would go.
bool XmlDoc::ScanAttribute(int position, const wchar_t *name, int index, AttributeSpan &span,
                           int *stop) const
{
    const XmlElemPos &element = Pos(position);
    const int end = element.start + element.StartTagLength();
    const wchar_t *text = text_.data();
    const size_t nameLength = name ? std::wcslen(name) : 0;
    int count = 0;
    int i = TagNameEnd(position);
    for (;;) {
        while (i < end && IsXmlSpace(text[i]))
            ++i;
        if (i >= end)
            break;
        wchar_t c = text[i];
        if (c == L'/' || c == L'>' || c == L'?') {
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

        bool found = name ? static_cast<size_t>(span.nameEnd - span.nameStart) == nameLength &&
                                std::wmemcmp(text + span.nameStart, name, nameLength) == 0
                          : count == index;
        if (found)
            return true;
        ++count;
    }
    // The scan ran over the closing '>' (inside a stray quoted word): stop before "/>" or '>'.
    *stop = end - 1;
    if (end - 2 > element.start && text[end - 2] == L'/')
        *stop = end - 2;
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
    AttributeSpan span;
    int stop = 0;
    if (!IsElement(position) || nodeKind_ != kNodeElement || !name ||
        !ScanAttribute(position, name, -1, span, &stop))
        return std::wstring();
    return XmlUnescapeText(text_.data() + span.valueStart, span.valueEnd - span.valueStart);
}

// The content of a leaf element: without markup, the whole content with references resolved;
// otherwise its text runs resolved and its CDATA sections verbatim, everything else dropped.
std::wstring XmlDoc::GetElementText(int position) const
{
    if (!IsElement(position))
        return std::wstring();
    const XmlElemPos &element = Pos(position);
    if (element.firstChild != 0 || element.EndTagLength() == 0)
        return std::wstring();
    const wchar_t *text = text_.data();
    const int from = element.start + element.StartTagLength();
    const int to = element.start + element.length - element.EndTagLength();
    if (to <= from)
        return std::wstring();
    if (!std::wmemchr(text + from, L'<', static_cast<size_t>(to - from)))
        return XmlUnescapeText(text + from, to - from);

    const int cdataOpener = 9, cdataCloser = 3;     // "<![CDATA[" and "]]>"
    XmlTokenizer tokenizer(text, static_cast<int>(text_.size()));
    XmlToken token;
    std::wstring content;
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
    return content;
}
