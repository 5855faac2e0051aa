// XmlDoc parsing: well-formedness, the result log, the element position records, recovery
// from unended and lone end tags, the paged position table and the packed-field limits.
#include "tests/xmldoc/allocation_count.h"
#include "xmldoc/xml_doc.h"
#include "xmldoc/xml_pos_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct ParseCase {
    const wchar_t *text;
    bool wellFormed;
    const wchar_t *log;
};

const ParseCase kParseCases[] = {
    {L"", false, L""},
    {L"<a/>", true, L""},
    {L"text before <a/> text after", true, L""},
    {L"<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<!-- c --><a><b/>t<![CDATA[<x>]]></a>\n", true, L""},
    {L"just text", false, L"<no_root_element/>"},
    {L"<a/><b/>", false, L"<root_has_sibling/>"},
    {L"<a><b></a>", false, L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"},
    {L"<a></b></a>", false, L"<lone_end_tag tagname=\"b\" offset=\"3\"/>"},
    {L"<a>", false, L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"3\"/>"},
    {L"<a><b><c></a>", false,
     L"<unended_start_tag tagname=\"c\" offset=\"6\" offset2=\"10\"/>"
     L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"10\"/>"},
    {L"<a><1></a>", false, L"<first_tag_syntax offset=\"3\"/>"},
    {L"<a>x</a", false,
     L"<unterminated_tag_syntax type=\"end_tag\" offset=\"4\"/>"
     L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"7\"/>"},
    {L"<a><!DOCTYPE x [<!Q>]></a>", false, L"<doctype_tag_syntax offset=\"3\"/>"},
    {L"</x><a/>", false, L"<lone_end_tag tagname=\"x\" offset=\"0\"/>"},
    {L"<a>\"&amp;</A></a>", false, L"<lone_end_tag tagname=\"A\" offset=\"9\"/>"},
    {L"<a x=\"1\" x=\"2\"/>", true, L""},
    {L"<a></a >", true, L""},
};

TEST(XmlDocParse, ReportsWellFormednessAndFindings)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "text: " << c.text);
        XmlDoc doc;
        EXPECT_EQ(c.wellFormed, doc.SetText(c.text));
        EXPECT_EQ(c.wellFormed, doc.IsWellFormed());
        EXPECT_EQ(std::wstring(c.log), doc.GetResult());
        const XmlElemPos *document = doc.GetElemPos(0);
        ASSERT_NE(nullptr, document);
        EXPECT_EQ(!c.wellFormed, (document->levelFlags & kXmlPosNotWellFormed) != 0);
    }
}

TEST(XmlDocParse, EmptyAndNullTextGiveNoRoot)
{
    XmlDoc doc;
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_FALSE(doc.NextNode());
    EXPECT_FALSE(doc.SetText(nullptr));
    EXPECT_EQ(L"", doc.GetResult());
    EXPECT_EQ(1, doc.GetPosCount());
    EXPECT_TRUE(doc.SetText(L"<a/>"));
    EXPECT_FALSE(doc.SetText(std::wstring()));
    EXPECT_EQ(L"", doc.GetResult());
}

