// XmlDoc navigation and access: levels, FindElement, attribute scanning, references, element
// text, and the writer that builds the result log.
#include "tests/xmldoc/allocation_count.h"
#include "xmldoc/xml_doc.h"
#include "xmldoc/xml_unescape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Navigation ----------------------------------------------------------------------------

TEST(XmlDocNavigate, FindElementWalksMatchingSiblingsOnly)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r><p id='1'/><pre/><p id='2'>t</p><div/><P/><p id='3'/></r>"));
    ASSERT_TRUE(doc.FindElement(L"r"));
    ASSERT_TRUE(doc.IntoElem());
    std::vector<std::wstring> ids;
    // Each hit moves the current element to the next sibling named exactly p. This passes over
    // pre, div and P, and the loop ends on the first miss.
    while (doc.FindElement(L"p"))
        ids.push_back(doc.GetAttribute(doc.CurrentPos(), L"id"));
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), ids);
    EXPECT_EQ(L"3", doc.GetAttribute(doc.CurrentPos(), L"id"));     // a miss moves nothing

    // The name ends at a blank, '/', '=', '[' or ']'; a leading '/' matches nothing.
    ASSERT_TRUE(doc.ParseAll());
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());
    // The name is cut at '[', so this looks for div, and the only div in r is found.
    EXPECT_TRUE(doc.FindElement(L"div[2]"));
    EXPECT_EQ(L"div", doc.GetNodeName());
    // Cut at its leading '/', this name is empty, yet unlike nullptr or L"" it matches no element,
    // so div stays current.
    EXPECT_FALSE(doc.FindElement(L"/p"));
    EXPECT_EQ(L"div", doc.GetNodeName());
    // P is matched only as P: it is the element right after div, which the p search above skipped.
    EXPECT_TRUE(doc.FindElement(L"P"));
    // The name ends at the blank, so this looks for p and lands on the one after P, which has id
    // 3.
    EXPECT_TRUE(doc.FindElement(L"p attr"));
    EXPECT_EQ(L"3", doc.GetAttribute(doc.CurrentPos(), L"id"));
}

TEST(XmlDocNavigate, EmptyNameFindsTheNextElementWhateverItsName)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r><a/>text<b/><!-- c --><c/></r>"));
    ASSERT_TRUE(doc.FindElement(nullptr));
    ASSERT_TRUE(doc.IntoElem());
    std::vector<std::wstring> names;
    // Alternating between nullptr and an empty string shows that both act as a wildcard. The text
    // and the comment between the elements are skipped.
    while (doc.FindElement(names.size() % 2 ? L"" : nullptr))
        names.push_back(doc.GetNodeName());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), names);
}

TEST(XmlDocNavigate, NextNodeVisitsElementsOnlyAndStopsAtTheEndOfTheLevel)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<?pi?><r>t<!--c--><a><x/></a><?pi x?><![CDATA[<b/>]]> <c/>tail</r>"));
    EXPECT_FALSE(doc.HasCurrentElement());
    EXPECT_EQ(L"", doc.GetNodeName());
    // The processing instruction before r is no element, so the first step lands on the root.
    ASSERT_TRUE(doc.NextNode());
    EXPECT_EQ(L"r", doc.GetNodeName());
    // Nothing follows r at the top level, and the failed step leaves r current.
    EXPECT_FALSE(doc.NextNode());
    EXPECT_EQ(L"r", doc.GetNodeName());

    ASSERT_TRUE(doc.IntoElem());
    EXPECT_FALSE(doc.HasCurrentElement());
    // Entering a level leaves no element current there, and position 0 stands for that.
    EXPECT_EQ(doc.CurrentPos(), 0);
    // Text, the comment, the processing instruction and the CDATA section that looks like <b/> are
    // all skipped. x lies inside a, on a deeper level.
    ASSERT_TRUE(doc.NextNode());
    EXPECT_EQ(L"a", doc.GetNodeName());
    ASSERT_TRUE(doc.NextNode());
    EXPECT_EQ(L"c", doc.GetNodeName());
    int last = doc.CurrentPos();
    // At the end of the level the step fails, but c stays current.
    EXPECT_FALSE(doc.NextNode());
    EXPECT_EQ(last, doc.CurrentPos());
    EXPECT_TRUE(doc.HasCurrentElement());

    // An empty element has no level.
    ASSERT_TRUE(doc.IntoElem());
    // Entering c's empty level works, but it holds no element. Going deeper then fails because
    // nothing is current.
    EXPECT_FALSE(doc.NextNode());
    EXPECT_FALSE(doc.IntoElem());
    // Leaving the empty level makes c current again.
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(last, doc.CurrentPos());
}

