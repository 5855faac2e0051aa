/*
 * Splits document text into tokens, one per call. NextToken looks at the characters after '<' and
 * hands off to one scanner per kind; each scanner sets the token's length and kind and returns the
 * kind. Text runs up to the next '<'. Unknown markup becomes a malformed token, and unclosed
 * markup becomes one that runs to the end of the text. The tokenizer is const and keeps no
 * position, so callers pass each offset themselves, such as offset plus token.length. Problems set
 * a flag on the token and, when reportFindings_ is set, are written into token.findings as a
 * result log.
 */
#include "xmldoc/xml_tokenizer.h"

#include "xmldoc/xml_doc.h"

#include <cwchar>

// Returns length_ both when from is past the end and when c does not occur, so callers test for >=
// length_.
int XmlTokenizer::FindChar(int from, wchar_t c) const
{
    if (from >= length_)
        return length_;
    const wchar_t *found = std::wmemchr(text_ + from, c, static_cast<size_t>(length_ - from));
    return found ? static_cast<int>(found - text_) : length_;
}

// The '>' of the first `closer closer >` sequence whose closers start at or after
// `minCloserStart`; length_ when the text ends first.
int XmlTokenizer::FindClosing(int from, wchar_t closer, int closerCount, int minCloserStart) const
{
    // A '>' closes only when the closerCount characters just before it are all closers starting at
    // minCloserStart or later. In "<!-->" the '>' at 4 would need "--" at 2 and 3, which are
    // before 4, so it does not close its own comment.
    for (int i = FindChar(from, L'>'); i < length_; i = FindChar(i + 1, L'>')) {
        if (i - closerCount < minCloserStart)
            continue;
        bool closed = true;
        for (int k = 1; k <= closerCount; ++k)
            closed = closed && text_[i - k] == closer;
        if (closed)
            return i;
    }
    return length_;
}

int XmlTokenizer::NextToken(int offset, XmlToken &token) const
{
    // Every field is reset, so a reused token carries no old flags or findings.
    token.offset = offset;
    token.length = 0;
    token.nameStart = token.nameEnd = offset;
    token.flags = 0;
    token.findings.clear();
    if (offset >= length_) {
        token.offset = length_;
        return token.kind = XmlTokenEndOfText;
    }
    if (text_[offset] != L'<')
        return ScanText(token);

    wchar_t next = At(offset + 1);
    if (next == L'/')
        return ScanTag(token, XmlTokenEndTag);
    if (IsXmlTagNameStart(next))
        return ScanTag(token, XmlTokenStartTag);
    if (next == L'?')
        return ScanProcessing(token);
    // After '<', anything that is not '/', a name start, '?' or '!' gives a malformed token.
    if (next != L'!')
        return ScanMalformed(token, L"first_tag_syntax");

    wchar_t third = At(offset + 2);
    if (third == L'-') {
        if (At(offset + 3) != L'-')
            return ScanMalformed(token, L"comment_tag_syntax");
        return ScanDelimited(token, L'-', XmlTokenComment, L"comment");
    }
    if (third == L'[') {
        // Only the 'C' after "<![" is checked; the rest of the section opener is not verified.
        if (At(offset + 3) != L'C')
            return ScanMalformed(token, L"cdata_section_syntax");
        return ScanDelimited(token, L']', XmlTokenCData, L"cdata_section");
    }
    if (third == L'D')
        return ScanDocType(token);
    return ScanMalformed(token, L"exclamation_tag_syntax");
}

int XmlTokenizer::ScanText(XmlToken &token) const
{
    // The text is at least one character long, because offset is inside the text and not at '<'. A
    // run of whitespace only becomes a whitespace token.
    int end = FindChar(token.offset, L'<');
    token.length = end - token.offset;
    token.kind = XmlTokenWhitespace;
    for (int i = token.offset; i < end; ++i) {
        if (!IsXmlSpace(text_[i])) {
            token.kind = XmlTokenText;
            break;
        }
    }
    return token.kind;
}

// Start and end tags: the name, then up to the first '>' outside an attribute value. A quote
// opens a value only after '='; a value without quotes runs to whitespace or '>'.
int XmlTokenizer::ScanTag(XmlToken &token, int kind) const
{
    enum { BetweenAttributes, AfterEquals, InBareValue } state = BetweenAttributes;
    // The name starts after "<" or "</" and ends at whitespace, '/' or '>'.
    int i = token.offset + (kind == XmlTokenEndTag ? 2 : 1);
    token.nameStart = i;
    while (i < length_ && !IsXmlSpace(text_[i]) && text_[i] != L'/' && text_[i] != L'>')
        ++i;
    token.nameEnd = i;

    for (; i < length_; ++i) {
        wchar_t c = text_[i];
        if (state == AfterEquals) {
            if (IsXmlSpace(c))
                continue;
            if (c == L'"' || c == L'\'') {
                // A quoted value jumps to its matching quote, so a '>' inside it is ignored. A
                // quote that is never closed makes the tag unterminated.
                i = FindChar(i + 1, c);
                if (i >= length_)
                    break;
                state = BetweenAttributes;
                continue;
            }
            // Any other character starts a bare value. It still falls through to the '>' test, so
            // "a=>" ends the tag.
            state = InBareValue;
        } else if (state == InBareValue) {
            if (IsXmlSpace(c)) {
                state = BetweenAttributes;
                continue;
            }
        } else if (c == L'=') {
            state = AfterEquals;
            continue;
        }
        if (c != L'>')
            continue;

        token.length = i + 1 - token.offset;
        // "<br/>" and "<a href=\"x\"/>" are empty elements. In "<a href=x/>" the state is
        // InBareValue and the character before '/' is 'x', so the '/' is read as part of the
        // value.
        if (kind == XmlTokenStartTag && text_[i - 1] == L'/') {
            // A '/' that belongs to a bare value, as in href=x/>, leaves the element open.
            wchar_t beforeSlash = text_[i - 2];
            bool inValue = state == InBareValue && !IsXmlSpace(beforeSlash) &&
                           beforeSlash != L'"' && beforeSlash != L'\'';
            if (!inValue)
                token.flags |= kXmlTokenEmptyElement;
        }
        return token.kind = kind;
    }
    return Unterminated(token, kind == XmlTokenStartTag ? L"start_tag" : L"end_tag");
}