// Records of a well-formed document: offsets, lengths, levels, links and flags.
TEST(XmlDocParse, FillsElementRecords)
{
    //                   0         1         2         3
    //                   0123456789012345678901234567890123456
    const wchar_t *text = L" <r x='1'><a/><b>t</b><c><d/></c></r>";
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(text));
    ASSERT_EQ(6, doc.GetPosCount());
    const XmlElemPos &document = *doc.GetElemPos(0);
    const XmlElemPos &r = *doc.GetElemPos(1), &a = *doc.GetElemPos(2), &b = *doc.GetElemPos(3);
    const XmlElemPos &c = *doc.GetElemPos(4), &d = *doc.GetElemPos(5);

    EXPECT_EQ(37, document.length);
    EXPECT_EQ(1, document.firstChild);

    EXPECT_EQ(1, r.start);
    EXPECT_EQ(36, r.length);
    EXPECT_EQ(9, r.StartTagLength());
    EXPECT_EQ(4, r.EndTagLength());
    EXPECT_EQ(0, r.Level());
    EXPECT_EQ(2, r.firstChild);
    EXPECT_EQ(0, r.parent);
    EXPECT_EQ(1, r.prevSibling);    // the only top-level element is its own last sibling

    EXPECT_EQ(10, a.start);
    EXPECT_EQ(4, a.length);
    EXPECT_EQ(4, a.StartTagLength());
    EXPECT_EQ(0, a.EndTagLength());
    EXPECT_EQ(1, a.Level());
    EXPECT_NE(0u, a.levelFlags & kXmlPosFirstChild);
    EXPECT_EQ(4, a.prevSibling);    // first child holds the last child
    EXPECT_EQ(3, a.nextSibling);

    EXPECT_EQ(14, b.start);
    EXPECT_EQ(8, b.length);
    EXPECT_EQ(0u, b.levelFlags & kXmlPosFirstChild);
    EXPECT_EQ(2, b.prevSibling);
    EXPECT_EQ(4, b.nextSibling);
    EXPECT_EQ(1, b.parent);

    EXPECT_EQ(22, c.start);
    EXPECT_EQ(11, c.length);
    EXPECT_EQ(0, c.nextSibling);
    EXPECT_EQ(5, c.firstChild);
    EXPECT_EQ(2, d.Level());
    EXPECT_EQ(4, d.parent);

    for (int i = 1; i < doc.GetPosCount(); ++i)
        EXPECT_EQ(0u, doc.GetElemPos(i)->levelFlags & (kXmlPosNoEndTag | kXmlPosFault)) << i;
    EXPECT_EQ(nullptr, doc.GetElemPos(6));
    EXPECT_EQ(nullptr, doc.GetElemPos(-1));
}

// The children of the current level, in order, by tag name.
std::vector<std::wstring> ChildNames(XmlDoc &doc)
{
    std::vector<std::wstring> names;
    while (doc.NextNode())
        names.push_back(doc.GetNodeName());
    return names;
}

// Checks the sibling chain of `parent` against its children walked forwards.
void ExpectConsistentChildren(const XmlDoc &doc, int parent)
{
    const XmlElemPos &parentPos = *doc.GetElemPos(parent);
    int previous = 0, last = 0;
    for (int child = parentPos.firstChild; child != 0; child = doc.GetElemPos(child)->nextSibling) {
        const XmlElemPos &pos = *doc.GetElemPos(child);
        EXPECT_EQ(parent, pos.parent) << "child " << child;
        EXPECT_EQ(previous == 0, (pos.levelFlags & kXmlPosFirstChild) != 0) << "child " << child;
        if (previous != 0) {
            EXPECT_EQ(previous, pos.prevSibling) << "child " << child;
        }
        previous = last = child;
    }
    if (parentPos.firstChild != 0) {
        EXPECT_EQ(last, doc.GetElemPos(parentPos.firstChild)->prevSibling);
    }
}

TEST(XmlDocParse, UnendedElementKeepsItsStartTagAndHandsOverItsChildren)
{
    // b never ends: it keeps only its start tag and c, d follow it as siblings inside a.
    const wchar_t *text = L"<a><b><c/><d></d></a>";
    XmlDoc doc;
    EXPECT_FALSE(doc.SetText(text));
    EXPECT_EQ(L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"18\"/>", doc.GetResult());

    ASSERT_TRUE(doc.NextNode());
    int a = doc.CurrentPos();
    EXPECT_EQ(21, doc.GetElemPos(a)->length);
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"c", L"d"}), ChildNames(doc));
    ExpectConsistentChildren(doc, a);

    const XmlElemPos &b = *doc.GetElemPos(2);
    EXPECT_EQ(3, b.length);
    EXPECT_EQ(3, b.StartTagLength());
    EXPECT_EQ(0, b.EndTagLength());
    EXPECT_EQ(0, b.firstChild);
    EXPECT_NE(0u, b.levelFlags & kXmlPosNoEndTag);
}

TEST(XmlDocParse, NestedUnendedElementsBecomeOneRunOfSiblings)
{
    const wchar_t *text = L"<r><a><x/><b><y/><c><z/></r>";
    XmlDoc doc;
    EXPECT_FALSE(doc.SetText(text));
    ASSERT_TRUE(doc.NextNode());
    int r = doc.CurrentPos();
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"x", L"b", L"y", L"c", L"z"}), ChildNames(doc));
    ExpectConsistentChildren(doc, r);
    EXPECT_EQ(L"<unended_start_tag tagname=\"c\" offset=\"17\" offset2=\"25\"/>"
              L"<unended_start_tag tagname=\"b\" offset=\"10\" offset2=\"25\"/>"
              L"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"25\"/>",
              doc.GetResult());
    EXPECT_EQ(28, doc.GetElemPos(r)->length);
}