TEST(XmlDocNavigate, IntoAndOutOfElementsWalkTheWholeTree)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<w><h><a/><b><c/></b></h><f/></w>"));
    std::wstring order;
    // Depth-first walk as the layout builder does it.
    std::function<void()> visit = [&]() {
        order += doc.GetNodeName() + L"(";
        ASSERT_TRUE(doc.IntoElem());
        while (doc.NextNode())
            visit();
        ASSERT_TRUE(doc.OutOfElem());
        order += L")";
    };
    // The walk needs an element current before its first visit, so the root is selected first.
    ASSERT_TRUE(doc.NextNode());
    visit();
    EXPECT_EQ(L"w(h(a()b(c()))f())", order);
    // After the walk the cursor is back at the top: w is current, there is no parent, and there is
    // no level above to leave.
    EXPECT_EQ(0, doc.ParentPos());
    EXPECT_EQ(L"w", doc.GetNodeName());
    EXPECT_FALSE(doc.OutOfElem());

    // Out of a level and straight back in resumes at the element that was current there.
    ASSERT_TRUE(doc.IntoElem());
    // f is current because it was the last child visited before the walk left w's level.
    EXPECT_EQ(L"f", doc.GetNodeName());
    // The search starts after f, and f has no later sibling named f.
    EXPECT_FALSE(doc.FindElement(L"f"));

    // A new parse resets the navigation state.
    ASSERT_TRUE(doc.SetText(L"<z/>"));
    EXPECT_EQ(0, doc.CurrentPos());
    EXPECT_EQ(0, doc.ParentPos());
    EXPECT_FALSE(doc.HasCurrentElement());
}

// ---- Attributes ----------------------------------------------------------------------------

TEST(XmlDocAttributes, ScansNamesAndValuesInDocumentOrder)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<item a=\"1\" b = 'two words' c=bare d=\"&lt;&amp;&#65;\" disabled "
                            L"e=\"  spaced  \" a=\"second\" f='x\"y' g=\"\" h=path/ />"));
    ASSERT_TRUE(doc.NextNode());
    const int item = doc.CurrentPos();

    // Both a attributes are listed in their own places, and the valueless disabled takes an index
    // like any other attribute.
    const wchar_t *names[] = {L"a", L"b", L"c", L"d", L"disabled", L"e", L"a", L"f", L"g", L"h"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::wstring(names[i]), doc.GetAttributeName(i)) << i;
    // An index past the last attribute, or below zero, gives an empty name rather than failing.
    EXPECT_EQ(L"", doc.GetAttributeName(10));
    EXPECT_EQ(L"", doc.GetAttributeName(-1));

    // Values come back with quotes stripped and references resolved. A valueless attribute reads
    // its own name, and the first a wins. An unquoted value runs to the blank, so h keeps its
    // slash before />. Neither A nor the tag name item matches an attribute.
    struct { const wchar_t *name, *value; } values[] = {
        {L"a", L"1"}, {L"b", L"two words"}, {L"c", L"bare"}, {L"d", L"<&A"},
        {L"disabled", L"disabled"}, {L"e", L"  spaced  "}, {L"f", L"x\"y"}, {L"g", L""},
        {L"h", L"path/"}, {L"missing", L""}, {L"A", L""}, {L"item", L""},
    };
    for (const auto &v : values)
        EXPECT_EQ(std::wstring(v.value), doc.GetAttribute(item, v.name)) << v.name;
    // A null name reads as missing, and so does position 0 or a position with no element there.
    EXPECT_EQ(L"", doc.GetAttribute(item, nullptr));
    EXPECT_EQ(L"", doc.GetAttribute(0, L"a"));
    EXPECT_EQ(L"", doc.GetAttribute(item + 1, L"a"));
}

