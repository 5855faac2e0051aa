// Documents nested deeper than any file of ours are refused before TinyXML parses them, its
// recursion would run out of stack; markup that only looks like elements is not counted, and
// markup that TinyXML reads as elements, however hidden it looks, is.
#include "foundation/xml_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

const int kBound = 256;   // the deepest nesting a document may have

const char kDefaultDocument[] = "<?xml version='1.0' encoding='UTF-8'?><usergame></usergame>";
const char kUtf8Declaration[] = "<?xml version='1.0' encoding='UTF-8'?>\r\n";

std::string Repeated(const std::string &part, int times)
{
    std::string text;
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// `depth` elements, each inside the one before.
std::string Nested(int depth, const std::string &start = "<a>", const std::string &end = "</a>")
{
    return Repeated(start, depth) + Repeated(end, depth);
}

std::wstring Widened(const std::string &ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// Levels down from the root through the first child element at each level.
int FirstChildDepth(XmlDocW &doc)
{
    XmlElementW root;
    if (!doc.GetRoot(root))
        return 0;
    int depth = 1;
    for (TiXmlElement *e = root.element->FirstChildElement(); e; e = e->FirstChildElement())
        ++depth;
    return depth;
}

// Every level carries markup that is no element: tags in a comment, a CDATA section, a
// processing instruction (which TinyXML ends at its first '>') and quoted values with '>' and
// "/>", and after each end tag an empty sibling.
const char kTrickyStart[] = "<a v='>' w=\"/>\" x=\"</a>\"><!-- <b></a> --><![CDATA[<b></a>]]>"
                            "<?pi <b?>";
const char kTrickyEnd[] = "</a><c z='/>'/>";

}   // namespace

TEST(XmlNesting, DocumentsDeeperThanTheBoundAreRefusedWhereverTinyXmlWouldNest)
{
    struct Case {
        const char *what;
        std::string bytes;
        int depth;   // the nesting of the parsed document; 0 when it must be refused
    } cases[] = {
        {"at the bound", Nested(kBound), kBound},
        {"one level above", Nested(kBound + 1), 0},
        {"100000 levels", Nested(100000), 0},
        {"markup that is no element, at the bound", Nested(kBound, kTrickyStart, kTrickyEnd),
         kBound},
        {"markup that is no element, one level above", Nested(kBound + 1, kTrickyStart, kTrickyEnd),
         0},
        // TinyXML ends "<!..." at its first '>', whatever quotes come before it.
        {"elements after a quote in a DOCTYPE", "<!DOCTYPE a \"" + Nested(100000), 0},
        // Only version, encoding and standalone have quoted values in a declaration.
        {"elements after a quote in a declaration", "<?xml note=\"" + Nested(100000), 0},
        // A lead byte takes its whole UTF-8 sequence, here the "</" of each end tag.
        {"end tags inside broken UTF-8", kUtf8Declaration + Repeated("<a>\xE0</a>", 100000), 0},
        {"the same after a byte-order mark", "\xEF\xBB\xBF" + Repeated("<a>\xE0</a>", 100000), 0},
        {"the same in a document declared GBK",
         "<?xml version='1.0' encoding='GBK'?>" + Repeated("<a>\xE0</a>", 100000), 1},
        {"the same without a declaration", Repeated("<a>\xE0</a>", 100000), 1},
        // A reference runs to the next ';' when digits right before it follow its '#'.
        {"end tags inside a character reference", Repeated("<a>&#</a>#1;", 100000), 0},
        {"an encoding name written with references",
         "<?xml version='1.0' encoding='&#85;TF-8'?><a/>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::wstring path = folder / L"usergame.xml";
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        XmlDocW doc;
        ASSERT_EQ(c.depth > 0, doc.LoadFile(path.c_str()));
        EXPECT_EQ(c.depth, FirstChildDepth(doc));
        if (c.depth > 0)
            continue;
        EXPECT_EQ(XmlLoad::kMalformed, doc.LastLoad());
        // The reset of a file that does not parse: kept aside, and the default in its place.
        XmlDocW reset;
        ASSERT_TRUE(reset.LoadOrReset(path.c_str(), Widened(kDefaultDocument).c_str()));
        std::string kept;
        ASSERT_TRUE(ReadWholeFile(path + L".bak", &kept));
        EXPECT_TRUE(kept == c.bytes);
        XmlDocW reloaded;
        ASSERT_TRUE(reloaded.LoadFile(path.c_str()));
        EXPECT_EQ(1, FirstChildDepth(reloaded));
    }
}

TEST(XmlNesting, ParsedTextIsHeldToTheSameBound)
{
    struct Case {
        int depth;
        bool parsed;
    } cases[] = {{kBound, true}, {kBound + 1, false}, {100000, false}};
    for (const Case &c : cases) {
        XmlDocW doc;
        EXPECT_EQ(c.parsed, doc.Parse(Widened(kUtf8Declaration + Nested(c.depth)).c_str()))
            << c.depth;
        EXPECT_EQ(c.parsed ? c.depth : 0, FirstChildDepth(doc)) << c.depth;
    }
}

TEST(XmlNesting, ShallowDocumentsWithTrickyMarkupKeepTheirData)
{
    const std::string text = std::string(kUtf8Declaration) +
                             "<!DOCTYPE games SYSTEM 'games.dtd'>\r\n"
                             "<?catalogue order='rank'?>\r\n"
                             "<games>\r\n"
                             "  <!-- <game id='0'> </games> -->\r\n"
                             "  <game id='1' name='a > b' note=\"x/>y\" path='C:\\g\\</game>'/>\r\n"
                             "  <game id='2'><![CDATA[</game></games><game>]]></game>\r\n"
                             "  <game id='3' name='&lt;x&gt; &#x41;&#66; \xE6\xB8\xB8'/>\r\n"
                             "</games>\r\n";
    TempDir folder;
    const std::wstring path = folder / L"kwgameinfo.xml";
    ASSERT_TRUE(WriteWholeFile(path, text));
    XmlDocW doc;
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    XmlElementW root;
    ASSERT_TRUE(doc.GetRoot(root));
    EXPECT_EQ(L"games", root.GetElementName());
    XmlChildListW games(root);
    ASSERT_EQ(3, games.ChildElementCount());
    XmlElementW game;
    ASSERT_TRUE(games.ChildElementAt(0, game));
    EXPECT_EQ(L"a > b", game.GetAttribute(L"name"));
    EXPECT_EQ(L"x/>y", game.GetAttribute(L"note"));
    EXPECT_EQ(L"C:\\g\\</game>", game.GetAttribute(L"path"));
    ASSERT_TRUE(games.ChildElementAt(1, game));
    EXPECT_EQ(2, game.GetIntAttribute(L"id", 0));
    ASSERT_NE(nullptr, game.element->FirstChild());
    EXPECT_STREQ("</game></games><game>", game.element->FirstChild()->Value());
    ASSERT_TRUE(games.ChildElementAt(2, game));
    EXPECT_EQ(L"<x> AB \x6E38", game.GetAttribute(L"name"));
}