TEST(XmlDocParse, UnendedElementsAtTheEndOfTextJoinTheTopLevel)
{
    XmlDoc doc;
    EXPECT_FALSE(doc.SetText(L"<a><b><c/>"));
    EXPECT_EQ(L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"10\"/>"
              L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"10\"/>"
              L"<root_has_sibling/>",
              doc.GetResult());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), ChildNames(doc));
    ExpectConsistentChildren(doc, 0);
}

TEST(XmlDocParse, FaultBitMarksTheInnermostOpenElementAndMovesOutWithUnendedOnes)
{
    XmlDoc lone;
    EXPECT_FALSE(lone.SetText(L"<a></b></a>"));
    EXPECT_NE(0u, lone.GetElemPos(1)->levelFlags & kXmlPosFault);

    XmlDoc malformed;
    EXPECT_FALSE(malformed.SetText(L"<r><a/><b><!x></b></r>"));
    EXPECT_EQ(0u, malformed.GetElemPos(2)->levelFlags & kXmlPosFault);
    EXPECT_NE(0u, malformed.GetElemPos(3)->levelFlags & kXmlPosFault);
    EXPECT_EQ(0u, malformed.GetElemPos(1)->levelFlags & kXmlPosFault);

    // The fault inside a passes to r when a turns out unended.
    XmlDoc moved;
    EXPECT_FALSE(moved.SetText(L"<r><a></x></r>"));
    EXPECT_EQ(0u, moved.GetElemPos(2)->levelFlags & kXmlPosFault);
    EXPECT_NE(0u, moved.GetElemPos(1)->levelFlags & kXmlPosFault);
}

// Only lone end tags and malformed markup mark the element they lie in; a document type
// declaration with a syntax finding makes the document not well formed, and nothing more.
TEST(XmlDocParse, DocTypeSyntaxFindingLeavesTheElementsUnmarked)
{
    XmlDoc doc;
    EXPECT_FALSE(doc.SetText(L"<a><b><!DOCTYPE x [<!Q>]></b></a>"));
    EXPECT_EQ(L"<doctype_tag_syntax offset=\"6\"/>", doc.GetResult());
    EXPECT_NE(0u, doc.GetElemPos(0)->levelFlags & kXmlPosNotWellFormed);
    EXPECT_EQ(0u, doc.GetElemPos(1)->levelFlags & kXmlPosFault);
    EXPECT_EQ(0u, doc.GetElemPos(2)->levelFlags & kXmlPosFault);
}