// The cursor gives every attribute in order with the value GetAttribute gives for its name,
// so a name written twice reads the first value both times.
TEST(XmlDocAttributes, CursorReadsWhatTheIndexAndNameLookUpsRead)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<item a=\"1\" b = 'two words' c=bare d=\"&lt;&amp;&#65;\" disabled "
                            L"e=\"  spaced  \" a=\"second\" f='x\"y' g=\"\" h=path/ />"));
    ASSERT_TRUE(doc.NextNode());
    const int item = doc.CurrentPos();
    std::vector<std::wstring> expected, read;
    // The index loop stops at the first empty name, which marks the end of the list.
    for (int i = 0; !doc.GetAttributeName(i).empty(); ++i) {
        std::wstring name = doc.GetAttributeName(i);
        expected.push_back(name + L"=" + doc.GetAttribute(item, name.c_str()));
    }
    // A default cursor starts before the first attribute. Each successful NextAttribute advances
    // it and fills name and value.
    XmlAttributeCursor cursor;
    std::wstring name, value;
    while (doc.NextAttribute(item, cursor, name, value))
        read.push_back(name + L"=" + value);
    EXPECT_EQ(expected, read);
    // After the last attribute, the cursor's index equals the attribute count.
    EXPECT_EQ(10, cursor.index);
    EXPECT_EQ(L"a=1", read.at(6)) << "the second a reads the first a's value";
    EXPECT_FALSE(doc.NextAttribute(item, cursor, name, value)) << "stays at the end";
    // A failed step also clears the name buffer.
    EXPECT_EQ(L"", name);

    XmlAttributeCursor none;
    // Position 0 has no attributes to scan, and an element without attributes has none either.
    EXPECT_FALSE(doc.NextAttribute(0, none, name, value));
    ASSERT_TRUE(doc.SetText(L"<bare/>"));
    ASSERT_TRUE(doc.NextNode());
    EXPECT_FALSE(doc.NextAttribute(doc.CurrentPos(), none, name, value));
}

// The first word of a start tag is its name, read like an attribute name: in <a;b c="1"/>
// the tag name is a (a name ends at ';') but "a;b" is one word, so c is the only attribute.
TEST(XmlDocAttributes, TheWholeFirstWordIsTheTagNameAndNoAttribute)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<a;b c=\"1\"/>"));
    ASSERT_TRUE(doc.NextNode());
    const int a = doc.CurrentPos();
    EXPECT_EQ(L"a", doc.GetNodeName());
    EXPECT_EQ(L"c", doc.GetAttributeName(0));
    EXPECT_EQ(L"", doc.GetAttributeName(1));
    EXPECT_EQ(L"1", doc.GetAttribute(a, L"c"));
    // ;b belongs to the first word, so it is not an attribute name.
    EXPECT_EQ(L"", doc.GetAttribute(a, L";b"));
    XmlAttributeCursor cursor;
    std::wstring name, value;
    ASSERT_TRUE(doc.NextAttribute(a, cursor, name, value));
    EXPECT_EQ(L"c", name);
    EXPECT_FALSE(doc.NextAttribute(a, cursor, name, value));

    // The new attribute goes after the existing ones, and the first word stays as written.
    ASSERT_TRUE(doc.SetAttribute(a, L"d", L"2"));
    EXPECT_EQ(L"<a;b c=\"1\" d=\"2\"/>", doc.GetText());

    // A first word followed by '=' has its value word with it, and neither is an attribute.
    ASSERT_TRUE(doc.SetText(L"<x=\"v w\" y='2'/>"));
    ASSERT_TRUE(doc.NextNode());
    // The first word and its quoted value are skipped as one unit, blank included, so y is the
    // first attribute.
    EXPECT_EQ(L"y", doc.GetAttributeName(0));
    EXPECT_EQ(L"", doc.GetAttributeName(1));
}

