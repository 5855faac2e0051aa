// The two writing operations and the result log built with them.
#include "xmldoc/xml_doc.h"

#include <climits>
#include <cwchar>

namespace {

// Element and attribute names the writer accepts: nothing that would end a name early or
// change the markup around it.
bool IsPlainName(const wchar_t *name, bool tagName)
{
    // A null or empty name is refused. Only tag names must also begin with a character that
    // IsXmlTagNameStart accepts.
    if (!name || !name[0] || (tagName && !IsXmlTagNameStart(name[0])))
        return false;
    for (const wchar_t *c = name; *c; ++c) {
        // Any character IsXmlTagNameEnd flags, or '&', anywhere in the name rejects it.
        if (IsXmlTagNameEnd(*c) || *c == L'&')
            return false;
    }
    return true;
}

void AppendEscaped(std::wstring &out, const wchar_t *value, bool attribute)
{
    // A null value appends nothing. Quotes are escaped only in attribute values: a"b becomes
    // a&quot;b there but stays a"b in text.
    for (; value && *value; ++value) {
        switch (*value) {
        case L'<': out += L"&lt;"; break;
        case L'&': out += L"&amp;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += attribute ? L"&quot;" : L"\""; break;
        case L'\'': out += attribute ? L"&apos;" : L"'"; break;
        default: out += *value; break;
        }
    }
}

// Whether a text of `length` plus `growth` characters still fits 32-bit offsets.
bool FitsOffsets(size_t length, long long growth)
{
    // The sum is taken in long long, so a large length or a negative growth cannot wrap.
    return static_cast<long long>(length) + growth <= INT_MAX;
}

const wchar_t *TextAttributeName(int flags)
{
    // The first flag that is set picks the name; with none set the name is "tagname".
    if (flags & kXmlResultType)
        return L"type";
    if (flags & kXmlResultEncoding)
        return L"encoding";
    if (flags & kXmlResultMsg)
        return L"msg";
    return L"tagname";
}

const wchar_t *NumberAttributeName(int flags)
{
    if (flags & kXmlResultN)
        return L"n";
    if (flags & kXmlResultCount)
        return L"count";
    if (flags & kXmlResultLength)
        return L"length";
    return nullptr;
}

} // namespace

bool XmlDoc::AddElement(const wchar_t *name, const wchar_t *value)
{
    // The new element goes right after current_ if there is one. Otherwise it becomes parent_'s
    // last child, or at document level it is appended to the end of the text.
    if (nextFree_ == 0 || !IsPlainName(name, true))
        return false;
    int insertAt = static_cast<int>(text_.size());
    if (current_ != 0) {
        insertAt = Pos(current_).start + Pos(current_).length;
    } else if (parent_ != 0) {
        const XmlElemPos &parent = Pos(parent_);
        // A parent with no end tag, whether self-closing or never closed, has no place to insert a
        // child.
        if (parent.EndTagLength() == 0)
            return false;
        // For parent "<a>x</a>" at 0, with length 8 and end tag length 4, insertAt is 4.
        insertAt = parent.start + parent.length - parent.EndTagLength();
    }

    const int nameLength = static_cast<int>(std::wcslen(name));
    std::wstring markup = L"<";
    markup += name;
    int startTagLength = 0, endTagLength = 0;
    // A null value gives "<name/>", whose start tag is all of the markup and whose end tag length
    // is 0. Name "b" with value "x&y" gives "<b>x&amp;y</b>", with a start tag of 3 and an end tag
    // of 1 + 3 = 4.
    if (!value) {
        markup += L"/>";
        startTagLength = static_cast<int>(markup.size());
    } else {
        markup += L'>';
        startTagLength = static_cast<int>(markup.size());
        AppendEscaped(markup, value, false);
        markup += L"</";
        markup += name;
        markup += L'>';
        endTagLength = nameLength + 3;
    }
    // Every limit is checked before TakeRecord and the insert, so a failure leaves the document
    // unchanged.
    if (startTagLength > kXmlMaxStartTagLength || endTagLength > kXmlMaxEndTagLength ||
        !FitsOffsets(text_.size(), static_cast<long long>(markup.size())))
        return false;
    const int position = TakeRecord();
    if (position == 0)
        return false;

    const int inserted = static_cast<int>(markup.size());
    text_.insert(static_cast<size_t>(insertAt), markup);
    // Records below the new one that start at or after insertAt move right. Using >= also moves a
    // sibling that begins exactly at the insertion point.
    for (int i = 1; i < position; ++i) {
        if (Pos(i).start >= insertAt)
            Pos(i).start += inserted;
    }
    // Lengths grow along the parent chain up to record 0, the document, which is updated last.
    for (int ancestor = parent_;; ancestor = Pos(ancestor).parent) {
        Pos(ancestor).length += inserted;
        if (ancestor == 0)
            break;
    }

    XmlElemPos &element = Pos(position);
    int level = parent_ ? Pos(parent_).Level() + 1 : 0;
    element.start = insertAt;
    element.length = inserted;
    element.SetTagLengths(startTagLength, endTagLength);
    // The level is clamped so it fits the 16 level bits.
    element.levelFlags = static_cast<uint32_t>(level < kXmlMaxLevel ? level : kXmlMaxLevel);
    // With no current element the new one is linked as parent_'s last child. Otherwise it is
    // spliced in after current_; when it ends the sibling list, the first child's prevSibling
    // word, which holds the last child, is updated.
    if (current_ == 0) {
        LinkLastChild(position, parent_);
    } else {
        XmlElemPos &previous = Pos(current_);
        element.parent = parent_;
        element.prevSibling = current_;
        element.nextSibling = previous.nextSibling;
        previous.nextSibling = position;
        if (element.nextSibling != 0)
            Pos(element.nextSibling).prevSibling = position;
        else
            Pos(Pos(parent_).firstChild).prevSibling = position;
    }
    // The new element becomes current_ for the next AddElement or for AppendResult.
    current_ = position;
    rememberedChild_ = 0;
    nodeKind_ = kNodeElement;
    return true;
}

