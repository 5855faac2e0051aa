#pragma once
// XmlDoc: an in-memory XML document over UTF-16 text, read by the UI framework for its layouts
// and rich text.
//
// Parsing builds no node objects. Beside the text the document keeps a table of element
// positions (XmlElemPos, 32 bytes each) and cuts names, attribute values and element text out
// of the text when they are asked for. Parsing is tolerant: it never stops at a fault; it
// records each one in the result log (GetResult), marks the document not well formed and goes
// on. Use a document only when SetText or ParseAll returned true.
//
// Names compare exactly (case-sensitive); text and attribute values keep their whitespace.
//
// Navigation works on levels: a level is the list of child elements of the parent element
// (the document itself at the top), and "current" is one element of it, or none before the
// first. Walking a whole layout:
//
//     XmlDoc doc;
//     if (!doc.SetText(layoutText)) return false;
//     doc.NextNode();                       // the root element
//     Visit(doc);
//
//     void Visit(XmlDoc &doc)
//     {
//         int position = doc.CurrentPos();
//         std::wstring tag = doc.GetNodeName(), name, value;
//         XmlAttributeCursor cursor;
//         while (doc.NextAttribute(position, cursor, name, value))
//             Apply(tag, name, value);
//         doc.IntoElem();
//         while (doc.NextNode())
//             Visit(doc);
//         doc.OutOfElem();
//     }
//
// (The Read... operations fill a caller's buffers, so a walk can allocate nothing per element.)
//
// Positions are indexes into the table and stay valid until the next parse. No operation
// throws or fails loudly: a missing element, attribute or text gives false or an empty string
// and leaves the navigation state as it was.
#include <string>
#include <vector>

#include "xmldoc/xml_pos_tree.h"
#include "xmldoc/xml_tokenizer.h"

// Flags of XmlDoc::AppendResult: what the text and the first number are called.
enum XmlResultFlags {
    kXmlResultCount = 0x01,     // first number as "count"
    kXmlResultType = 0x02,      // text as "type"
    kXmlResultN = 0x04,         // first number as "n"
    kXmlResultEncoding = 0x08,  // text as "encoding"
    kXmlResultLength = 0x10,    // first number as "length"
    kXmlResultUpdate = 0x20,    // update the first finding of that name instead of adding one
    kXmlResultMsg = 0x40,       // text as "msg"
};

// The result log takes no further finding once it is longer than this.
const size_t kXmlMaxResultLength = 999;

// Where XmlDoc::NextAttribute goes on in a start tag; a new cursor starts at the first
// attribute. Valid for one element until the next parse.
struct XmlAttributeCursor {
    int offset = -1;            // text offset to scan on from; -1 before the first attribute
    int index = 0;              // attributes read so far
    unsigned long long seen = 0;    // one bit per name hash, to notice a repeated name cheaply
};

class XmlDoc {
public:
    // An empty document: it has a position table but is not well formed.
    XmlDoc();
    // A document parsed from `text` (null for none).
    explicit XmlDoc(const wchar_t *text);
    ~XmlDoc();
    XmlDoc(const XmlDoc &) = delete;
    XmlDoc &operator=(const XmlDoc &) = delete;

    // Replaces the text, empties the result log and parses; true when well formed. A null text
    // also frees the position table.
    bool SetText(const wchar_t *text);
    bool SetText(std::wstring text);    // takes the text over; pass std::move(text) to spare a copy
    // Parses the current text again; true when it is well formed: no fault, exactly one
    // top-level element. Text outside the root element is no fault.
    bool ParseAll();

    const std::wstring &GetText() const { return text_; }
    // The findings of the parses since the log was last emptied, as empty XML elements such as
    // <lone_end_tag tagname="p" offset="40"/>; it stops growing past 999 characters. Parsing
    // reports first_tag_syntax, doctype_tag_syntax, exclamation_tag_syntax, comment_tag_syntax,
    // cdata_section_syntax (offset), unterminated_tag_syntax (type, offset), lone_end_tag
    // (tagname, offset), unended_start_tag (tagname, offset, offset2), overlong_tag (type,
    // offset: a tag too long for its length field), root_has_sibling and no_root_element.
    const std::wstring &GetResult() const { return result_; }
    bool IsWellFormed() const;

    // --- Navigation -------------------------------------------------------------------------

    // The next element of the current level whose tag name equals `name` (which ends at its
    // first blank, '/', '=', '[' or ']'); an empty or null name matches any element, one that
    // begins with '/' none. Searches after the current element, or from the first one.
    bool FindElement(const wchar_t *name = nullptr);
    // The next element of the current level (the first when none is current yet); false at
    // the end of the level, leaving the current element where it was. Text, comments and the
    // other node kinds are stepped over.
    bool NextNode();
    // Makes the current element the parent of a new level that starts before its first child.
    bool IntoElem();
    // Returns to the parent's level with the parent current again.
    bool OutOfElem();