int XmlTokenizer::ScanProcessing(XmlToken &token) const
{
    int i = token.offset + 2;
    token.nameStart = i;
    while (i < length_ && !IsXmlSpace(text_[i]) && text_[i] != L'?' && text_[i] != L'>')
        ++i;
    token.nameEnd = i;
    // The closing "?>" must have its '?' at offset + 2 or later, so "<?>" does not close itself.
    int close = FindClosing(token.offset + 2, L'?', 1, token.offset + 2);
    if (close >= length_)
        return Unterminated(token, L"processing_instruction");
    token.length = close + 1 - token.offset;
    return token.kind = XmlTokenProcessing;
}

// Comments ("-->") and CDATA sections ("]]>"); the closing pair may not overlap the opener.
int XmlTokenizer::ScanDelimited(XmlToken &token, wchar_t closer, int kind,
                                const wchar_t *unterminatedType) const
{
    // Comments need "--" before the '>' and CDATA sections need "]]", starting no earlier than
    // offset + 4.
    int close = FindClosing(token.offset + 4, closer, 2, token.offset + 4);
    if (close >= length_)
        return Unterminated(token, unterminatedType);
    token.length = close + 1 - token.offset;
    return token.kind = kind;
}

// "<!D...": ends at the first '>' that closes no nested <!ATTLIST, <!ELEMENT, <!ENTITY or
// <!NOTATION declaration; nested comments are stepped over whole.
int XmlTokenizer::ScanDocType(XmlToken &token) const
{
    // nested counts open inner declarations, and each '>' closes one until none is left. For
    // "<!DOCTYPE x [<!ENTITY e 'v'>]>", the '>' after 'v' ends the ENTITY declaration and the last
    // '>' ends the token.
    int nested = 0;
    bool reported = false;
    int i = token.offset + 2;
    for (;;) {
        while (i < length_ && text_[i] != L'<' && text_[i] != L'>')
            ++i;
        if (i >= length_)
            return Unterminated(token, L"document_type");
        if (text_[i] == L'>') {
            if (nested == 0) {
                token.length = i + 1 - token.offset;
                return token.kind = XmlTokenDocType;
            }
            --nested;
            ++i;
            continue;
        }
        // A '<' not followed by '!' is stepped over as an ordinary character.
        if (At(i + 1) != L'!') {
            ++i;
            continue;
        }
        wchar_t keyword = At(i + 2);
        // A nested comment is skipped whole, so a '>' inside it neither closes the document type
        // nor lowers nested.
        if (keyword == L'-' && At(i + 3) == L'-') {
            i = FindClosing(i + 4, L'-', 2, i + 4);
            if (i >= length_)
                return Unterminated(token, L"document_type");
            ++i;
            continue;
        }
        // Declarations are recognised by their first letter only. Any other "<!" is reported once
        // per document type, and scanning goes on.
        if (keyword == L'A' || keyword == L'E' || keyword == L'N') {
            ++nested;
        } else if (!reported) {
            Report(token, 0, L"doctype_tag_syntax", nullptr);
            reported = true;
        }
        // Steps past "<!"; the keyword's letters are then scanned as ordinary characters.
        i += 2;
    }
}

// Markup that is none of the known kinds runs to the next '>' (included) or up to the next '<'.
int XmlTokenizer::ScanMalformed(XmlToken &token, const wchar_t *finding) const
{
    Report(token, 0, finding, nullptr);
    // The token stops at '>', which it includes, or just before '<', so the next token starts
    // there.
    int i = token.offset + 1;
    while (i < length_ && text_[i] != L'>' && text_[i] != L'<')
        ++i;
    if (i >= length_)
        return Unterminated(token, L"tag");
    token.length = (text_[i] == L'>' ? i + 1 : i) - token.offset;
    return token.kind = XmlTokenMalformed;
}

int XmlTokenizer::Unterminated(XmlToken &token, const wchar_t *type) const
{
    // The token takes the rest of the text, so tokenizing ends after it.
    Report(token, kXmlResultType, L"unterminated_tag_syntax", type);
    token.length = length_ - token.offset;
    return token.kind = XmlTokenMalformed;
}

void XmlTokenizer::Report(XmlToken &token, int flags, const wchar_t *word, const wchar_t *type) const
{
    // The flag is set even when findings are not recorded. The token's offset goes into the log as
    // the finding's "offset" attribute.
    token.flags |= kXmlTokenFinding;
    if (reportFindings_)
        XmlDoc::AppendResult(flags, token.findings, word, type, token.offset);
}