bool XmlDoc::SetAttribute(int position, const wchar_t *name, const wchar_t *value)
{
    if (!IsElement(position) || !IsPlainName(name, false))
        return false;
    // The value is always written in double quotes, and escaping covers both quote kinds.
    std::wstring quoted = L"\"";
    AppendEscaped(quoted, value, true);
    quoted += L'"';

    AttributeSpan span;
    int stop = 0;
    int from = 0, to = 0;
    std::wstring replacement;
    // There are three cases. An existing value is replaced together with its quotes; a name
    // without a value gets "=" plus the quoted value after the name; a missing attribute is
    // inserted as " name=\"value\"" at the stop offset ScanAttribute reports.
    if (ScanAttribute(position, name, -1, span, &stop)) {
        if (!span.closed)
            return false;
        if (span.hasValue) {
            // For a quoted value the span widens by one on each side, so the old quotes are
            // replaced too.
            from = span.quoted ? span.valueStart - 1 : span.valueStart;
            to = span.quoted ? span.valueEnd + 1 : span.valueEnd;
            replacement = quoted;
        } else {
            from = to = span.nameEnd;
            replacement = L"=" + quoted;
        }
    } else {
        from = to = stop;
        replacement = L" ";
        replacement += name;
        replacement += L"=" + quoted;
    }

    // Replacing "ab" in quotes (4 units) with "xyz" in quotes (5 units) gives a delta of 1; a
    // negative delta shortens the text.
    const int delta = static_cast<int>(replacement.size()) - (to - from);
    if (Pos(position).StartTagLength() + static_cast<long long>(delta) > kXmlMaxStartTagLength ||
        !FitsOffsets(text_.size(), delta))
        return false;
    text_.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), replacement);
    ShiftAfterEdit(position, delta);
    return true;
}

// The start tag at `position` changed length by `delta`.
void XmlDoc::ShiftAfterEdit(int position, int delta)
{
    // The start tag and the whole element change by delta, and so do all ancestors up to record 0.
    XmlElemPos &element = Pos(position);
    const int start = element.start;
    element.SetTagLengths(element.StartTagLength() + delta, element.EndTagLength());
    element.length += delta;
    for (int ancestor = element.parent;; ancestor = Pos(ancestor).parent) {
        Pos(ancestor).length += delta;
        if (ancestor == 0)
            break;
    }
    // Every record that starts strictly after this element's start shifts, which covers its
    // children and everything later; the element itself keeps its start.
    for (int i = 1; i < nextFree_; ++i) {
        if (Pos(i).start > start)
            Pos(i).start += delta;
    }
}

// The log is a sequence of empty elements; it is parsed into a document of its own, the
// finding is added with the writer, and that document's text becomes the log.
void XmlDoc::AppendResult(int flags, std::wstring &log, const wchar_t *word, const wchar_t *text,
                          int number1, int number2)
{
    // A log that is already over the limit is left unchanged and the finding is dropped.
    if (log.size() > kXmlMaxResultLength)
        return;
    XmlDoc findings(log.c_str());
    // Without the update flag, or when word is not found, a new empty element is added, so the log
    // stays a sequence of empty elements.
    bool update = (flags & kXmlResultUpdate) && findings.FindElement(word);
    if (!update && !findings.AddElement(word))
        return;
    const int position = findings.current_;
    if (text)
        findings.SetAttribute(position, TextAttributeName(flags), text);
    // Under a number name, number1 is written even when it is -1; without one it is written as
    // "offset", and only when it is not -1.
    if (const wchar_t *numberName = NumberAttributeName(flags))
        findings.SetAttribute(position, numberName, std::to_wstring(number1).c_str());
    else if (number1 != -1)
        findings.SetAttribute(position, L"offset", std::to_wstring(number1).c_str());
    if (number2 != -1)
        findings.SetAttribute(position, L"offset2", std::to_wstring(number2).c_str());
    // The swap moves the rebuilt text into log.
    log.swap(findings.text_);
}