// A walk that reads every name, attribute and text into reused buffers allocates nothing once
// the buffers have grown to the longest value.
TEST(XmlDocAccess, ReadingIntoBuffersAllocatesNothingPerElement)
{
    std::wstring text = L"<r>";
    // Each of the 200 elements has four attributes (id, txt, pos and the valueless disabled),
    // which gives the 800 checked below.
    for (int i = 0; i < 200; ++i) {
        text += L"<UIButton id=\"button-number-" + std::to_wstring(i) +
                L"\" txt=\"Übersicht &amp; Größe\" pos='1,2,3,4' disabled>"
                L"text with &lt;entities&gt; and <![CDATA[cdata]]></UIButton>";
    }
    text += L"</r>";
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(text));
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());
    std::wstring name, attribute, value, content;
    // The buffers reserve room for the longest value before the count is taken. Any allocation
    // inside the loop would then come from the walk itself.
    name.reserve(64);
    attribute.reserve(64);
    value.reserve(64);
    content.reserve(64);
    int elements = 0, attributes = 0;
    // Only operator new calls after this point and before the check below count toward the
    // difference.
    const long long before = AllocationCount();
    while (doc.NextNode()) {
        ++elements;
        ASSERT_TRUE(doc.ReadNodeName(name));
        EXPECT_EQ(L"UIButton", name);
        // A fresh cursor per element starts the attribute scan over at the current position.
        XmlAttributeCursor cursor;
        while (doc.NextAttribute(doc.CurrentPos(), cursor, attribute, value))
            ++attributes;
        ASSERT_TRUE(doc.ReadAttribute(doc.CurrentPos(), L"txt", value));
        EXPECT_EQ(L"Übersicht & Größe", value);
        ASSERT_TRUE(doc.ReadElementText(doc.CurrentPos(), content));
        EXPECT_EQ(L"text with <entities> and cdata", content);
    }
    // A zero difference across 200 elements shows that names, values and text all fit the reserved
    // capacity.
    EXPECT_EQ(0, AllocationCount() - before);
    EXPECT_EQ(200, elements);
    EXPECT_EQ(800, attributes);

    // Reading a missing attribute fails and empties the buffer.
    EXPECT_FALSE(doc.ReadAttribute(doc.CurrentPos(), L"missing", value));
    EXPECT_EQ(L"", value);
    ASSERT_TRUE(doc.OutOfElem());
    // After leaving the level, r is current again. Its element children make its text unreadable,
    // and the buffer is emptied.
    EXPECT_FALSE(doc.ReadElementText(doc.CurrentPos(), content)) << "r has children";
    EXPECT_EQ(L"", content);
}

TEST(XmlDocAttributes, NeedAnElementCurrent)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r x='1'><c y='2'/></r>"));
    EXPECT_EQ(L"", doc.GetAttribute(1, L"x"));          // before any move
    EXPECT_EQ(L"", doc.GetAttributeName(0));
    ASSERT_TRUE(doc.NextNode());
    // Once r is current, positions 1 and 2 address r and c by document order.
    EXPECT_EQ(L"1", doc.GetAttribute(1, L"x"));
    EXPECT_EQ(L"2", doc.GetAttribute(2, L"y"));         // any position once an element is current
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());                        // c has no children: nothing current
    EXPECT_EQ(L"", doc.GetAttribute(2, L"y"));
    ASSERT_TRUE(doc.OutOfElem());
    // Leaving c's level makes c current again, so the reads work once more. GetAttributeName reads
    // c, the current element.
    EXPECT_EQ(L"2", doc.GetAttribute(2, L"y"));
    EXPECT_EQ(L"y", doc.GetAttributeName(0));
}

