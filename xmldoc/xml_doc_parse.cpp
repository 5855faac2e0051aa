// Parsing: one pass of the tokenizer over the text, linking a position record per element.
#include "xmldoc/xml_doc.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace {

// Adds the findings of one token (empty elements, one after another, whose values hold no
// '>') to the log; like AppendResult, each one only while the log is 999 characters or less.
void AppendFindings(std::wstring &log, const std::wstring &findings)
{
    for (size_t at = 0; at < findings.size() && log.size() <= kXmlMaxResultLength;) {
        size_t end = findings.find(L"/>", at);
        end = end == std::wstring::npos ? findings.size() : end + 2;
        log.append(findings, at, end - at);
        at = end;
    }
}

} // namespace

XmlDoc::XmlDoc()
{
    ParseAll();
}

XmlDoc::XmlDoc(const wchar_t *text)
{
    if (text)
        text_ = text;
    ParseAll();
}

XmlDoc::~XmlDoc() = default;

bool XmlDoc::SetText(const wchar_t *text)
{
    result_.clear();
    if (text) {
        text_ = text;
    } else {
        text_.clear();
        tree_.Clear();
    }
    return ParseAll();
}

bool XmlDoc::SetText(std::wstring text)
{
    result_.clear();
    text_ = std::move(text);
    return ParseAll();
}

void XmlDoc::ResetNavigation()
{
    parent_ = current_ = rememberedChild_ = 0;
    nodeKind_ = kNodeNone;
}

bool XmlDoc::IsWellFormed() const
{
    if (nextFree_ == 0 || (Pos(0).levelFlags & kXmlPosNotWellFormed))
        return false;
    int root = Pos(0).firstChild;
    return root != 0 && Pos(root).nextSibling == 0;
}

bool XmlDoc::ParseAll()
{
    ResetNavigation();
    nextFree_ = 0;
    // Offsets are 32-bit words; a longer text is not parsed at all.
    bool tooLong = text_.size() > static_cast<size_t>(INT_MAX);
    int textLength = tooLong ? 0 : static_cast<int>(text_.size());
    if (!tree_.Reserve(textLength / 64 + 8))
        return false;
    std::memset(&Pos(0), 0, sizeof(XmlElemPos));
    nextFree_ = 1;
    if (textLength == 0) {
        Pos(0).levelFlags |= kXmlPosNotWellFormed;
        return false;
    }

    int root = ParseElement();
    Pos(0).length = textLength;
    if (root == 0) {
        Pos(0).levelFlags |= kXmlPosNotWellFormed;
        Log(0, L"no_root_element", nullptr, -1);
    } else if (Pos(root).nextSibling != 0) {
        Pos(0).levelFlags |= kXmlPosNotWellFormed;
        Log(0, L"root_has_sibling", nullptr, -1);
    }
    ResetNavigation();
    return IsWellFormed();
}

// Returns the first top-level element. Records are re-fetched after every TakeRecord, which
// may move the records of the last page.
int XmlDoc::ParseElement()
{
    const int textLength = static_cast<int>(text_.size());
    XmlTokenizer tokenizer(text_.data(), textLength);
    XmlToken token;
    std::vector<OpenElement> open;
    open.reserve(7);
    int parent = 0;

    for (int offset = 0;; offset = token.End()) {
        // Once the log is full, findings would only be built to be dropped.
        tokenizer.SetReportFindings(!LogFull());
        int kind = tokenizer.NextToken(offset, token);
        if (kind == XmlTokenMalformed) {
            MarkFault(parent);
            AppendFindings(result_, token.findings);
        } else if (token.flags & kXmlTokenFinding) {
            // A document type declaration with a syntax finding: a fault of the document, but
            // not one inside the element around it.
            Pos(0).levelFlags |= kXmlPosNotWellFormed;
            AppendFindings(result_, token.findings);
        }
        if (kind == XmlTokenStartTag) {
            parent = StartElement(token, parent, open);
            if (parent < 0)
                break;
        } else if (kind == XmlTokenEndTag) {
            parent = EndElement(token, parent, open);
        } else if (kind == XmlTokenEndOfText) {
            break;
        }
    }
    CloseUnended(open, 0, textLength);
    return Pos(0).firstChild;
}

// Links the element of a start tag and returns the parent for what follows; -1 when the
// position table cannot grow.
int XmlDoc::StartElement(const XmlToken &token, int parent, std::vector<OpenElement> &open)
{
    if (token.length > kXmlMaxStartTagLength) {
        MarkFault(parent);
        Log(kXmlResultType, L"overlong_tag", L"start_tag", token.offset);
        return parent;
    }
    int position = TakeRecord();
    if (position == 0) {
        Pos(0).levelFlags |= kXmlPosNotWellFormed;
        return -1;
    }
    XmlElemPos &element = Pos(position);
    int level = static_cast<int>(open.size());
    element.start = token.offset;
    element.length = token.length;
    element.SetTagLengths(token.length, 0);
    element.levelFlags = static_cast<uint32_t>(level < kXmlMaxLevel ? level : kXmlMaxLevel);
    LinkLastChild(position, parent);
    if (token.flags & kXmlTokenEmptyElement)
        return parent;
    open.push_back({position, token.nameStart, token.nameEnd - token.nameStart});
    return position;
}

