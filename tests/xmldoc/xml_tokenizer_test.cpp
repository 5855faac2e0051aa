// XmlTokenizer: one token per step, its kind, extent, name, empty-element flag and findings.
#include "xmldoc/xml_doc.h"
#include "xmldoc/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expectation for a single NextToken call from offset. The returned kind and the token's kind,
// offset, length, name span, empty-element flag and findings must all match; an empty findings
// string means nothing was reported.
struct TokenCase {
    const wchar_t *text;
    int offset;
    int kind;
    int length;
    const wchar_t *name;        // null: not checked
    // The expected state of the kXmlTokenEmptyElement bit. It is checked on every row, so false
    // asserts that the bit is clear.
    bool empty;
    // Compared verbatim with token.findings, in the order the findings were reported. For "<1 x"
    // two elements follow one another.
    const wchar_t *findings;
};

// Inputs longer than 60 characters are cut to 60 plus an ellipsis so the trace line stays
// readable; shorter texts are shown whole.
std::wstring Printable(const wchar_t *text)
{
    std::wstring shown(text);
    return shown.size() > 60 ? shown.substr(0, 60) + L"..." : shown;
}

// Each row gets a fresh tokenizer over only its own text. A nonzero offset checks scanning from
// the middle of a text: "x</a>" at offset 1 gives an end tag of length 4 that starts at 1.
const TokenCase kTokenCases[] = {
    // Text runs end before the next '<'; whitespace-only runs have a kind of their own.
    {L"abc<a/>", 0, XmlTokenText, 3, nullptr, false, L""},
    {L" \t\r\n<a/>", 0, XmlTokenWhitespace, 4, nullptr, false, L""},
    {L"  x  ", 0, XmlTokenText, 5, nullptr, false, L""},
    {L"", 0, XmlTokenEndOfText, 0, nullptr, false, L""},
    {L"<a/>", 4, XmlTokenEndOfText, 0, nullptr, false, L""},

    // Start and end tags, names, empty elements.
    {L"<a>", 0, XmlTokenStartTag, 3, L"a", false, L""},
    {L"<a/>", 0, XmlTokenStartTag, 4, L"a", true, L""},
    {L"<ns:item\tid='1'\n/>", 0, XmlTokenStartTag, 18, L"ns:item", true, L""},
    {L"<_x>", 0, XmlTokenStartTag, 4, L"_x", false, L""},
    {L"<\x00e9t\x00e9>", 0, XmlTokenStartTag, 5, L"\x00e9t\x00e9", false, L""},
    {L"</item >", 0, XmlTokenEndTag, 8, L"item", false, L""},
    {L"x</a>", 1, XmlTokenEndTag, 4, L"a", false, L""},
    // A '>' inside a quoted value does not end the tag; a quote opens a value only after '='.
    {L"<a title=\"x > y\">", 0, XmlTokenStartTag, 17, L"a", false, L""},
    {L"<a title = 'x/>'>", 0, XmlTokenStartTag, 17, L"a", false, L""},
    {L"<a \"b>c\">", 0, XmlTokenStartTag, 6, L"a", false, L""},
    // A '/' at the end of a bare value belongs to the value.
    {L"<a href=x/>", 0, XmlTokenStartTag, 11, L"a", false, L""},
    {L"<a href=\"x\"/>", 0, XmlTokenStartTag, 13, L"a", true, L""},
    {L"<a href='x'/>", 0, XmlTokenStartTag, 13, L"a", true, L""},
    {L"<a disabled/>", 0, XmlTokenStartTag, 13, L"a", true, L""},
    {L"<a x= />", 0, XmlTokenStartTag, 8, L"a", true, L""},
    {L"<a x=1 />", 0, XmlTokenStartTag, 9, L"a", true, L""},

    // Processing instructions, comments, CDATA sections, document type declarations.
    {L"<?xml version=\"1.0\"?><a/>", 0, XmlTokenProcessing, 21, L"xml", false, L""},
    {L"<?>?>", 0, XmlTokenProcessing, 5, L"", false, L""},
    {L"<!-- a > b -- c -->x", 0, XmlTokenComment, 19, nullptr, false, L""},
    {L"<!-->-->", 0, XmlTokenComment, 8, nullptr, false, L""},
    {L"<![CDATA[<a> ]] ]]>x", 0, XmlTokenCData, 19, nullptr, false, L""},
    {L"<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!-- > --><!ENTITY e 'v'>]><a/>", 0,
     XmlTokenDocType, 62, nullptr, false, L""},
    {L"<!DOCTYPE a [<!X>]>", 0, XmlTokenDocType, 17, nullptr, false,
     L"<doctype_tag_syntax offset=\"0\"/>"},

    // Malformed markup runs to the next '>' (included) or up to the next '<'.
    {L"<1>", 0, XmlTokenMalformed, 3, nullptr, false, L"<first_tag_syntax offset=\"0\"/>"},
    {L"ab< a<b/>", 2, XmlTokenMalformed, 3, nullptr, false, L"<first_tag_syntax offset=\"2\"/>"},
    {L"<!x>", 0, XmlTokenMalformed, 4, nullptr, false, L"<exclamation_tag_syntax offset=\"0\"/>"},
    {L"<!doctype html>", 0, XmlTokenMalformed, 15, nullptr, false,
     L"<exclamation_tag_syntax offset=\"0\"/>"},
    {L"<!-x>", 0, XmlTokenMalformed, 5, nullptr, false, L"<comment_tag_syntax offset=\"0\"/>"},
    {L"<![x]>", 0, XmlTokenMalformed, 6, nullptr, false, L"<cdata_section_syntax offset=\"0\"/>"},

    // End of text inside markup.
    {L"<a href=\"x>", 0, XmlTokenMalformed, 11, nullptr, false,
     L"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"},
    {L"<a></a", 3, XmlTokenMalformed, 3, nullptr, false,
     L"<unterminated_tag_syntax type=\"end_tag\" offset=\"3\"/>"},
    {L"<!-- x --", 0, XmlTokenMalformed, 9, nullptr, false,
     L"<unterminated_tag_syntax type=\"comment\" offset=\"0\"/>"},
    {L"<![CDATA[x]]", 0, XmlTokenMalformed, 12, nullptr, false,
     L"<unterminated_tag_syntax type=\"cdata_section\" offset=\"0\"/>"},
    {L"<?pi x", 0, XmlTokenMalformed, 6, nullptr, false,
     L"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>"},
    {L"<!DOCTYPE a [<!-- ]>", 0, XmlTokenMalformed, 20, nullptr, false,
     L"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"},
    {L"<1 x", 0, XmlTokenMalformed, 4, nullptr, false,
     L"<first_tag_syntax offset=\"0\"/><unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"},
    {L"<", 0, XmlTokenMalformed, 1, nullptr, false,
     L"<first_tag_syntax offset=\"0\"/><unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"},
};