// ---- References ----------------------------------------------------------------------------

struct ReferenceCase {
    const wchar_t *text;
    const wchar_t *resolved;
};

// Where two entities differ only in case, such as eacute and Eacute, case picks between them;
// EACUTE and eAcute resolve to the capital form. Code points above U+FFFF come out as surrogate
// pairs, and lone ampersands are kept.
const ReferenceCase kReferenceCases[] = {
    {L"&amp;&lt;&#65;&#x42;", L"&<AB"},
    {L"&AMP;&Amp;&gt;&quot;&apos;", L"&&>\"'"},
    {L"&eacute;&Eacute;&EACUTE;&eAcute;", L"\x00e9\x00c9\x00c9\x00c9"},
    {L"&darr;&dArr;&DARR;", L"\x2193\x21d3\x21d3"},
    {L"&nbsp;&copy;&euro;&hearts;&thetasym;&frac12;", L"\x00a0\x00a9\x20ac\x2665\x03d1\x00bd"},
    {L"&#X41;&#x6a;&#x6A;&#0065;", L"AjjA"},
    {L"&#x1F600;&#128512;", L"\xd83d\xde00\xd83d\xde00"},
    {L"&#x10FFFF;", L"\xdbff\xdfff"},
    {L"&#65abc;", L"A"},                                // the number ends where its digits do
    // Left as written: no entity, no ';' within nine characters, non-ASCII names, no digits.
    {L"&T;", L"&T;"},
    {L"&abcdefghij;", L"&abcdefghij;"},
    {L"&thetasym", L"&thetasym"},
    {L"&amp", L"&amp"},
    {L"&;", L"&;"},
    {L"&\x00e9;", L"&\x00e9;"},
    {L"&#;&#x;&#-5;&#xG1;", L"&#;&#x;&#-5;&#xG1;"},
    {L"&#0;&#x0;", L"&#0;&#x0;"},
    // Surrogate code points and values beyond U+10FFFF are no characters.
    {L"&#xD800;&#xdfff;&#55296;", L"&#xD800;&#xdfff;&#55296;"},
    {L"&#x110000;&#1114112;&#x7FFFFFF;&#99999999;", L"&#x110000;&#1114112;&#x7FFFFFF;&#99999999;"},
    {L"a & b &&amp; c&", L"a & b && c&"},
    {L"&a&amp;", L"&a&"},
    {L"no references at all", L"no references at all"},
};

TEST(XmlUnescape, ResolvesCharacterAndEntityReferences)
{
    for (const ReferenceCase &c : kReferenceCases) {
        std::wstring text(c.text);
        EXPECT_EQ(std::wstring(c.resolved), XmlUnescapeText(text.data(), static_cast<int>(text.size())))
            << "text: " << c.text;
    }
    // The given length bounds the reference too.
    std::wstring cut = L"&amp;";
    // With the length cut to three, the ';' is out of reach, so the reference is left as written.
    EXPECT_EQ(L"&am", XmlUnescapeText(cut.data(), 3));
}

// ---- Element text --------------------------------------------------------------------------

struct TextCase {
    const wchar_t *element;
    const wchar_t *text;
};

