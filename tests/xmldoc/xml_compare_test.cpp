// XmlDoc against an independent parser: the same documents parsed by TinyXML must give the
// same element tree (names, attributes in order, leaf text).
#include "xmldoc/xml_doc.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Converts in two calls to the converter: the first, with no output buffer, returns the UTF-8 byte
// count, and the second writes that many bytes. An empty input returns early instead of asking the
// converter about zero characters.
std::string ToUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    // The input length is given explicitly, so no terminator is converted and `out` holds exactly
    // `size` bytes.
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

// Mirror of ToUtf8: it sizes the wide string first, then fills it, so names and values from
// TinyXML can be compared with XmlDoc's wide strings.
std::wstring FromUtf8(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// Text of a TinyXML element without element children: its text and CDATA nodes in order.
std::wstring LeafText(const TiXmlElement *element)
{
    std::string text;
    // Only text nodes are joined; comments and processing instructions are skipped. TinyXML reads
    // CDATA as a text node, so the fixed `<g><?pi ignored?>text<!-- comment -->more</g>` is
    // expected to give "textmore".
    for (const TiXmlNode *node = element->FirstChild(); node; node = node->NextSibling()) {
        if (node->ToText())
            text += node->ValueStr();
    }
    return FromUtf8(text);
}

// Compares the element at XmlDoc's current position, and everything below it, with `element`.
void ExpectSameElement(XmlDoc &doc, const TiXmlElement *element, const std::wstring &path)
{
    const std::wstring name = doc.GetNodeName();
    // `where` builds a trace path such as "/Window/VerticalLayout/Label" so a failure names the
    // element.
    const std::wstring where = path + L"/" + name;
    SCOPED_TRACE(testing::Message() << "element " << where);
    // On a name mismatch the ASSERT returns from this call, so nothing below compares children
    // that no longer line up.
    ASSERT_EQ(FromUtf8(element->ValueStr()), name);

    // The position is taken before IntoElem moves the current position. GetAttribute and
    // GetElementText are handed it explicitly.
    const int position = doc.CurrentPos();
    int index = 0;
    // Attributes are matched by index, so XmlDoc must list them in the same document order TinyXML
    // keeps.
    for (const TiXmlAttribute *attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next(), ++index) {
        std::wstring attributeName = doc.GetAttributeName(index);
        EXPECT_EQ(FromUtf8(attribute->NameTStr()), attributeName);
        EXPECT_EQ(FromUtf8(attribute->ValueStr()), doc.GetAttribute(position, attributeName.c_str()))
            << "attribute " << attributeName;
    }
    // The index one past the last attribute must give an empty name. For the Label with four
    // attributes, index 4 must be empty, which shows XmlDoc reports no extra ones.
    EXPECT_EQ(L"", doc.GetAttributeName(index));

    // Only element children make an element a non-leaf. For mixed content such as `<p>Two
    // <b>bold</b> tail</p>`, XmlDoc's element text is expected to be empty.
    const bool leaf = element->FirstChildElement() == nullptr;
    if (leaf) {
        EXPECT_EQ(LeafText(element), doc.GetElementText(position));
    } else {
        EXPECT_EQ(L"", doc.GetElementText(position));
    }

    // Inside the element, each child is reached by NextNode before the recursive call. Each
    // recursive call ends with OutOfElem, so the current position is back at this level for the
    // next NextNode.
    ASSERT_TRUE(doc.IntoElem());
    for (const TiXmlElement *child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        ASSERT_TRUE(doc.NextNode()) << "missing child " << child->Value();
        ExpectSameElement(doc, child, where);
    }
    // After TinyXML's last child, XmlDoc must have no further element at this level.
    EXPECT_FALSE(doc.NextNode()) << "extra child " << doc.GetNodeName();
    ASSERT_TRUE(doc.OutOfElem());
}

void ExpectSameTree(const std::wstring &text)
{
    SCOPED_TRACE(testing::Message() << "document: " << text.substr(0, 400));
    // TinyXML condenses whitespace in text by default, and the setting is global. It is turned off
    // so that text such as "  padded text  " is compared verbatim.
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument tiny;
    tiny.Parse(ToUtf8(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(tiny.Error()) << tiny.ErrorDesc() << " at row " << tiny.ErrorRow() << " col "
                               << tiny.ErrorCol();
    ASSERT_NE(nullptr, tiny.RootElement());

    XmlDoc doc;
    // SetText reports well-formedness; the result log must also stay empty for these documents.
    ASSERT_TRUE(doc.SetText(text)) << doc.GetResult();
    EXPECT_EQ(L"", doc.GetResult());
    // The first NextNode at document level reaches the root. The declaration and comments are not
    // elements, so the later NextNode must find no second root.
    ASSERT_TRUE(doc.NextNode());
    ExpectSameElement(doc, tiny.RootElement(), L"");
    EXPECT_FALSE(doc.NextNode());
}

// The fixed documents mix entity and character references, single and double quotes, CDATA, a
// supplementary character reference that becomes a surrogate pair in UTF-16, a non-ASCII element
// and attribute name, and mixed content.
const wchar_t *const kDocuments[] = {
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    L"<Window size=\"460,320\" caption=\"0,0,0,36\" roundcorner=\"4,4\">\n"
    L"  <!-- title bar -->\n"
    L"  <VerticalLayout bkcolor=\"#FFFFFFFF\" inset='1,1,1,1'>\n"
    L"    <Label name=\"title\" text=\"Uninstall &amp; clean up\" font=\"1\" textcolor=\"#FF333333\"/>\n"
    L"    <Button name=\"ok\" text='OK' tooltip=\"&lt;Enter&gt; to confirm\" width=\"80\" />\n"
    L"    <RichText name=\"intro\">Thanks for using <![CDATA[<Velmora>]]> &#x2014; bye</RichText>\n"
    L"    <Option group=\"why\" text=\"Too &quot;slow&quot;\" selected=\"true\"></Option>\n"
    L"  </VerticalLayout>\n"
    L"</Window>\n",

    L"<r>\n\t<a x='&apos;single&apos;' y=\"&#65;&#x42;&#67;\">  padded text  </a>\n"
    L"\t<b><c><d><e>deep</e></d></c></b>\n"
    L"\t<f>\x4e2d\x6587 &#x1F600; &#233;</f><\x540d\x524d \x5c5e\x6027=\"\x503c\"/>\n"
    L"\t<g><?pi ignored?>text<!-- comment -->more</g>\n</r>",

    L"<text><p font=\"2\">One</p><p>Two <b>bold</b> tail</p><br/><p/></text>",
};

TEST(XmlDocCompare, SameTreesAsTinyXmlForFixedDocuments)
{
    for (const wchar_t *text : kDocuments)
        ExpectSameTree(text);
}

// Random well-formed documents: names, attribute values and text with references, CDATA,
// comments, processing instructions, non-ASCII and supplementary characters, mixed content.
class DocumentGenerator {
public:
    // A fixed seed makes the generator produce the same sequence of documents on every run.
    explicit DocumentGenerator(unsigned seed) : random_(seed) {}

    std::wstring Document()
    {
        std::wstring text;
        if (Chance(2))
            text += L"<?xml version=\"1.0\"?>\n";
        if (Chance(3))
            text += L"<!-- leading comment -->";
        Element(text, 0);
        if (Chance(3))
            text += L"\n<!-- trailing -->\n";
        return text;
    }

private:
    // Below(n) is uniform over 0 to n-1, so n must be at least 1. Chance(3) is true about one time
    // in three.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Chance(int oneIn) { return Below(oneIn) == 0; }

    std::wstring Name()
    {
        static const wchar_t first[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const wchar_t rest[] = L"abcdefghijklmnopqrstuvwxyz0123456789_.-";
        // One name in fifteen is the fixed non-ASCII name. The others are 1 to 8 characters and
        // never start with a digit, dot or hyphen.
        if (Chance(15))
            return L"\x540d\x524d";
        std::wstring name(1, first[Below(static_cast<int>(wcslen(first)))]);
        for (int n = Below(8); n > 0; --n)
            name += rest[Below(static_cast<int>(wcslen(rest)))];
        return name;
    }

    // Characters and references that both parsers read the same way. `quote` is the
    // attribute's delimiter (0 in element text).
    void Content(std::wstring &out, wchar_t quote, int maxLength)
    {
        // Bare '>' and ';' appear, but '<' and '&' only come as references, so every piece is
        // legal in text and in values.
        static const wchar_t *const pieces[] = {
            L"a", L"Z", L"7", L" ", L"  ", L".", L",", L"!", L"?", L"/", L"=", L">", L";", L"#",
            L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;", L"&#65;", L"&#x4E2D;", L"&#233;",
            L"&#x1F600;", L"&#128512;", L"\x00e9", L"\x4e2d", L"\xd83d\xde00", L"\t", L"\n",
        };
        const int count = static_cast<int>(sizeof(pieces) / sizeof(pieces[0]));
        // Draws 1 to maxLength pieces; with maxLength 6, that is 1 to 6.
        for (int n = 1 + Below(maxLength); n > 0; --n) {
            const wchar_t *piece = pieces[Below(count)];
            // Tab and newline stay in attribute values but become "-" in element text.
            if (quote == 0 && (piece[0] == L'\t' || piece[0] == L'\n'))
                piece = L"-";
            out += piece;
        }
        // One value in four ends with the other quote character, which is legal because it is not
        // the delimiter.
        if (quote != 0 && Chance(4))
            out += quote == L'"' ? L"'" : L"\"";
    }

    void Attributes(std::wstring &out)
    {
        std::vector<std::wstring> used;
        // Below(5) gives 0 to 4 draws. A name already used consumes its draw and adds nothing, so
        // an element may get fewer attributes than drawn.
        for (int n = Below(5); n > 0; --n) {
            std::wstring name = Name();
            if (std::find(used.begin(), used.end(), name) != used.end())
                continue;
            used.push_back(name);
            wchar_t quote = Chance(3) ? L'\'' : L'"';
            out += Chance(4) ? L"\n  " : L" ";
            out += name;
            out += Chance(5) ? L" = " : L"=";
            out += quote;
            // One value in eight is left empty, for example `x=""`.
            if (!Chance(8))
                Content(out, quote, 6);
            out += quote;
        }
    }

    // Text of a leaf: runs that hold a character other than whitespace, CDATA sections and
    // comments.
    void LeafContent(std::wstring &out)
    {
        for (int n = 1 + Below(3); n > 0; --n) {
            // Cases 2 to 4 write text, so text is three times as likely as a CDATA section or a
            // comment.
            switch (Below(5)) {
            case 0:
                // The second CDATA body holds "]]" and "]" but never the "]]>" that ends the
                // section.
                out += L"<![CDATA[" + std::wstring(Chance(2) ? L"<raw & text>" : L" ]] ] >") + L"]]>";
                break;
            case 1:
                out += L"<!-- note -->";
                break;
            default:
                out += Chance(3) ? L" " : L"";
                // Each text run starts with "w", which guarantees it holds a character other than
                // whitespace.
                out += L"w";
                Content(out, 0, 6);
                break;
            }
        }
    }

    void Element(std::wstring &out, int depth)
    {
        std::wstring name = Name();
        out += L"<" + name;
        Attributes(out);
        int kind = Below(4);
        // An element becomes a leaf for kind 0 (one in four). Past depth 5 it is always written as
        // an empty element, so no element nests deeper than depth 6.
        if (kind == 0 || depth > 5) {
            if (depth > 5 || Chance(2)) {
                out += Chance(2) ? L"/>" : L" />";
                return;
            }
            out += L">";
            LeafContent(out);
        } else {
            out += L">";
            for (int n = 1 + Below(4); n > 0; --n) {
                // Children may be preceded by indentation, "mixed text" or a processing
                // instruction. This makes the parent non-leaf content that XmlDoc must report as
                // empty text.
                out += Chance(2) ? L"\n" + std::wstring(depth * 2 + 2, L' ') : L"";
                if (Chance(5))
                    out += L"mixed text";
                if (Chance(6))
                    out += L"<?pi data?>";
                Element(out, depth + 1);
            }
            out += Chance(2) ? L"\n" : L"";
        }
        // One end tag in four has a space before '>'.
        out += L"</" + name + (Chance(4) ? L" >" : L">");
    }

    std::mt19937 random_;
};

TEST(XmlDocCompare, SameTreesAsTinyXmlForGeneratedDocuments)
{
    // The 300 documents are the same on every run; the trace gives the index of a failing one.
    DocumentGenerator generator(20240611);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(testing::Message() << "document " << i);
        ExpectSameTree(generator.Document());
        // Stops at the first fatal failure, so one bad document does not add 299 further reports.
        if (HasFatalFailure())
            return;
    }
}

// Both parsers refuse the same broken documents.
TEST(XmlDocCompare, BothRefuseBrokenDocuments)
{
    // Each entry, including the empty text, must be refused by both parsers.
    const wchar_t *const broken[] = {
        L"<a><b></a>", L"<a>", L"<a></b>", L"<a x=\"1></a>", L"<a><!-- x</a>",
        L"<a><![CDATA[x</a>", L"<a></a", L"",
    };
    for (const wchar_t *text : broken) {
        TiXmlDocument tiny;
        tiny.Parse(ToUtf8(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_TRUE(tiny.Error()) << "TinyXML accepted " << text;
        XmlDoc doc;
        EXPECT_FALSE(doc.SetText(text)) << text;
    }
}

} // namespace