TEST(XmlTokenizer, ScansOneTokenPerStep)
{
    for (const TokenCase &c : kTokenCases) {
        // All rows share one test body, so the trace tags each failure with its input and offset.
        SCOPED_TRACE(testing::Message() << "text: " << Printable(c.text) << " offset " << c.offset);
        std::wstring text(c.text);
        // The length comes from the wstring rather than from a terminator, which the NUL test
        // below relies on.
        XmlTokenizer tokenizer(text.data(), static_cast<int>(text.size()));
        XmlToken token;
        // NextToken returns the kind and also stores it in the token, and both are checked so they
        // cannot disagree.
        int kind = tokenizer.NextToken(c.offset, token);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.kind, token.kind);
        EXPECT_EQ(c.offset, token.offset);
        EXPECT_EQ(c.length, token.length);
        if (c.name) {
            // nameStart and nameEnd are offsets into the whole text, not into the token. For
            // "</item >" they are 2 and 6, which gives "item".
            EXPECT_EQ(std::wstring(c.name), text.substr(token.nameStart, token.nameEnd - token.nameStart));
        }
        // "<a href=x/>" expects the bit clear because the slash belongs to the bare value. "<a
        // \"b>c\">" ends at index 5, length 6, because a quote that does not follow '=' opens no
        // value.
        EXPECT_EQ(c.empty, (token.flags & kXmlTokenEmptyElement) != 0);
        EXPECT_EQ(std::wstring(c.findings), token.findings);
    }
}

// Stepping from token to token covers the text exactly once, and every step advances.
TEST(XmlTokenizer, StepsCoverTheWholeText)
{
    // The tail holds three malformed pieces: "<1 x>" ends at its '>', "< " stops before the next
    // '<', and "<!z tail" runs to the end of the text.
    const std::wstring text =
        L"<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r a='1'>text<!--c--><![CDATA[x]]><e/>"
        L"</r><1 x>< <!z tail";
    // Newlines between the prolog pieces come out as whitespace tokens, while "text" inside r is a
    // text token.
    const int expected[] = {XmlTokenProcessing, XmlTokenWhitespace, XmlTokenDocType,
                            XmlTokenWhitespace, XmlTokenStartTag, XmlTokenText, XmlTokenComment,
                            XmlTokenCData, XmlTokenStartTag, XmlTokenEndTag, XmlTokenMalformed,
                            XmlTokenMalformed, XmlTokenMalformed, XmlTokenEndOfText};
    XmlTokenizer tokenizer(text.data(), static_cast<int>(text.size()));
    XmlToken token;
    int offset = 0;
    for (int kind : expected) {
        EXPECT_EQ(kind, tokenizer.NextToken(offset, token)) << "at offset " << offset;
        EXPECT_EQ(offset, token.offset);
        if (kind != XmlTokenEndOfText) {
            // A zero-length token would stall the loop at one offset, so only the end-of-text
            // token may be empty.
            EXPECT_GT(token.length, 0);
        }
        // Feeding End() back in as the next start checks that consecutive tokens meet with no gap
        // and no overlap.
        offset = token.End();
    }
    // After the end-of-text token the offset must equal the text size, so the tokens together
    // covered every character.
    EXPECT_EQ(static_cast<int>(text.size()), offset);
}

// A NUL character is ordinary text to the tokenizer; the length given is what counts.
TEST(XmlTokenizer, HonoursTheGivenLengthAndEmbeddedNul)
{
    // The explicit length of 10 keeps the embedded NUL. Building the string from the literal alone
    // would stop at the NUL.
    const std::wstring text(L"<a>x\0y</a>", 10);
    XmlTokenizer tokenizer(text.data(), static_cast<int>(text.size()));
    XmlToken token;
    ASSERT_EQ(XmlTokenText, tokenizer.NextToken(3, token));
    // From offset 3, "x", NUL and "y" form one text run of 3 characters that ends before the '<'
    // at 6.
    EXPECT_EQ(3, token.length);

    // Same buffer, but the tokenizer is told that only the first 5 characters exist.
    XmlTokenizer shortened(text.data(), 5);
    ASSERT_EQ(XmlTokenText, shortened.NextToken(3, token));
    // The given length cuts the run to "x" and the NUL, 2 characters, even though 'y' follows in
    // memory.
    EXPECT_EQ(2, token.length);
    // Offset 5 equals the given length, so the scan reports end of text.
    EXPECT_EQ(XmlTokenEndOfText, shortened.NextToken(5, token));
}

} // namespace