// Text keeps whitespace as written and drops comments and processing instructions. CDATA content
// is copied without resolving references. The blank between two CDATA sections is dropped in the
// ab case. An element with a child element reads as empty even though it holds text.
const TextCase kTextCases[] = {
    {L"<t>plain &amp; simple</t>", L"plain & simple"},
    {L"<t>  keeps\n spaces  </t>", L"  keeps\n spaces  "},
    {L"<t>text<!-- gone --><![CDATA[<raw &amp;>]]></t>", L"text<raw &amp;>"},
    {L"<t><![CDATA[a]]> <![CDATA[b]]></t>", L"ab"},
    {L"<t> x <!--c--> y </t>", L" x  y "},
    {L"<t>a<?pi x?>b</t>", L"ab"},
    {L"<t>&#x1F600; &lt;3</t>", L"\xd83d\xde00 <3"},
    {L"<t><![CDATA[]]></t>", L""},
    {L"<t></t>", L""},
    {L"<t/>", L""},
    {L"<t>before<c/>after</t>", L""},
};

TEST(XmlDocText, ReadsLeafElementText)
{
    for (const TextCase &c : kTextCases) {
        XmlDoc doc;
        ASSERT_TRUE(doc.SetText(c.element)) << c.element;
        // Position 1 is t, the first element in each document.
        EXPECT_EQ(std::wstring(c.text), doc.GetElementText(1)) << c.element;
    }
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r>x</r>"));
    // Position 0 and a position past the only element both give empty text.
    EXPECT_EQ(L"", doc.GetElementText(0));
    EXPECT_EQ(L"", doc.GetElementText(2));
}

TEST(XmlDocText, UnendedElementHasNoText)
{
    XmlDoc doc;
    // SetText fails because t never ends, yet t keeps its position and name.
    EXPECT_FALSE(doc.SetText(L"<r><t>text</r>"));
    EXPECT_EQ(L"", doc.GetElementText(2));
    EXPECT_EQ(L"t", doc.GetTagName(2));
}

// ---- Writing and the result log ------------------------------------------------------------

TEST(XmlDocWrite, AddElementInsertsAfterTheCurrentElementOrAtTheEndOfTheLevel)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r><a/><c/></r>"));
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElement(L"a"));
    // The content is escaped for <, & and > while the double quote stays as is, and the new
    // element becomes current.
    ASSERT_TRUE(doc.AddElement(L"b", L"1 < 2 & 3 > 0 \"q\""));
    const std::wstring &text = doc.GetText();
    EXPECT_EQ(L"<r><a/><b>1 &lt; 2 &amp; 3 &gt; 0 \"q\"</b><c/></r>", text);
    EXPECT_EQ(L"b", doc.GetNodeName());
    EXPECT_EQ(L"1 < 2 & 3 > 0 \"q\"", doc.GetElementText(doc.CurrentPos()));
    ASSERT_TRUE(doc.NextNode());
    EXPECT_EQ(L"c", doc.GetNodeName());
    // Positions after the insert are shifted: c's start matches its place in the new text, and
    // both r and position 0 span the whole text.
    EXPECT_EQ(static_cast<int>(text.find(L"<c/>")), doc.GetElemPos(doc.CurrentPos())->start);
    EXPECT_EQ(static_cast<int>(text.size()), doc.GetElemPos(1)->length);
    EXPECT_EQ(static_cast<int>(text.size()), doc.GetElemPos(0)->length);

    // With nothing current the new element goes at the end of the level.
    ASSERT_TRUE(doc.OutOfElem());
    ASSERT_TRUE(doc.IntoElem());                // resumes at c
    EXPECT_EQ(L"c", doc.GetNodeName());
    XmlDoc level;
    ASSERT_TRUE(level.SetText(L"<r><a/></r>"));
    ASSERT_TRUE(level.NextNode());
    ASSERT_TRUE(level.IntoElem());
    // Nothing is current on r's level here, so z goes after a, just before r's end tag.
    ASSERT_TRUE(level.AddElement(L"z"));
    EXPECT_EQ(L"<r><a/><z/></r>", level.GetText());
    // Both r and position 0 grow to cover the new 15 characters.
    EXPECT_EQ(15, level.GetElemPos(1)->length);
    EXPECT_EQ(15, level.GetElemPos(0)->length);
    // z, the new position 3, reports level 1.
    EXPECT_EQ(1, level.GetElemPos(3)->Level());
    // a's next sibling is now z.
    EXPECT_EQ(3, level.GetElemPos(2)->nextSibling);
    EXPECT_EQ(3, level.GetElemPos(2)->prevSibling);   // the first child holds the last one
    // z is current and is the last element on its level.
    EXPECT_FALSE(level.NextNode());

    // The parent must have an end tag to insert before; names must be plain.
    XmlDoc empty;
    ASSERT_TRUE(empty.SetText(L"<r/>"));
    ASSERT_TRUE(empty.NextNode());
    ASSERT_TRUE(empty.IntoElem());
    EXPECT_FALSE(empty.AddElement(L"x"));
    ASSERT_TRUE(empty.OutOfElem());
    // Names containing a blank or '>', names starting with a digit, and empty or null names are
    // refused, and the text stays unchanged.
    EXPECT_FALSE(empty.AddElement(L"a b"));
    EXPECT_FALSE(empty.AddElement(L"a>"));
    EXPECT_FALSE(empty.AddElement(L"1a"));
    EXPECT_FALSE(empty.AddElement(L""));
    EXPECT_FALSE(empty.AddElement(nullptr));
    EXPECT_EQ(L"<r/>", empty.GetText());
}