    int CurrentPos() const { return current_; }     // 0 when none
    int ParentPos() const { return parent_; }       // 0 at the top level
    bool HasCurrentElement() const { return nodeKind_ == kNodeElement; }

    // --- Access -----------------------------------------------------------------------------

    // Tag name of the current element; empty when there is none.
    std::wstring GetNodeName() const;
    // Tag name of the element at any position.
    std::wstring GetTagName(int position) const;
    // Name of the index-th attribute (from 0) of the current element; empty past the last.
    std::wstring GetAttributeName(int index) const;
    // Value of the first attribute called `name` in the start tag at `position`, quotes removed
    // and references resolved; an attribute written without '=' has its own name as value.
    // Empty when there is no such attribute or no current element.
    std::wstring GetAttribute(int position, const wchar_t *name) const;
    // Text content of a leaf element with references resolved and CDATA sections verbatim;
    // comments, processing instructions and runs of whitespace between them are dropped.
    // Empty for an element without content or with child elements.
    std::wstring GetElementText(int position) const;

    // The same readings into a caller's buffer, which keeps its capacity from call to call, so
    // that a walk over a whole document allocates nothing per element. Each empties the buffer
    // first and returns whether it found its element, attribute or (non-empty) text.
    bool ReadNodeName(std::wstring &name) const;
    bool ReadAttribute(int position, const wchar_t *name, std::wstring &value) const;
    bool ReadElementText(int position, std::wstring &text) const;
    // The next attribute of the start tag at `position`, in document order: its name, and the
    // value GetAttribute gives for that name (for a name written twice, the first one's). False
    // after the last attribute or when there is no current element; start with a new cursor.
    bool NextAttribute(int position, XmlAttributeCursor &cursor, std::wstring &name,
                       std::wstring &value) const;

    // The position record (record 0 is the document itself); null past the last element.
    const XmlElemPos *GetElemPos(int position) const;
    // Number of records in use, the document record included.
    int GetPosCount() const { return nextFree_; }

    // --- Writing (used to build the result log) ---------------------------------------------

    // Inserts <name/> (or <name>value</name>, value escaped) after the current element, or at
    // the end of the current level when none is current, and makes it current. False when the
    // name is not a plain tag name or the parent has no end tag to insert before.
    bool AddElement(const wchar_t *name, const wchar_t *value = nullptr);
    // Sets the attribute's value in the start tag at `position`, written between double quotes
    // and escaped; a new attribute goes at the end of the start tag.
    bool SetAttribute(int position, const wchar_t *name, const wchar_t *value);

    // Appends one finding to `log`: an empty element called `word` with the text and numbers as
    // attributes (see XmlResultFlags); the text is "tagname" by default, the first number
    // "offset" and the second "offset2"; a number of -1 is left out. Nothing is added once the
    // log is longer than 999 characters.
    static void AppendResult(int flags, std::wstring &log, const wchar_t *word,
                             const wchar_t *text = nullptr, int number1 = -1, int number2 = -1);

private:
    enum { kNodeNone = 0, kNodeElement = 1 };

    struct OpenElement {
        int position;
        int nameStart;
        int nameLength;
    };
    struct AttributeSpan {
        int nameStart, nameEnd;
        int valueStart, valueEnd;   // the name itself for an attribute without '='
        bool hasValue;              // written with '='
        bool quoted;
        bool closed;                // a quoted value's closing quote lies inside the tag
    };

    void ResetNavigation();
    bool IsElement(int position) const { return position > 0 && position < nextFree_; }
    XmlElemPos &Pos(int position) { return tree_[position]; }
    const XmlElemPos &Pos(int position) const { return tree_[position]; }

    // Parsing (xml_doc_parse.cpp).
    int ParseElement();
    int StartElement(const XmlToken &token, int parent, std::vector<OpenElement> &open);
    int EndElement(const XmlToken &token, int parent, std::vector<OpenElement> &open);
    void CloseUnended(std::vector<OpenElement> &open, size_t from, int closerOffset);
    int TakeRecord();
    void LinkLastChild(int position, int parent);
    void MarkFault(int parent);
    bool LogFull() const { return result_.size() > kXmlMaxResultLength; }
    void Log(int flags, const wchar_t *word, const wchar_t *text, int number1, int number2 = -1);

    // Access (xml_doc_access.cpp).
    int TagNameEnd(int position) const;
    int FirstAttributeOffset(int position) const;
    bool ScanNextAttribute(int end, int *offset, AttributeSpan &span, int *stop) const;
    bool ScanAttribute(int position, const wchar_t *name, int index, AttributeSpan &span,
                       int *stop) const;

    // Writing (xml_doc_write.cpp).
    void ShiftAfterEdit(int position, int delta);

    std::wstring text_;
    std::wstring result_;
    int parent_ = 0;
    int current_ = 0;
    int rememberedChild_ = 0;
    int nextFree_ = 0;
    int nodeKind_ = kNodeNone;
    XmlPosTree tree_;
};
