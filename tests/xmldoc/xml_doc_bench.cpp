// Parse speed of XmlDoc against TinyXML on a generated 20 MiB layout-like document.
// Run by hand:  XmlDocBench.exe [MiB]
#include "xmldoc/xml_doc.h"

#include <tinyxml.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

// Nested containers of controls with attributes, text, comments and CDATA, until the text
// reaches `characters`.
std::wstring GenerateDocument(size_t characters)
{
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window size=\"800,600\">\n";
    text.reserve(characters + 4096);
    unsigned serial = 0;
    while (text.size() < characters) {
        std::wstring id = std::to_wstring(++serial);
        text += L"  <VerticalLayout name=\"group" + id + L"\" inset=\"4,4,4,4\" bkcolor=\"#FFF0F0F0\">\n";
        text += L"    <!-- group " + id + L" -->\n";
        text += L"    <Label name=\"label" + id + L"\" text=\"Item " + id +
                L" &amp; more\" font=\"1\" textcolor=\"#FF333333\" align=\"left\"/>\n";
        text += L"    <HorizontalLayout height=\"32\">\n";
        text += L"      <Button name=\"ok" + id + L"\" text='OK' width=\"80\" tooltip=\"&lt;Enter&gt;\"/>\n";
        text += L"      <Button name=\"cancel" + id + L"\" text='Cancel' width=\"80\"/>\n";
        text += L"    </HorizontalLayout>\n";
        text += L"    <RichText name=\"note" + id + L"\">Plain text with an entity &#x2014; and "
                L"<![CDATA[<raw markup>]]> inside.</RichText>\n";
        text += L"  </VerticalLayout>\n";
    }
    text += L"</Window>\n";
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

int CountTinyElements(const TiXmlElement *element)
{
    int count = 1;
    for (const TiXmlElement *child = element->FirstChildElement(); child;
         child = child->NextSiblingElement())
        count += CountTinyElements(child);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = 3;
    const std::wstring text = GenerateDocument(static_cast<size_t>(mebibytes) << 20);
    const std::string utf8 = ToUtf8(text);

    // XmlDoc takes the text over (the layout loader hands it a freshly converted string), so
    // the parse is timed without the copy; the copy is timed on its own.
    double xmlDocBest = 1e300, copyBest = 1e300, tinyBest = 1e300;
    int xmlDocElements = 0, tinyElements = 0;
    bool xmlDocOk = true, tinyOk = true;
    for (int run = 0; run < runs; ++run) {
        XmlDoc doc;
        double copyStarted = Now();
        std::wstring copy = text;
        double started = Now();
        bool wellFormed = doc.SetText(std::move(copy));
        double elapsed = Now() - started;
        xmlDocOk = xmlDocOk && wellFormed;
        xmlDocElements = doc.GetPosCount() - 1;
        if (elapsed < xmlDocBest)
            xmlDocBest = elapsed;
        if (started - copyStarted < copyBest)
            copyBest = started - copyStarted;
    }
    for (int run = 0; run < runs; ++run) {
        TiXmlDocument tiny;
        double started = Now();
        tiny.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
        double elapsed = Now() - started;
        tinyOk = tinyOk && !tiny.Error() && tiny.RootElement();
        if (tinyOk)
            tinyElements = CountTinyElements(tiny.RootElement());
        if (elapsed < tinyBest)
            tinyBest = elapsed;
    }

    std::printf("document: %.2f Mi characters (UTF-8: %.2f MiB), %d elements\n",
                static_cast<double>(text.size()) / (1 << 20),
                static_cast<double>(utf8.size()) / (1 << 20), xmlDocElements);
    std::printf("XmlDoc  parse: %8.1f ms (best of %d)%s\n", xmlDocBest, runs,
                xmlDocOk ? "" : "  NOT WELL FORMED");
    std::printf("  (copying the UTF-16 text first would add %.1f ms)\n", copyBest);
    std::printf("TinyXML parse: %8.1f ms (best of %d)%s\n", tinyBest, runs, tinyOk ? "" : "  ERROR");
    std::printf("ratio XmlDoc / TinyXML: %.3f (aim: at most 0.5); with the copy: %.3f\n",
                xmlDocBest / tinyBest, (xmlDocBest + copyBest) / tinyBest);
    if (!xmlDocOk || !tinyOk || xmlDocElements != tinyElements) {
        std::printf("element counts differ: XmlDoc %d, TinyXML %d\n", xmlDocElements, tinyElements);
        return 1;
    }
    return 0;
}