TEST(XmlDocWrite, SetAttributeReplacesOrAppendsAndShiftsTheElementsAfterIt)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(L"<r><a x='1' bare=v flag/><b>t</b></r>"));
    ASSERT_TRUE(doc.NextNode());
    // Positions follow document order: 0 spans the whole text, 1 is r, then come a and b.
    const int a = 2, b = 3;
    // Existing values are rewritten in double quotes whatever quoting they had. The valueless flag
    // gains a value, and a new name is appended before '/>'.
    ASSERT_TRUE(doc.SetAttribute(a, L"x", L"22"));
    ASSERT_TRUE(doc.SetAttribute(a, L"bare", L"w"));
    ASSERT_TRUE(doc.SetAttribute(a, L"flag", L"on"));
    // Attribute values are escaped for all five of <, ", &, ' and >, unlike AddElement content,
    // which keeps the double quote.
    ASSERT_TRUE(doc.SetAttribute(a, L"y", L"<\"&'>"));
    EXPECT_EQ(L"<r><a x=\"22\" bare=\"w\" flag=\"on\" y=\"&lt;&quot;&amp;&apos;&gt;\"/><b>t</b></r>",
              doc.GetText());
    EXPECT_EQ(L"<\"&'>", doc.GetAttribute(a, L"y"));
    EXPECT_EQ(L"22", doc.GetAttribute(a, L"x"));
    EXPECT_EQ(L"b", doc.GetTagName(b));
    EXPECT_EQ(L"t", doc.GetElementText(b));
    EXPECT_EQ(static_cast<int>(doc.GetText().size()), doc.GetElemPos(0)->length);
    EXPECT_EQ(static_cast<int>(doc.GetText().size()), doc.GetElemPos(1)->length);
    // a is empty, so its whole length is its start tag, and it still ends with '/>' after the
    // edits.
    const XmlElemPos &aPos = *doc.GetElemPos(a);
    EXPECT_EQ(aPos.length, aPos.StartTagLength());
    EXPECT_EQ(L"/>", doc.GetText().substr(aPos.start + aPos.length - 2, 2));

    // Into an element with an end tag; a shorter value shifts back.
    ASSERT_TRUE(doc.SetAttribute(b, L"k", L"v"));
    // An empty value is written as y="" rather than dropped.
    ASSERT_TRUE(doc.SetAttribute(a, L"y", L""));
    EXPECT_EQ(L"<r><a x=\"22\" bare=\"w\" flag=\"on\" y=\"\"/><b k=\"v\">t</b></r>", doc.GetText());
    EXPECT_EQ(L"t", doc.GetElementText(b));
    EXPECT_EQ(L"v", doc.GetAttribute(b, L"k"));
    // Position 0 is no element and k= is no plain name, so both calls are refused.
    EXPECT_FALSE(doc.SetAttribute(0, L"k", L"v"));
    EXPECT_FALSE(doc.SetAttribute(b, L"k=", L"v"));
}

