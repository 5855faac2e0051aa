// XmlDoc against TinyXML on a generated layout-like document with many attributes and
// non-ASCII text: each side parses the document and then reads every element name, every
// attribute (name and value) and the text of every leaf element once, as the layout builder
// does. Rounds of the two alternate so that both see the same machine load; the best round
// of each counts.
//
//   XmlDocBench.exe [MiB] [rounds]
#include "xmldoc/xml_doc.h"

#include <tinyxml.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Pages of controls with eight to ten attributes each, Cyrillic, Greek, CJK and accented text,
// entities and character references, until the text reaches `characters`.
std::wstring GenerateDocument(size_t characters)
{
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        L"<UIWnd pos=\"0,0,650,450\" layout=\"vert\" back=\"img:file=img\\bg.png\">\n";
    text.reserve(characters + 4096);
    unsigned serial = 0;
    while (text.size() < characters) {
        std::wstring id = std::to_wstring(++serial);
        text += L"  <UIControl id=\"page" + id + L"\" layout=\"vert\" adj=\"true\" visible=\"" +
                (serial % 3 ? L"false" : L"true") + L"\" padding=\"10,8,10,8\" rgn=\"6\">\n";
        text += L"    <UILabel id=\"title" + id + L"\" height=\"32\" txt=\"Удаление программы №" + id +
                L" — Größe &amp; Übersicht\" txtattr=\"font=16b|clr=#ff202830|horz=0|vert=1\" "
                L"tips=\"Ελληνικά &lt;tip&gt;\" xstart=\"4\" xend=\"4\" alias=\"true\"/>\n";
        text += L"    <UIControl layout=\"horz\" height=\"40\" padding=\"0,4,0,4\">\n";
        text += L"      <UIButton id=\"ok" + id + L"\" width=\"120\" txt=\"確定\" btn=\"img\\btn_blue.png\" "
                L"cursor=\"hand\" group=\"g" + id + L"\" page=\"page" + id + L"\" tips=\"&#x2714; OK\" "
                L"txtattr=\"font=14|clr=#ffffffff|horz=1|vert=1\"/>\n";
        text += L"      <UIButton id=\"cancel" + id + L"\" width=\"120\" txt='Abbrechen' btn='img\\btn_gray.png' "
                L"cursor='hand' enable='true' backrect='0,0,120,32' bkn='clr:clr=#fff0f2f5|round=4'/>\n";
        text += L"      <UICheckBox id=\"check" + id + L"\" adj=\"true\" txt=\"Réglages conservés\" "
                L"ckimg=\"img\\check_on.png\" unckimg=\"img\\check_off.png\" xlabel=\"24\" check=\"1\"/>\n";
        text += L"    </UIControl>\n";
        text += L"    <text font=\"14\" clr=\"#ff333333\"><p>Name:</p><p clr=\"#ffff0000\" font=\"14b\">"
                L"中文文本 &#20013; №" + id + L"</p></text>\n";
        text += L"  </UIControl>\n";
    }
    text += L"</UIWnd>\n";
    return text;
}

std::string ToUtf8(const std::wstring &text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

// What a reader saw, so that neither side's reading can be skipped and both can be compared.
struct Tally {
    long long elements = 0;
    long long attributes = 0;
    long long characters = 0;       // name, attribute and text characters read
};

// XmlDoc: the layout builder's walk, into buffers that are reused for every element.
struct XmlDocReader {
    explicit XmlDocReader(XmlDoc &d) : doc(d) {}

    XmlDoc &doc;
    Tally tally;
    std::wstring name, attribute, value, text;

    void Visit()
    {
        const int position = doc.CurrentPos();
        doc.ReadNodeName(name);
        ++tally.elements;
        tally.characters += static_cast<long long>(name.size());
        XmlAttributeCursor cursor;
        while (doc.NextAttribute(position, cursor, attribute, value)) {
            ++tally.attributes;
            tally.characters += static_cast<long long>(attribute.size() + value.size());
        }
        if (doc.GetElemPos(position)->firstChild == 0) {
            doc.ReadElementText(position, text);
            tally.characters += static_cast<long long>(text.size());
            return;
        }
        doc.IntoElem();
        while (doc.NextNode())
            Visit();
        doc.OutOfElem();
    }
};

// TinyXML: the same walk over its node objects.
void VisitTiny(const TiXmlElement *element, Tally &tally)
{
    ++tally.elements;
    tally.characters += static_cast<long long>(element->ValueStr().size());
    for (const TiXmlAttribute *a = element->FirstAttribute(); a; a = a->Next()) {
        ++tally.attributes;
        tally.characters += static_cast<long long>(a->NameTStr().size() + a->ValueStr().size());
    }
    const TiXmlElement *child = element->FirstChildElement();
    if (!child) {
        if (const char *text = element->GetText())
            tally.characters += static_cast<long long>(std::strlen(text));
        return;
    }
    for (; child; child = child->NextSiblingElement())
        VisitTiny(child, tally);
}

} // namespace

int main(int argc, char **argv)
{
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 8;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::wstring text = GenerateDocument(static_cast<size_t>(mebibytes) << 20);
    const std::string utf8 = ToUtf8(text);

    double xmlDocBest = 1e300, tinyBest = 1e300, parseOnlyBest = 1e300;
    Tally xmlDocTally, tinyTally;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        {
            // The layout loader hands XmlDoc a freshly converted string, which it takes over.
            std::wstring copy = text;
            XmlDoc doc;
            double started = Now();
            bool wellFormed = doc.SetText(std::move(copy));
            double parsed = Now();
            XmlDocReader reader(doc);
            if (wellFormed && doc.NextNode())
                reader.Visit();
            double elapsed = Now() - started;
            ok = ok && wellFormed;
            xmlDocTally = reader.tally;
            if (elapsed < xmlDocBest)
                xmlDocBest = elapsed;
            if (parsed - started < parseOnlyBest)
                parseOnlyBest = parsed - started;
        }
        {
            TiXmlDocument tiny;
            double started = Now();
            tiny.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
            Tally tally;
            if (!tiny.Error() && tiny.RootElement())
                VisitTiny(tiny.RootElement(), tally);
            double elapsed = Now() - started;
            ok = ok && !tiny.Error();
            tinyTally = tally;
            if (elapsed < tinyBest)
                tinyBest = elapsed;
        }
    }

    std::printf("document: %.2f Mi UTF-16 characters (%.2f MiB as UTF-8), %lld elements, "
                "%lld attributes\n",
                static_cast<double>(text.size()) / (1 << 20),
                static_cast<double>(utf8.size()) / (1 << 20), xmlDocTally.elements,
                xmlDocTally.attributes);
    std::printf("XmlDoc  parse + read: %8.1f ms (parse alone %.1f ms), best of %d rounds\n",
                xmlDocBest, parseOnlyBest, rounds);
    std::printf("TinyXML parse + read: %8.1f ms, best of %d rounds\n", tinyBest, rounds);
    std::printf("ratio XmlDoc / TinyXML: %.3f (aim: at most 0.5)\n", xmlDocBest / tinyBest);
    if (!ok || xmlDocTally.elements != tinyTally.elements ||
        xmlDocTally.attributes != tinyTally.attributes) {
        std::printf("the two readers disagree: XmlDoc %lld elements %lld attributes, "
                    "TinyXML %lld elements %lld attributes\n",
                    xmlDocTally.elements, xmlDocTally.attributes, tinyTally.elements,
                    tinyTally.attributes);
        return 1;
    }
    return 0;
}