// Closes the innermost open element of that name, and every open element inside it as
// unended; an end tag that matches none is a lone end tag.
int XmlDoc::EndElement(const XmlToken &token, int parent, std::vector<OpenElement> &open)
{
    if (token.length > kXmlMaxEndTagLength) {
        MarkFault(parent);
        Log(kXmlResultType, L"overlong_tag", L"end_tag", token.offset);
        return parent;
    }
    const wchar_t *name = text_.data() + token.nameStart;
    const int nameLength = token.nameEnd - token.nameStart;
    size_t match = open.size();
    while (match > 0) {
        const OpenElement &candidate = open[match - 1];
        if (candidate.nameLength == nameLength &&
            std::wmemcmp(text_.data() + candidate.nameStart, name, nameLength) == 0)
            break;
        --match;
    }
    if (match == 0) {
        MarkFault(parent);
        if (!LogFull()) {
            std::wstring tagName(name, static_cast<size_t>(nameLength));
            Log(0, L"lone_end_tag", tagName.c_str(), token.offset);
        }
        return parent;
    }

    CloseUnended(open, match, token.nameStart - 1);
    int position = open.back().position;
    open.pop_back();
    XmlElemPos &element = Pos(position);
    element.length = token.End() - element.start;
    element.SetTagLengths(element.StartTagLength(), token.length);
    return element.parent;
}

// Closes open[from...] as unended, innermost first: each keeps only its start tag and its
// children follow it as siblings. Every open element is the last child of the one before it,
// so the whole run becomes one chain of siblings, relinked in a single pass:
// u1, u1's children (the last being u2), u2's children, ...
void XmlDoc::CloseUnended(std::vector<OpenElement> &open, size_t from, int closerOffset)
{
    if (from >= open.size())
        return;
    Pos(0).levelFlags |= kXmlPosNotWellFormed;
    for (size_t i = open.size(); i-- > from && !LogFull();) {
        std::wstring tagName(text_, static_cast<size_t>(open[i].nameStart),
                             static_cast<size_t>(open[i].nameLength));
        Log(0, L"unended_start_tag", tagName.c_str(), Pos(open[i].position).start, closerOffset);
    }

    const int outer = Pos(open[from].position).parent;
    bool fault = false;
    int tail = 0;
    for (size_t i = from; i < open.size(); ++i) {
        int position = open[i].position;
        XmlElemPos &element = Pos(position);
        fault = fault || (element.levelFlags & kXmlPosFault);
        element.levelFlags = (element.levelFlags & ~kXmlPosFault) | kXmlPosNoEndTag;
        element.length = element.StartTagLength();
        element.SetTagLengths(element.StartTagLength(), 0);
        tail = position;

        int child = element.firstChild;
        if (child == 0)
            continue;
        element.firstChild = 0;
        element.nextSibling = child;
        XmlElemPos &first = Pos(child);
        tail = first.prevSibling;
        first.prevSibling = position;
        first.levelFlags &= ~kXmlPosFirstChild;
        for (; child != 0; child = Pos(child).nextSibling)
            Pos(child).parent = outer;
    }
    XmlElemPos &outerPos = Pos(outer);
    Pos(outerPos.firstChild).prevSibling = tail;
    if (fault)
        outerPos.levelFlags |= kXmlPosFault;
    open.resize(from);
}

// The next free record, zeroed; 0 when the table cannot grow.
int XmlDoc::TakeRecord()
{
    if (nextFree_ >= tree_.Capacity()) {
        long long wanted = static_cast<long long>(nextFree_) + nextFree_ / 2;
        if (wanted > INT_MAX || !tree_.Grow(static_cast<int>(wanted)))
            return 0;
    }
    int position = nextFree_++;
    std::memset(&Pos(position), 0, sizeof(XmlElemPos));
    return position;
}

// Appends `position` to the children of `parent`. The first child's previous-sibling word
// holds the last child, so appending needs no walk.
void XmlDoc::LinkLastChild(int position, int parent)
{
    XmlElemPos &element = Pos(position);
    XmlElemPos &parentPos = Pos(parent);
    element.parent = parent;
    element.nextSibling = 0;
    if (parentPos.firstChild == 0) {
        parentPos.firstChild = position;
        element.prevSibling = position;
        element.levelFlags |= kXmlPosFirstChild;
        return;
    }
    XmlElemPos &first = Pos(parentPos.firstChild);
    int last = first.prevSibling;
    Pos(last).nextSibling = position;
    element.prevSibling = last;
    first.prevSibling = position;
}

void XmlDoc::MarkFault(int parent)
{
    Pos(0).levelFlags |= kXmlPosNotWellFormed;
    Pos(parent).levelFlags |= kXmlPosFault;
}

void XmlDoc::Log(int flags, const wchar_t *word, const wchar_t *text, int number1, int number2)
{
    AppendResult(flags, result_, word, text, number1, number2);
}