// One AppendResult call and the element it should add to the log.
struct ResultCase {
    int flags;
    const wchar_t *word;
    const wchar_t *text;
    int number1, number2;
    const wchar_t *appended;
};

// Text goes under tagname unless type, encoding or msg is flagged; type wins over encoding, and
// msg is escaped. number1 becomes offset, or n or count or length by flag, and number2 becomes
// offset2. A null text or a -1 number is left out, but count is written even at -1.
const ResultCase kResultCases[] = {
    {0, L"lone_end_tag", L"p", 40, -1, L"<lone_end_tag tagname=\"p\" offset=\"40\"/>"},
    {0, L"unended_start_tag", L"b", 3, 7, L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"},
    {kXmlResultType, L"unterminated_tag_syntax", L"comment", 5, -1,
     L"<unterminated_tag_syntax type=\"comment\" offset=\"5\"/>"},
    {0, L"root_has_sibling", nullptr, -1, -1, L"<root_has_sibling/>"},
    {0, L"first_tag_syntax", nullptr, 0, -1, L"<first_tag_syntax offset=\"0\"/>"},
    {kXmlResultEncoding, L"e", L"UTF-8", -1, -1, L"<e encoding=\"UTF-8\"/>"},
    {kXmlResultMsg | kXmlResultN, L"m", L"a\"<b", 2, 9, L"<m msg=\"a&quot;&lt;b\" n=\"2\" offset2=\"9\"/>"},
    {kXmlResultCount, L"c", nullptr, -1, -1, L"<c count=\"-1\"/>"},
    {kXmlResultLength, L"l", L"x", 12, -1, L"<l tagname=\"x\" length=\"12\"/>"},
    {kXmlResultType | kXmlResultEncoding, L"t", L"v", -1, -1, L"<t type=\"v\"/>"},
};

TEST(XmlDocResult, AppendResultWritesOneEmptyElementPerFinding)
{
    for (const ResultCase &c : kResultCases) {
        std::wstring log = L"<earlier/>";
        // The earlier finding must stay in front, untouched, and the new element is appended after
        // it.
        XmlDoc::AppendResult(c.flags, log, c.word, c.text, c.number1, c.number2);
        EXPECT_EQ(L"<earlier/>" + std::wstring(c.appended), log) << c.word;
    }
}

TEST(XmlDocResult, UpdateFlagRewritesTheFirstFindingOfThatName)
{
    std::wstring log;
    // With kXmlResultUpdate, the first element of that name is rewritten in place. When no such
    // element exists the finding is appended, as c is.
    XmlDoc::AppendResult(kXmlResultN, log, L"a", nullptr, 1);
    XmlDoc::AppendResult(0, log, L"b", L"t", 4);
    XmlDoc::AppendResult(kXmlResultN | kXmlResultUpdate, log, L"a", nullptr, 5);
    XmlDoc::AppendResult(kXmlResultUpdate, log, L"c", nullptr, 6);
    EXPECT_EQ(L"<a n=\"5\"/><b tagname=\"t\" offset=\"4\"/><c offset=\"6\"/>", log);

    // A log of 1000 characters or more takes no new finding. One of 999 still gets a whole
    // element, even though that carries it past 1000.
    std::wstring full(1000, L' ');
    XmlDoc::AppendResult(0, full, L"late", nullptr, 1);
    EXPECT_EQ(1000u, full.size());
    std::wstring edge(999, L' ');
    XmlDoc::AppendResult(0, edge, L"last", nullptr, 1);
    EXPECT_EQ(std::wstring(999, L' ') + L"<last offset=\"1\"/>", edge);
}

} // namespace