// Once the log is full, faults still count but cost no finding text: a parse allocates
// nothing more for a thousand further malformed tags, lone end tags or unended elements.
TEST(XmlDocParse, FaultsAfterTheLogIsFullBuildNoFindings)
{
    struct Case {
        const char *what;
        const wchar_t *fault;
        bool marksElement;      // sets the fault bit of the element it lies in
    } cases[] = {
        {"malformed tags", L"<1>", true},
        {"lone end tags", L"</lone-end-tag-with-a-long-name>", true},
        {"unended elements", L"<open-element-with-a-long-name>", false},
        {"document type declarations", L"<!DOCTYPE x [<!Q>]>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long long allocations[2] = {};
        for (int n = 0; n < 2; ++n) {
            std::wstring text = L"<a>";
            for (int i = 0; i < 1000 * (n + 1); ++i)
                text += c.fault;
            text += L"</a>";
            XmlDoc doc;
            const long long before = AllocationCount();
            EXPECT_FALSE(doc.SetText(std::move(text)));
            allocations[n] = AllocationCount() - before;
            EXPECT_EQ(c.marksElement, (doc.GetElemPos(1)->levelFlags & kXmlPosFault) != 0);
            EXPECT_GT(doc.GetResult().size(), 999u);
        }
        // The second text is twice as long; the table and the stack of open elements grow by
        // halves and doublings, a handful of allocations, never one per fault.
        EXPECT_LT(allocations[1] - allocations[0], 40) << allocations[0] << " then " << allocations[1];
    }
}

TEST(XmlDocParse, ResultLogStopsGrowingPast999Characters)
{
    std::wstring text = L"<a>";
    for (int i = 0; i < 200; ++i)
        text += L"</b>";
    text += L"</a>";
    XmlDoc doc;
    EXPECT_FALSE(doc.SetText(text));
    const std::wstring &log = doc.GetResult();
    ASSERT_GT(log.size(), 999u);
    size_t lastFinding = log.rfind(L"<lone_end_tag ");
    EXPECT_LE(lastFinding, 999u);   // the last finding went in while the log was short enough
    EXPECT_EQ(0u, log.find(L"<lone_end_tag tagname=\"b\" offset=\"3\"/>"
                           L"<lone_end_tag tagname=\"b\" offset=\"7\"/>"));

    // SetText starts a fresh log; ParseAll alone adds to it.
    EXPECT_TRUE(doc.SetText(L"<a/>"));
    EXPECT_EQ(L"", doc.GetResult());
}

// A token can report two findings (a '<' that starts no markup and runs into the end of the
// text); each one obeys the limit on its own.
TEST(XmlDocParse, ResultLogLimitHoldsForEachFindingOfAToken)
{
    int full = 0;
    for (int count = 20; count < 60; ++count) {
        std::wstring text;
        for (int i = 0; i < count; ++i)
            text += L"<1>";
        text += L"<";
        XmlDoc doc;
        EXPECT_FALSE(doc.SetText(text));
        const std::wstring &log = doc.GetResult();
        if (log.size() <= 999u)
            continue;
        ++full;
        EXPECT_LE(log.rfind(L'<'), 999u) << count << " malformed tags";
    }
    EXPECT_GT(full, 10);
}

// 70,000 elements need two pages of position records; both sides of the page border resolve.
TEST(XmlDocParse, SpreadsManyElementsOverPages)
{
    const int count = 70000;
    std::wstring text = L"<list>";
    for (int i = 1; i < count; ++i)
        text += L"<e i=\"" + std::to_wstring(i) + L"\"/>";
    text += L"</list>";
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(text));
    ASSERT_EQ(count + 1, doc.GetPosCount());

    const XmlElemPos *lastOfFirstPage = doc.GetElemPos(65535);
    const XmlElemPos *firstOfSecondPage = doc.GetElemPos(65536);
    ASSERT_NE(nullptr, lastOfFirstPage);
    ASSERT_NE(nullptr, firstOfSecondPage);
    EXPECT_NE(lastOfFirstPage + 1, firstOfSecondPage);
    EXPECT_EQ(65536, lastOfFirstPage->nextSibling);
    EXPECT_EQ(65535, firstOfSecondPage->prevSibling);

    // Element k (position k + 1) carries i="k"; check every one by walking the level.
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());
    int walked = 0, wrong = 0;
    while (doc.NextNode()) {
        ++walked;
        if (doc.CurrentPos() != walked + 1 ||
            doc.GetAttribute(doc.CurrentPos(), L"i") != std::to_wstring(walked))
            ++wrong;
    }
    EXPECT_EQ(count - 1, walked);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(std::to_wstring(65534), doc.GetAttribute(65535, L"i"));
    EXPECT_EQ(std::to_wstring(65535), doc.GetAttribute(65536, L"i"));
    EXPECT_EQ(L"e", doc.GetTagName(65536));
    const XmlElemPos &last = *doc.GetElemPos(count);
    EXPECT_EQ(static_cast<int>(text.size()) - 7, last.start + last.length);     // before </list>
}

TEST(XmlPosTree, GrowsByAtMostOnePageAndKeepsRecords)
{
    XmlPosTree tree;
    ASSERT_TRUE(tree.Grow(8));
    EXPECT_EQ(8, tree.Capacity());
    for (int i = 0; i < 8; ++i)
        tree[i].start = 1000 + i;
    ASSERT_TRUE(tree.Grow(12));
    EXPECT_EQ(12, tree.Capacity());

    // From page 0 straight to page 3: the step stops at the end of page 1.
    ASSERT_TRUE(tree.Grow(200000));
    EXPECT_EQ(2 * 65536, tree.Capacity());
    tree[65535].start = 7;
    tree[131071].start = 9;
    ASSERT_TRUE(tree.Grow(200000));
    EXPECT_EQ(3 * 65536, tree.Capacity());
    ASSERT_TRUE(tree.Reserve(200000));
    EXPECT_EQ(200000, tree.Capacity());
    ASSERT_TRUE(tree.Grow(150));    // never shrinks
    EXPECT_EQ(200000, tree.Capacity());

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(1000 + i, tree[i].start);
    EXPECT_EQ(7, tree[65535].start);
    EXPECT_EQ(9, tree[131071].start);
    EXPECT_EQ(&tree[65536 * 2 + 1], &tree[65536 * 2] + 1);
    EXPECT_NE(&tree[65536], &tree[65535] + 1);

    tree.Clear();
    EXPECT_EQ(0, tree.Capacity());
    ASSERT_TRUE(tree.Grow(70000));      // an empty table also steps one page at a time
    EXPECT_EQ(70000, tree.Capacity());
}

