// The wide-string XML file layer: element access, the child cursor, and files under paths
// that the ANSI code page cannot spell, saved atomically and reset without losing data.
#include "foundation/xml_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Default content for a reset file: a declaration and an empty usergame root. A file reset to it
// reloads with that root and no child elements.
const wchar_t kDefaultDocument[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><usergame></usergame>";

// Failures are reported with EXPECT, not ASSERT, so the test goes on. If parsing fails, the
// returned wrapper holds no element and behaves as the null reference checked in
// NullReferenceGivesNothing.
XmlElementW ParseRoot(XmlDocW &doc, const wchar_t *text)
{
    XmlElementW root;
    EXPECT_TRUE(doc.Parse(text));
    EXPECT_TRUE(doc.GetRoot(root));
    return root;
}

// The folder must end in a backslash, because "*" is appended directly. "." and ".." are skipped,
// and an unopenable folder gives an empty list. The tests compare the result with a single
// expected name to prove that no temporary file was left beside the document.
std::vector<std::wstring> FilesIn(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Opens with no access rights and every share mode, so the query works even while another handle
// holds the file. The 64-bit file index changes only when a different file takes the name, which
// tells replacement apart from rewriting in place.
ULONGLONG FileIdentity(const std::wstring &path)
{
    // If the open fails, info stays zeroed and the identity returned is 0.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// used_default is set when any character has no mapping in the ANSI code page. A true result means
// the text would survive a round trip through narrow strings.
bool AnsiCanSpell(const std::wstring &text)
{
    BOOL used_default = FALSE;
    char buffer[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr,
                        &used_default);
    return !used_default;
}

// A folder whose name the ANSI code page cannot represent.
class XmlFileOnDisk : public ::testing::Test {
protected:
    // The folder name ends in a backslash so that path_ and FilesIn can append to it directly.
    void SetUp() override
    {
        folder_ = temp_ / L"\x041F\x0440\x043E\x0444\x0438\x043B\x044C \x7528\x6237\\";
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        // Guards against a machine whose code page happens to cover these characters, where an
        // ANSI-only implementation would pass unnoticed.
        ASSERT_FALSE(AnsiCanSpell(folder_)) << "the test folder must lie outside the code page";
        path_ = folder_ + L"usergame.xml";
    }
    TempDir temp_;
    std::wstring folder_;
    std::wstring path_;
};

} // namespace

// The size is written as "0x" followed by 16 zero-padded hex digits. The all-ones value checks
// that no bit is lost or sign-extended on the way back.
TEST(XmlElement, SizeAttributeIsWrittenAsTwoHexWordsAndReadBack)
{
    XmlDocW doc;
    XmlElementW root = ParseRoot(doc, L"<a/>");
    ASSERT_TRUE(root.SetSizeAttribute(0x123456789ull));
    EXPECT_STREQ("0x0000000123456789", root.element->Attribute("size"));
    EXPECT_EQ(0x123456789ull, root.GetSizeAttribute());
    ASSERT_TRUE(root.SetSizeAttribute(0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, root.GetSizeAttribute());
}

TEST(XmlElement, IntAndSizeAttributesParseLeadingDigits)
{
    XmlDocW doc;
    XmlElementW root = ParseRoot(
        doc, L"<a n1='12abc' n2=' -7' n3='abc' n4='' n5='99999999999' size='1f'/>");
    // Only leading digits count: "12abc" gives 12, and " -7" accepts a leading space and sign.
    // "abc" has no digits and gives 0, not the default. An empty value, a missing name and a null
    // name give the default 42. "99999999999" overflows int and is held at 2147483647.
    struct { const wchar_t *name; int expected; } cases[] = {
        {L"n1", 12}, {L"n2", -7}, {L"n3", 0}, {L"n4", 42}, {L"missing", 42},
        {L"n5", 2147483647}, {nullptr, 42},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, root.GetIntAttribute(c.name, 42)) << (c.name ? c.name : L"(null)");
    // The size attribute is read as hex with or without the "0x" prefix: "1f" gives 0x1F, 31.
    EXPECT_EQ(0x1Fu, root.GetSizeAttribute());

    ASSERT_TRUE(root.SetIntAttribute(L"n1", -123));
    EXPECT_STREQ("-123", root.element->Attribute("n1"));
    // Parsing again into the same document replaces its tree. A root without a size attribute
    // gives 0.
    XmlElementW bare = ParseRoot(doc, L"<b/>");
    EXPECT_EQ(0u, bare.GetSizeAttribute());
}

TEST(XmlElement, ValuesAreUtf8AndComeBackUnchanged)
{
    XmlDocW doc;
    XmlElementW root = ParseRoot(doc, L"<a/>");
    // The value mixes characters outside the code page with '&', '<' and quotes, which must be
    // escaped on save and still come back unchanged.
    const wchar_t *chinese = L"\x738B\x8005\x8363\x8000 & <\"\x00E9\">";
    ASSERT_TRUE(root.SetAttribute(L"name", chinese));
    // The first six stored bytes are compared to show that the attribute is held as UTF-8 and not
    // in the ANSI code page.
    EXPECT_EQ(std::string("\xE7\x8E\x8B\xE8\x80\x85", 6),
              std::string(root.element->Attribute("name")).substr(0, 6));
    EXPECT_EQ(chinese, root.GetAttribute(L"name"));
    EXPECT_EQ(L"", root.GetAttribute(L"other"));
    EXPECT_EQ(L"", root.GetAttribute(nullptr));
    EXPECT_FALSE(root.SetAttribute(L"name", nullptr));
    EXPECT_FALSE(root.SetAttribute(nullptr, L"x"));
}

TEST(XmlElement, NullReferenceGivesNothing)
{
    // A default-constructed wrapper refers to no element. GetIntAttribute then returns 0, not the
    // default 5 that a real element without the attribute would return.
    XmlElementW none, child;
    EXPECT_FALSE(none.FindChildElement(L"x", child));
    EXPECT_EQ(L"", none.GetElementName());
    EXPECT_FALSE(none.SetAttribute(L"a", L"b"));
    EXPECT_FALSE(none.SetIntAttribute(L"a", 1));
    EXPECT_FALSE(none.SetSizeAttribute(1));
    EXPECT_EQ(L"", none.GetAttribute(L"a"));
    EXPECT_EQ(0, none.GetIntAttribute(L"a", 5));
    EXPECT_EQ(0u, none.GetSizeAttribute());
    XmlChildListW list(none);
    EXPECT_EQ(0, list.ChildElementCount());
    EXPECT_FALSE(list.ChildElementAt(0, child));
}

TEST(XmlElement, FindChildIsCaseSensitiveAndCreatedElementsLinkUnderAParent)
{
    XmlDocW doc;
    XmlElementW root = ParseRoot(doc, L"<root><Game id='1'/><game id='2'/></root>");
    XmlElementW found;
    // Matching is exact: "game" finds the second child (id 2), not "Game".
    ASSERT_TRUE(root.FindChildElement(L"game", found));
    EXPECT_EQ(L"2", found.GetAttribute(L"id"));
    EXPECT_FALSE(root.FindChildElement(L"GAME", found));
    // A failed find clears the output to null. ChildElementAt instead leaves its output untouched
    // on a miss.
    EXPECT_EQ(nullptr, found.element);
    EXPECT_FALSE(root.FindChildElement(nullptr, found));

    XmlElementW created;
    EXPECT_FALSE(created.CreateElement(nullptr));
    // CreateElement makes an element that is linked nowhere. Once it is linked under root, root
    // holds three child elements.
    ASSERT_TRUE(created.CreateElement(L"item"));
    EXPECT_EQ(L"item", created.GetElementName());
    root.element->LinkEndChild(created.element);
    EXPECT_EQ(3, XmlChildListW(root).ChildElementCount());
}

TEST(XmlChildList, CountsElementsOnlyAndIndexesAmongThem)
{
    XmlDocW doc;
    // The comment and the text node are skipped, so the two elements take indexes 0 and 1.
    XmlElementW root = ParseRoot(doc, L"<r><a/><!-- note --><b/>text</r>");
    XmlChildListW list(root);
    EXPECT_EQ(2, list.ChildElementCount());
    XmlElementW second;
    ASSERT_TRUE(list.ChildElementAt(1, second));
    EXPECT_EQ(L"b", second.GetElementName());
}

TEST(XmlChildList, AnyOrderOfRequestsMatchesFreshCursors)
{
    XmlDocW doc;
    // The six element children take indexes 0 to 5, and <x/> is index 3. Index 6 is one past the
    // last.
    XmlElementW root = ParseRoot(doc, L"<r><e i='0'/><!--c--><e i='1'/><e i='2'/>"
                                      L"<x/><e i='4'/><e i='5'/></r>");
    XmlChildListW cursor(root);
    // The reused cursor is asked out of order, moving back, forward and repeating. Each answer
    // must equal that of a fresh cursor counting from the first child.
    for (int index : {3, 1, 2, 2, 0, 5, 4, 1}) {
        XmlElementW reused, fresh;
        XmlChildListW fresh_cursor(root);
        ASSERT_TRUE(cursor.ChildElementAt(index, reused)) << index;
        ASSERT_TRUE(fresh_cursor.ChildElementAt(index, fresh)) << index;
        EXPECT_EQ(fresh.element, reused.element) << index;
    }
    // The output is preset to root so the test can show that a miss leaves it unchanged.
    XmlElementW kept = XmlElementW(root.element);
    EXPECT_FALSE(cursor.ChildElementAt(6, kept));
    EXPECT_EQ(root.element, kept.element) << "a miss leaves the output as it was";
    EXPECT_FALSE(cursor.ChildElementAt(-1, kept));
    // A request after two misses still lands correctly: index 2 is the element with i='2'.
    ASSERT_TRUE(cursor.ChildElementAt(2, kept));
    EXPECT_EQ(L"2", kept.GetAttribute(L"i"));
}

TEST(XmlChildList, CursorNoticesChildrenRemovedBehindIt)
{
    XmlDocW doc;
    XmlElementW root = ParseRoot(doc, L"<r><e i='0'/><e i='1'/><e i='2'/><e i='3'/></r>");
    XmlChildListW cursor(root);
    XmlElementW at;
    ASSERT_TRUE(cursor.ChildElementAt(1, at));
    // Remove the remembered child; the next request must not continue from freed memory.
    root.element->RemoveChild(at.element);
    // With i='1' removed, the old index 2 (i='2') is now index 1, and i='3' is index 2.
    ASSERT_TRUE(cursor.ChildElementAt(1, at));
    EXPECT_EQ(L"2", at.GetAttribute(L"i"));
    ASSERT_TRUE(cursor.ChildElementAt(2, at));
    EXPECT_EQ(L"3", at.GetAttribute(L"i"));
}

TEST(XmlChildList, WalkingAllChildrenIsLinear)
{
    // A cursor that continues from its last position visits each child once. Restarting at the
    // first child each time would take about n²/2 steps, roughly 5 billion for 100,000 children.
    const int count = 100000;
    XmlDocW doc;
    XmlElementW root = ParseRoot(doc, L"<r/>");
    for (int i = 0; i < count; ++i) {
        XmlElementW e;
        e.CreateElement(L"e");
        root.element->LinkEndChild(e.element);
    }
    XmlChildListW cursor(root);
    auto start = std::chrono::steady_clock::now();
    int visited = 0;
    XmlElementW e;
    while (cursor.ChildElementAt(visited, e))
        ++visited;
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, visited);
    // Counting from the first child every time would take billions of steps.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(XmlDoc, ParseReportsWhetherTheTextParsed)
{
    // Null and empty text, a mismatched end tag and plain text all fail. A U+FEFF mark is
    // accepted. So are the three UTF-8 mark bytes arriving as separate wide characters.
    struct { const wchar_t *text; bool parsed; } cases[] = {
        {nullptr, false},
        {L"", false},
        {L"<a><b></a>", false},
        {L"not xml at all", false},
        {kDefaultDocument, true},
        {L"\xFEFF<a x='1'/>", true},
        {L"\x00EF\x00BB\x00BF<a x='1'/>", true},
    };
    for (const auto &c : cases) {
        XmlDocW doc;
        EXPECT_EQ(c.parsed, doc.Parse(c.text)) << (c.text ? c.text : L"(null)");
    }
    XmlDocW doc;
    XmlElementW root;
    // A document that has not been parsed has no root.
    EXPECT_FALSE(doc.GetRoot(root));
    // A leading comment is skipped, and the root is the first element.
    ASSERT_TRUE(doc.Parse(L"<!-- lead --><top/>"));
    ASSERT_TRUE(doc.GetRoot(root));
    EXPECT_EQ(L"top", root.GetElementName());
}

// A damaged file cut short inside a UTF-8 character, its bytes lying at the very end of readable
// memory: the parse reads nothing past them (the page after them cannot be read at all).
TEST(XmlDoc, ATextCutInsideACharacterIsReadNoFurtherThanItsEnd)
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // Two pages are committed and the second is made inaccessible, so any read past the text
    // faults instead of passing silently.
    char *pages = static_cast<char *>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &previous));
    const std::string declaration = "<?xml version='1.0' encoding='UTF-8'?>";
    const std::string cut[] = {
        declaration + "<a>\xF0",              // text, a four-byte character's lead byte
        declaration + "<a b='\xF0",           // a quoted value
        declaration + "<a>\xE4\xB8",          // a three-byte character, one byte missing
        "\xEF\xBB\xBF<a>\xF0",                // read as UTF-8 for its byte-order mark
    };
    for (const std::string &text : cut) {
        // Its NUL, which a parser of C strings would look for, is the page's last byte.
        char *start = pages + page - text.size() - 1;
        memcpy(start, text.data(), text.size());
        start[text.size()] = '\0';
        TiXmlDocument document;
        EXPECT_FALSE(ParseXmlBytes(document, start, text.size())) << "a cut text parsed";
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(XmlDoc, ParsedTextKeepsCharactersOutsideTheCodePage)
{
    const std::wstring name = L"\x738B\x8005 \x0418\x0433\x0440\x0430 \x00E9";
    // Makes sure that an ANSI conversion would lose characters, so an equal result proves that
    // Parse keeps them.
    ASSERT_FALSE(AnsiCanSpell(name)) << "the text must lie outside the code page";
    XmlDocW doc;
    ASSERT_TRUE(doc.Parse((L"<games><game name='" + name + L"'/></games>").c_str()));
    XmlElementW root, game;
    ASSERT_TRUE(doc.GetRoot(root));
    ASSERT_TRUE(root.FindChildElement(L"game", game));
    EXPECT_EQ(name, game.GetAttribute(L"name"));
}

TEST_F(XmlFileOnDisk, RoundTripUnderAPathOutsideTheCodePage)
{
    {
        XmlDocW doc;
        // Loading a file that does not exist fails but still remembers the path. That is why
        // SaveFile(nullptr) below has a target.
        EXPECT_FALSE(doc.LoadFile(path_.c_str()));
        XmlElementW root = ParseRoot(doc, kDefaultDocument);
        XmlElementW game;
        ASSERT_TRUE(game.CreateElement(L"game"));
        root.element->LinkEndChild(game.element);
        game.SetAttribute(L"name", L"\x738B\x8005 \x0418\x0433\x0440\x0430");
        game.SetIntAttribute(L"state", 9);
        game.SetSizeAttribute(0x123456789ull);
        ASSERT_TRUE(doc.SaveFile(nullptr));
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    // Checks the bytes on disk: the size in its fixed hex form, and the name stored as UTF-8.
    EXPECT_NE(std::string::npos, bytes.find("size=\"0x0000000123456789\""));
    EXPECT_NE(std::string::npos, bytes.find("\xE7\x8E\x8B\xE8\x80\x85"));

    XmlDocW again;
    ASSERT_TRUE(again.LoadFile(path_.c_str()));
    EXPECT_EQ(path_, again.Path());
    XmlElementW root, game;
    ASSERT_TRUE(again.GetRoot(root));
    ASSERT_TRUE(root.FindChildElement(L"game", game));
    EXPECT_EQ(L"\x738B\x8005 \x0418\x0433\x0440\x0430", game.GetAttribute(L"name"));
    EXPECT_EQ(9, game.GetIntAttribute(L"state", 0));
    EXPECT_EQ(0x123456789ull, game.GetSizeAttribute());

    // A second name outside the code page checks that saving to an explicit path also handles wide
    // names.
    std::wstring copy = folder_ + L"\x30B3\x30D4\x30FC.xml";
    ASSERT_TRUE(again.SaveFile(copy.c_str()));
    EXPECT_TRUE(FileExists(copy));
    EXPECT_EQ(path_, again.Path()) << "saving elsewhere does not change the remembered path";
}

TEST_F(XmlFileOnDisk, UnparsableFileIsMovedAsideAndReplacedByTheDefault)
{
    const std::string broken = "<usergame><game id='1'></usergame";
    ASSERT_TRUE(WriteWholeFile(path_, broken));

    XmlDocW doc;
    // The broken file is moved aside to path_ + ".bak" byte for byte, and nothing is left under
    // its own name.
    EXPECT_FALSE(doc.LoadFile(path_.c_str()));
    EXPECT_TRUE(doc.Parse(kDefaultDocument));
    EXPECT_FALSE(FileExists(path_));
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(path_ + L".bak", &kept));
    EXPECT_EQ(broken, kept);

    // Saving with no path writes the default back to the remembered path. It reloads as usergame
    // with no children.
    ASSERT_TRUE(doc.SaveFile(nullptr));
    XmlDocW reloaded;
    ASSERT_TRUE(reloaded.LoadFile(path_.c_str()));
    XmlElementW root;
    ASSERT_TRUE(reloaded.GetRoot(root));
    EXPECT_EQ(L"usergame", root.GetElementName());
    EXPECT_EQ(0, XmlChildListW(root).ChildElementCount());
}

TEST_F(XmlFileOnDisk, ResetKeepsEveryEarlierBackup)
{
    const std::string first = "<first", second = "<second";
    // The second reset finds ".bak" taken and uses ".bak2", so the first damaged copy is kept.
    for (const std::string &broken : {first, second}) {
        ASSERT_TRUE(WriteWholeFile(path_, broken));
        XmlDocW doc;
        // LoadOrReset returns true once the default has replaced a malformed file. LastLoad still
        // reports kMalformed.
        ASSERT_TRUE(doc.LoadOrReset(path_.c_str(), kDefaultDocument));
        EXPECT_EQ(XmlLoad::kMalformed, doc.LastLoad());
    }
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(path_ + L".bak", &kept));
    EXPECT_EQ(first, kept);
    ASSERT_TRUE(ReadWholeFile(path_ + L".bak2", &kept));
    EXPECT_EQ(second, kept);
    XmlDocW reloaded;
    EXPECT_TRUE(reloaded.LoadFile(path_.c_str()));
}

TEST_F(XmlFileOnDisk, MissingFileIsCreatedWithTheDefault)
{
    XmlDocW doc;
    // A missing file is created with the default and reported as kMissing. Nothing is moved aside,
    // because there was nothing to keep.
    ASSERT_TRUE(doc.LoadOrReset(path_.c_str(), kDefaultDocument));
    EXPECT_EQ(XmlLoad::kMissing, doc.LastLoad());
    XmlDocW reloaded;
    ASSERT_TRUE(reloaded.LoadFile(path_.c_str()));
    EXPECT_FALSE(FileExists(path_ + L".bak"));
}

// A file that cannot be read says nothing about its content: a scanner or another program
// holding it, or a size no document of ours reaches. It is never reset.
TEST_F(XmlFileOnDisk, UnreadableFileIsLeftAsItIs)
{
    const std::string valid = "<usergame><game id='1'/></usergame>";
    ASSERT_TRUE(WriteWholeFile(path_, valid));
    {
        // Opening with share mode 0 makes the library's own open fail while this handle is held.
        HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        XmlDocW doc;
        EXPECT_FALSE(doc.LoadOrReset(path_.c_str(), kDefaultDocument));
        EXPECT_EQ(XmlLoad::kUnreadable, doc.LastLoad());
        doc.Parse(kDefaultDocument);   // a reset attempted anyway moves nothing aside
        CloseHandle(held);
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    EXPECT_EQ(valid, bytes);
    EXPECT_FALSE(FileExists(path_ + L".bak"));

    const std::wstring huge = folder_ + L"huge.xml";
    HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    // 2 GiB plus one byte, 0x80000001. Extending the file with SetEndOfFile writes no data.
    size.QuadPart = (2ll << 30) + 1;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(sized);
    XmlDocW doc;
    // A file this large is treated as unreadable, not malformed. Its size is checked afterwards to
    // show that it was neither truncated nor moved aside.
    EXPECT_FALSE(doc.LoadOrReset(huge.c_str(), kDefaultDocument));
    EXPECT_EQ(XmlLoad::kUnreadable, doc.LastLoad());
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(huge.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(0u, data.nFileSizeHigh);
    EXPECT_EQ(0x80000001u, data.nFileSizeLow);
    EXPECT_FALSE(FileExists(huge + L".bak"));
    DeleteFileW(huge.c_str());
}

TEST_F(XmlFileOnDisk, LoadingAcceptsByteOrderMarkAndCrLf)
{
    // The file starts with a UTF-8 byte-order mark, uses CR LF line ends, and puts a lone CR and a
    // CR before a CR LF inside a value.
    ASSERT_TRUE(WriteWholeFile(path_, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<r>\r\n"
                                      "<g name=\"\xE7\x8E\x8B\" v=\"a\r\nb\rc\r\r\nd\r\"/>\r\n"
                                      "</r>\r"));
    XmlDocW doc;
    ASSERT_TRUE(doc.LoadFile(path_.c_str()));
    XmlElementW root, g;
    ASSERT_TRUE(doc.GetRoot(root));
    ASSERT_TRUE(root.FindChildElement(L"g", g));
    EXPECT_EQ(L"\x738B", g.GetAttribute(L"name"));
    // "c\r\r\nd" yields two LFs: the lone CR, then the CR LF pair.
    EXPECT_EQ(L"a\nb\nc\n\nd\n", g.GetAttribute(L"v")) << "CR LF and lone CR read as LF";
    ASSERT_TRUE(doc.SaveFile(nullptr));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF<?xml")) << "the mark is kept on save";
    // On save the mark stays at offset 0, and no CR is written anywhere.
    EXPECT_EQ(std::string::npos, bytes.find('\r'));
}

TEST_F(XmlFileOnDisk, SaveWritesANewFileAndMovesItIntoPlace)
{
    ASSERT_TRUE(WriteWholeFile(path_, "<old/>"));
    // The file index before the save. A different index afterwards shows that a new file was moved
    // over the name.
    ULONGLONG before = FileIdentity(path_);
    XmlDocW doc;
    ParseRoot(doc, L"<new attribute='a rather longer document than the old one'/>");
    ASSERT_TRUE(doc.SaveFile(path_.c_str()));
    EXPECT_NE(before, FileIdentity(path_)) << "the old file was rewritten in place";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    // The longer new text with no trailing old bytes, in the library's printed form: a space
    // before "/>" and a final newline.
    EXPECT_EQ("<new attribute=\"a rather longer document than the old one\" />\n", bytes);
    EXPECT_EQ(std::vector<std::wstring>{L"usergame.xml"}, FilesIn(folder_))
        << "no temporary file is left behind";
}

TEST_F(XmlFileOnDisk, ReaderOfTheOldFileNeverSeesAHalfWrittenDocument)
{
    ASSERT_TRUE(WriteWholeFile(path_, "<old/>"));
    // The reader allows writing, so a save that rewrote the file in place would succeed and
    // change what it reads.  Replacing the file either succeeds (the reader keeps the old
    // file) or is refused while the file is open; both leave whole documents.
    HANDLE reader = CreateFileW(path_.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    XmlDocW doc;
    ParseRoot(doc, L"<new attribute='a rather longer document than the old one'/>");
    // The save may succeed or be refused while the reader is open. Both are allowed; only the
    // outcome is checked.
    bool saved = doc.SaveFile(path_.c_str());
    char buffer[64] = {};
    DWORD read = 0;
    ReadFile(reader, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(reader);
    // The open reader still sees the whole old document.
    EXPECT_STREQ("<old/>", buffer);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    // The file now holds either the complete new document or the old one, matching the save's
    // result.
    EXPECT_EQ(saved ? std::string("<new attribute=\"a rather longer document than the old "
                                  "one\" />\n")
                    : std::string("<old/>"),
              bytes);
    EXPECT_EQ(std::vector<std::wstring>{L"usergame.xml"}, FilesIn(folder_));
}

TEST_F(XmlFileOnDisk, FailedSaveLeavesNoTemporary)
{
    std::wstring occupied = folder_ + L"taken.xml";
    // A directory takes the target name, so the save cannot put a file there.
    ASSERT_TRUE(CreateDirectoryW(occupied.c_str(), nullptr));
    XmlDocW doc;
    ParseRoot(doc, L"<new/>");
    EXPECT_FALSE(doc.SaveFile(occupied.c_str()));
    // Only the directory remains, so any temporary written during the failed save was removed.
    EXPECT_EQ(std::vector<std::wstring>{L"taken.xml"}, FilesIn(folder_));

    XmlDocW unnamed;
    ParseRoot(unnamed, L"<new/>");
    EXPECT_FALSE(unnamed.SaveFile(nullptr)) << "no path given and none remembered";
    EXPECT_FALSE(unnamed.LoadFile(nullptr));
}
