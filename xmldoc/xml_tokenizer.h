#pragma once
// One-token-at-a-time scanner over UTF-16 XML text. XmlDoc parses with it and steps over the
// nodes between elements with it; it never allocates except for the text of its findings.
#include <string>

// Token kinds. The positive kinds are bits, so that a set of kinds is a mask.
enum XmlTokenKind {
    XmlTokenEndTag = 0,
    XmlTokenStartTag = 1,
    XmlTokenText = 2,           // a run holding at least one character other than whitespace
    XmlTokenWhitespace = 4,     // a run of whitespace only
    XmlTokenCData = 8,
    XmlTokenProcessing = 16,    // processing instruction, "<?...?>"
    XmlTokenComment = 32,
    XmlTokenDocType = 64,
    XmlTokenMalformed = -1,
    XmlTokenEndOfText = -2,
};

// XmlToken::flags: the start tag ends with "/>".
const unsigned kXmlTokenEmptyElement = 0x10000;
// XmlToken::flags: the step reported a finding (set also when its text is not kept).
const unsigned kXmlTokenFinding = 0x20000;

struct XmlToken {
    int kind = XmlTokenEndOfText;
    int offset = 0;             // text offset of the token's first character
    int length = 0;
    int nameStart = 0;          // tag or processing-instruction name: [nameStart, nameEnd)
    int nameEnd = 0;
    unsigned flags = 0;
    std::wstring findings;      // what this step reported, as result-log fragments

    int End() const { return offset + length; }
};

// Whitespace is exactly tab, line feed, carriage return and space.
inline bool IsXmlSpace(wchar_t c)
{
    return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t';
}

// A start tag's name begins with A to Z, '_', ':' or any character from 'a' upwards.
inline bool IsXmlTagNameStart(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' || c >= L'a';
}

// Where a tag name ends when it is read back: whitespace or one of ! " ' / ; < = > ? \.
inline bool IsXmlTagNameEnd(wchar_t c)
{
    switch (c) {
    case L'!': case L'"': case L'\'': case L'/': case L';': case L'<': case L'=': case L'>':
    case L'?': case L'\\':
        return true;
    default:
        return IsXmlSpace(c);
    }
}

class XmlTokenizer {
public:
    // The text must outlive the tokenizer; it may hold NUL characters.
    XmlTokenizer(const wchar_t *text, int length) : text_(text), length_(length) {}

    // Scans the token that begins at `offset` and returns its kind. Every token but the end
    // of text is at least one character long, so offset = token.End() always advances.
    int NextToken(int offset, XmlToken &token) const;

    // Whether tokens carry the text of their findings (on by default). A reader that has no
    // use for them, such as a parse whose log is full, turns them off: kinds and lengths stay.
    void SetReportFindings(bool report) { reportFindings_ = report; }

private:
    int ScanText(XmlToken &token) const;
    int ScanTag(XmlToken &token, int kind) const;
    int ScanProcessing(XmlToken &token) const;
    int ScanDelimited(XmlToken &token, wchar_t closer, int kind,
                      const wchar_t *unterminatedType) const;
    int ScanDocType(XmlToken &token) const;
    int ScanMalformed(XmlToken &token, const wchar_t *finding) const;
    int Unterminated(XmlToken &token, const wchar_t *type) const;
    wchar_t At(int i) const { return i < length_ ? text_[i] : L'\0'; }
    int FindChar(int from, wchar_t c) const;
    int FindClosing(int from, wchar_t closer, int closerCount, int minCloserStart) const;
    void Report(XmlToken &token, int flags, const wchar_t *word, const wchar_t *type) const;

    const wchar_t *text_;
    int length_;
    bool reportFindings_ = true;
};