// The start-tag and end-tag lengths share one 32-bit word (22 and 10 bits). A tag too long
// for its field is a fault, never a wrapped length.
TEST(XmlDocParse, OverlongEndTagIsAFaultNotATruncatedLength)
{
    std::wstring longest = L"<a></a" + std::wstring(kXmlMaxEndTagLength - 4, L' ') + L">";
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(longest));
    EXPECT_EQ(kXmlMaxEndTagLength, doc.GetElemPos(1)->EndTagLength());
    EXPECT_EQ(3, doc.GetElemPos(1)->StartTagLength());

    std::wstring overlong = L"<a></a" + std::wstring(kXmlMaxEndTagLength - 3, L' ') + L">";
    EXPECT_FALSE(doc.SetText(overlong));
    EXPECT_EQ(L"<overlong_tag type=\"end_tag\" offset=\"3\"/>"
              L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"" +
                  std::to_wstring(overlong.size()) + L"\"/>",
              doc.GetResult());
    const XmlElemPos &a = *doc.GetElemPos(1);
    EXPECT_EQ(3, a.length);
    EXPECT_EQ(0, a.EndTagLength());
    EXPECT_NE(0u, a.levelFlags & kXmlPosNoEndTag);
}

TEST(XmlDocParse, OverlongStartTagIsAFaultNotATruncatedLength)
{
    // <r><a v="...">x</a></r> with the start tag of a exactly at the limit, then one longer.
    auto build = [](int startTagLength) {
        std::wstring text = L"<r><a v=\"";
        text += std::wstring(startTagLength - 8, L'x');
        text += L"\">x</a></r>";
        return text;
    };
    XmlDoc doc;
    std::wstring longest = build(kXmlMaxStartTagLength);
    ASSERT_TRUE(doc.SetText(longest));
    EXPECT_EQ(kXmlMaxStartTagLength, doc.GetElemPos(2)->StartTagLength());
    EXPECT_EQ(L"x", doc.GetElementText(2));

    std::wstring overlong = build(kXmlMaxStartTagLength + 1);
    EXPECT_FALSE(doc.SetText(overlong));
    int endTag = static_cast<int>(overlong.size()) - 8;
    EXPECT_EQ(L"<overlong_tag type=\"start_tag\" offset=\"3\"/>"
              L"<lone_end_tag tagname=\"a\" offset=\"" + std::to_wstring(endTag) + L"\"/>",
              doc.GetResult());
    EXPECT_EQ(2, doc.GetPosCount());    // only r has a record
    EXPECT_EQ(static_cast<int>(overlong.size()), doc.GetElemPos(1)->length);
}

TEST(XmlDocParse, DeepNestingKeepsTheLevelInsideItsField)
{
    const int depth = kXmlMaxLevel + 10;
    std::wstring text;
    for (int i = 0; i < depth; ++i)
        text += L"<a>";
    for (int i = 0; i < depth; ++i)
        text += L"</a>";
    XmlDoc doc;
    ASSERT_TRUE(doc.SetText(text));
    const XmlElemPos &innermost = *doc.GetElemPos(depth);
    EXPECT_EQ(kXmlMaxLevel, innermost.Level());
    EXPECT_EQ(kXmlPosFirstChild, innermost.levelFlags & ~kXmlLevelMask);     // no level spill
    EXPECT_EQ(7, innermost.length);
}

// Unended elements nested very deeply are flattened in one pass, not one pass per element.
TEST(XmlDocParse, ManyNestedUnendedElementsCloseQuickly)
{
    const int depth = 200000;
    std::wstring text = L"<r>";
    for (int i = 0; i < depth; ++i)
        text += L"<a>";
    text += L"</r>";
    XmlDoc doc;
    DWORD started = GetTickCount();
    EXPECT_FALSE(doc.SetText(text));
    EXPECT_LT(GetTickCount() - started, 5000u);
    ASSERT_TRUE(doc.NextNode());
    ASSERT_TRUE(doc.IntoElem());
    int children = 0;
    while (doc.NextNode())
        ++children;
    EXPECT_EQ(depth, children);
    ExpectConsistentChildren(doc, 1);
}

} // namespace
