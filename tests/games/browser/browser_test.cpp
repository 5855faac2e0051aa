// The game centre as the browser meets it: Ludora.dll (dist\x64) loaded by the browser
// stand-in from its own folder, under Wine, driven by scenarios. The library keeps its files
// in the real local application-data folder of the throwaway Wine prefix ("Velmora"); each
// test starts from, and leaves, a folder without the library's files.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/browser_install.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "foundation/machine_id.h"
#include "foundation/strings.h"
#include "foundation/xml_file.h"

using namespace browser_support;
using namespace testing_support;

namespace {

// Returns the rest of the first line that starts with the prefix, or "<missing>" when no line
// does.
std::string Value(const std::vector<std::string> &lines, const std::string &prefix)
{
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    }
    return "<missing>";
}

std::string Narrow(const std::wstring &text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(towlower(c));
    return out;
}

// The command lines Tallop was started with, waiting up to `ms` for the first (Tallop starts
// on its own after the browser has quit, slowly on a busy machine).
std::vector<std::string> TallopCalls(const BrowserInstall &browser, DWORD ms = 60000)
{
    std::string log;
    for (DWORD waited = 0; waited < ms && !ReadWholeFile(browser / L"tallop.log", &log); waited += 100)
        Sleep(100);
    Sleep(200);
    ReadWholeFile(browser / L"tallop.log", &log);
    return Lines(log);
}

class BrowserTest : public ::testing::Test {
protected:
    // The data folder is reset before the readiness check, so every test starts without the
    // library's files. TearDown clears it again.
    void SetUp() override
    {
        ResetDataDir();
        ASSERT_TRUE(browser_.ready());
    }
    void TearDown() override { ClearDataDir(); }

    // The stand-in, the library and Tallop.
    BrowserInstall browser_{{L"tallop.exe"}};
};

TEST_F(BrowserTest, FactoryByNameAndByOrdinalGiveTheSameObject)
{
    auto log = browser_.RunToEnd("factory", "factory\n");
    EXPECT_EQ(1, CountLines(log, "factory name=ok ordinal=ok same=1"));
}

// Export names by ordinal, read from the image's export directory.
std::map<std::string, WORD> Exports(HMODULE image)
{
    // A module loaded as an image resource has its low bits set to mark the mapping. Clearing them
    // gives the base, and the export directory's addresses are read as offsets from it.
    auto base = reinterpret_cast<const BYTE *>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR(3));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    std::map<std::string, WORD> result;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        result[reinterpret_cast<const char *>(base + names[i])] = static_cast<WORD>(exports->Base + ordinals[i]);
    return result;
}

TEST_F(BrowserTest, TinyXmlClassesAreExportedBelowTheFactory)
{
    HMODULE image = LoadLibraryExW((browser_ / L"Ludora.dll").c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, image);
    auto exports = Exports(image);
    FreeLibrary(image);
    // The factory has ordinal 373. Every other named export must be a TinyXML symbol with a lower
    // ordinal, and there must be more than 150 of them.
    EXPECT_EQ(373, exports["GetIMyLudora"]);
    int tinyxml = 0;
    for (const auto &entry : exports) {
        if (entry.first == "GetIMyLudora")
            continue;
        EXPECT_NE(std::string::npos, entry.first.find("TiXml")) << entry.first;
        EXPECT_LT(entry.second, 373) << entry.first;
        ++tinyxml;
    }
    EXPECT_GT(tinyxml, 150);
    // Public members and the classes' tables are there; protected ones are not.
    for (const char *name : {"_ZN13TiXmlDocument8LoadFileEPKc13TiXmlEncoding", "_ZN13TiXmlDocumentC1Ev",
                             "_ZN12TiXmlElement12SetAttributeEPKcS1_", "_ZTV12TiXmlElement",
                             "_ZNK9TiXmlNode17FirstChildElementEPKc"})
        EXPECT_EQ(1u, exports.count(name)) << name;
    EXPECT_EQ(0u, exports.count("_ZN12TiXmlElement9ClearThisEv"));
}

TEST_F(BrowserTest, SecondProcessStartsNothingAndTouchesNoFile)
{
    std::vector<std::string> first;
    std::thread first_browser([&] {
        // The first process signals first_ready once its task window exists, then waits for
        // second_done before uninitialising. Both processes therefore run at the same time.
        first = browser_.RunToEnd("first", "startup\ninit\ntask_window\nsignal first_ready\n"
                                           "wait second_done\nuninit\nmutex\n");
    });
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"Local\\velmora-browser-first_ready");
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, L"Local\\velmora-browser-second_done");
    // The result is kept and asserted only after the thread is joined. An ASSERT here would return
    // with a joinable std::thread, which terminates the program.
    bool first_is_ready = WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0;
    // The snapshot is taken once the first process is ready, so any later difference can only come
    // from the second.
    const auto data_before = FolderSnapshot(DataDir());

    auto second = browser_.RunToEnd("second", "threads\nstartup\ninit\nthreads\ntask_window\nopen 5\n"
                                              "user_games 4\ninfo 5\nremove 5\napk C:\\x.apk\npump 500\n");
    const auto data_after = FolderSnapshot(DataDir());
    // The event must be set before the join, because the first script waits for it.
    SetEvent(done);
    first_browser.join();
    CloseHandle(ready);
    CloseHandle(done);
    ASSERT_TRUE(first_is_ready);

    EXPECT_EQ(1, CountLines(first, "StartupCheck 0"));
    EXPECT_EQ(1, CountLines(first, "task_window 1"));
    EXPECT_EQ(1, CountLines(first, "mutex 0")) << "Uninit releases the single-instance mutex";

    EXPECT_EQ(1, CountLines(second, "StartupCheck 0"));
    // The first and the last "threads " lines (the last one found by reversing the log) must
    // match, showing that Init started no threads in the second process.
    EXPECT_EQ(Value(second, "threads "), Value(std::vector<std::string>(second.rbegin(), second.rend()), "threads "))
        << "Init started threads in the second process";
    EXPECT_EQ(1, CountLines(second, "task_window 0"));
    EXPECT_EQ(1, CountLines(second, "GetUserGames 4 count=0 filled=[]"));
    EXPECT_EQ(1, CountLines(second, "AddLocalApk 0"));
    EXPECT_FALSE(HasLineStartingWith(second, "host ")) << "no task window, so no call-back";
    EXPECT_FALSE(FileExists(browser_ / L"usergame.xml"));
    EXPECT_FALSE(FileExists(browser_ / L"png"));
    EXPECT_FALSE(data_before.empty()) << "the first process made its data folder";
    EXPECT_TRUE(data_before == data_after) << "the second process changed the data folder";
}

TEST_F(BrowserTest, UninitThenInitLeavesTheGameCentreStopped)
{
    // A second Init after Uninit must not start anything again: no task window, and no host or
    // listener call-backs for the game opened afterwards.
    auto log = browser_.RunToEnd("restart", "startup\ninit\nuninit\nmutex\ninit\ntask_window\n"
                                            "add_listener L1\nopen 77\npump 500\n");
    EXPECT_EQ(1, CountLines(log, "StartupCheck 0"));
    EXPECT_EQ(1, CountLines(log, "mutex 0"));
    EXPECT_EQ(1, CountLines(log, "task_window 0"));
    EXPECT_FALSE(HasLineStartingWith(log, "host "));
    EXPECT_FALSE(HasLineStartingWith(log, "listener "));
}

TEST_F(BrowserTest, InitKeepsTheLibraryLoadedForTheLifeOfTheProcess)
{
    // Once Init has run, "free" leaves the library loaded even after Uninit. Without Init, the
    // same command unloads it.
    auto started = browser_.RunToEnd("pinned", "startup\ninit\nuninit\nfree\n");
    EXPECT_EQ(1, CountLines(started, "still_loaded 1"));
    auto idle = browser_.RunToEnd("unpinned", "free\n");
    EXPECT_EQ(1, CountLines(idle, "still_loaded 0"));
}

TEST_F(BrowserTest, FirstRunMakesItsFoldersButNoGameFolder)
{
    // A download folder chosen earlier stays the game folder: no "Games" may appear beside it.
    RemoveTree(DataDir() + L"Games");
    std::wstring downloads = browser_ / L"downloads";
    ASSERT_TRUE(CreateDirectoryW(downloads.c_str(), nullptr));
    // cfg.ini names an existing download folder as gamepath. The run must keep it, create no Games
    // folder, and leave the file byte for byte as written.
    std::string ini = "[velmora]\r\ngamepath=" + std::string(downloads.begin(), downloads.end()) + "\r\n";
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"cfg.ini", ini));
    browser_.RunToEnd("first_run", "startup\ninit\nuninit\n");
    for (const wchar_t *folder : {L"png", L"Skin", L"ico"})
        EXPECT_TRUE(FileExists(DataDir() + folder)) << folder;
    EXPECT_FALSE(FileExists(DataDir() + L"Games"));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(DataDir() + L"cfg.ini", &after));
    EXPECT_EQ(ini, after);
}

TEST_F(BrowserTest, TallopSwitchQuitsWithoutTheMutexAndHandsOverTheRestOfTheLine)
{
    // StartupCheck 1 tells the browser to quit, and the single-instance mutex is not taken. The
    // helper is started once, and its command line ends with "/param=" followed by the rest of the
    // original line, quotes included.
    auto log = browser_.RunToEnd("tallop_switch", "startup\nmutex\n", L"--tallop=a b \"c\"");
    EXPECT_EQ(1, CountLines(log, "StartupCheck 1"));
    EXPECT_EQ(1, CountLines(log, "mutex 0"));
    auto calls = TallopCalls(browser_);
    ASSERT_EQ(1u, calls.size());
    const std::string expected = "/param=a b \"c\"";
    ASSERT_GE(calls[0].size(), expected.size());
    EXPECT_EQ(expected, calls[0].substr(calls[0].size() - expected.size())) << calls[0];
}

TEST_F(BrowserTest, TallopSwitchInsideAnAddressIsNoSwitch)
{
    // A link handed to the browser must not start Tallop elevated nor make the browser quit.
    auto log = browser_.RunToEnd("tallop_in_address", "startup\nmutex\nuninit\n",
                                 L"\"http://127.0.0.1:9/?next=--tallop=/evil x\" http://h/?a=--tallop=y");
    EXPECT_EQ(1, CountLines(log, "StartupCheck 0"));
    EXPECT_EQ(1, CountLines(log, "mutex 1"));
    EXPECT_TRUE(TallopCalls(browser_, 3000).empty());
}

TEST_F(BrowserTest, RunTallopStartsTallopFromTheBrowserFolder)
{
    browser_.RunToEnd("run_tallop", "tallop hello world\n");
    auto calls = TallopCalls(browser_);
    ASSERT_EQ(1u, calls.size());
    std::string call = calls[0];
    // The path part is compared lowercased on both sides, so a difference in case does not matter.
    // The parameter suffix is checked on the original text.
    std::transform(call.begin(), call.end(), call.begin(), ::tolower);
    EXPECT_NE(std::string::npos, call.find(Narrow(browser_.path()) + "tallop.exe")) << calls[0];
    EXPECT_EQ(" /param=hello world", calls[0].substr(calls[0].find(" /param=")));
}

TEST_F(BrowserTest, UserGamesAreFilledOnlyWhenTheArrayHasRoomBeyondTheCount)
{
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"usergame.xml",
                               "<?xml version='1.0' encoding='UTF-8'?>\r\n"
                               "<user_games userid=\"default_user\"><default_user>"
                               "<app id=\"5\" rank=\"2\"/><app id=\"7\" rank=\"1\"/>"
                               "<app id=\"9\" rank=\"3\"/></default_user></user_games>"));
    // With three games, sizes 0 and 3 still report count 3 but fill nothing. Size 4 fills them in
    // rank order: rank 1 is 7, rank 2 is 5, rank 3 is 9.
    auto log = browser_.RunToEnd("user_games", "startup\ninit\nuser_games 0\nuser_games 3\n"
                                               "user_games 4\nuninit\n");
    EXPECT_EQ(1, CountLines(log, "GetUserGames 0 count=3 filled=[]"));
    EXPECT_EQ(1, CountLines(log, "GetUserGames 3 count=3 filled=[]"));
    EXPECT_EQ(1, CountLines(log, "GetUserGames 4 count=3 filled=[7,5,9]"));
}

// A data file as damage may leave it: its root, then elements nested 100,000 deep.
std::string NestedTooDeep(const std::string &root)
{
    // 100,000 levels, far deeper than any document the library accepts.
    const int depth = 100000;
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\r\n<" + root + ">";
    for (int i = 0; i < depth; ++i)
        text += "<app>";
    for (int i = 0; i < depth; ++i)
        text += "</app>";
    return text + "</" + root + ">";
}

// The root element's name and its number of child elements; "<unreadable>" when the file
// does not load.
std::string RootOf(const std::wstring &path, int *children)
{
    XmlDocW doc;
    XmlElementW root;
    // On failure, *children is left as the caller set it.
    if (!doc.LoadFile(path.c_str()) || !doc.GetRoot(root))
        return "<unreadable>";
    *children = XmlChildListW(root).ChildElementCount();
    return WideToUtf8(root.GetElementName());
}

// Every XML file the game centre reads at start, each holding something: an LDPlayer game in
// the catalogue with its download record, another game of type 2 whose files are listed as
// present, and both in the user's list.
void WriteDataFiles(const std::wstring &present_folder)
{
    const std::string declaration = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
    const std::string catalogue = "<gamesinfo><app id='501' name='Road' package='com.velmora.road' "
                                  "platform='leidian' apk_url='http://127.0.0.1:9/road.apk'/>"
                                  "</gamesinfo>";
    const std::string game_info = "<gamesinfo><game id='77' type='2' name='Web'/></gamesinfo>";
    const std::string local_games = "<localgames><game id='77' type='2' path='" +
                                    WideToUtf8(present_folder) + "'/></localgames>";
    const std::string user_games = "<user_games userid='default_user'><default_user>"
                                   "<app id='501' rank='1'/><app id='77' rank='2'/>"
                                   "</default_user></user_games>";
    // The download record points at a package file in the game folder, and the local game at
    // present_folder, which the caller passes as the browser folder.
    const std::string apk = WideToUtf8(GameDir()) + "com.velmora.road.apk";
    const std::string downloads =
        "<download><item id='1' url='http://127.0.0.1:9/road.apk' filepath='" + apk +
        "' android_id='501' progress='40'/></download>";
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"AndroidGameInfo.xml", declaration + catalogue));
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"kwgameinfo.xml", declaration + game_info));
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"localgame.xml", declaration + local_games));
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"usergame.xml", declaration + user_games));
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"Download.xml", declaration + downloads));
}

TEST_F(BrowserTest, DataFilesNestedTooDeepAreSetAsideAndTheBrowserRunsOn)
{
    struct Case {
        const wchar_t *file;
        const char *root;
        bool reset;               // replaced by an empty document; otherwise only read
        const char *user_games;   // GetUserGames after the start
    } cases[] = {
        {L"AndroidGameInfo.xml", "gamesinfo", true, "count=2 filled=[501,77]"},
        {L"kwgameinfo.xml", "gamesinfo", true, "count=2 filled=[501,77]"},
        {L"usergame.xml", "user_games", true, "count=0 filled=[]"},
        {L"Download.xml", "download", true, "count=2 filled=[501,77]"},
        {L"localgame.xml", "localgames", false, "count=2 filled=[501,77]"},
    };
    // Each case starts from a fresh data folder holding every file, then replaces one file with a
    // deeply nested version.
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.file));
        ResetDataDir();
        WriteDataFiles(browser_.path());
        const std::wstring path = DataDir() + c.file;
        const std::string deep = NestedTooDeep(c.root);
        ASSERT_TRUE(WriteWholeFile(path, deep));

        auto log = browser_.RunToEnd("deep", "startup\ninit\nuser_games 4\npump 500\nuninit\n");
        // A damaged user list leaves no games. Any other damaged file leaves both games in the
        // list.
        EXPECT_EQ(1, CountLines(log, std::string("GetUserGames 4 ") + c.user_games));
        if (c.reset) {
            EXPECT_TRUE(ReadText(path + L".bak") == deep) << "the damaged file was not kept aside";
            if (ReadText(path) == deep) {
                ADD_FAILURE() << "the damaged file was not replaced";
                // Skips the reload checks, which would only repeat the same failure on the deep
                // file.
                continue;
            }
            int children = -1;
            EXPECT_EQ(c.root, RootOf(path, &children));
            EXPECT_EQ(0, children);
        } else {
            EXPECT_TRUE(ReadText(path) == deep) << "a file the game centre only reads was changed";
            EXPECT_FALSE(FileExists(path + L".bak"));
        }
    }
}

TEST_F(BrowserTest, ListenersHearListChangesOnTheBrowserThreadOnly)
{
    // Both listeners must hear the add and the remove exactly once, on the browser's own thread.
    // Afterwards the saved user list must not contain the removed id.
    auto log = browser_.RunToEnd("listeners", "startup\ninit\nadd_listener L1\nadd_listener L2\n"
                                              "open 1234\npump 1500\nremove 1234\npump 1500\nuninit\n");
    for (const char *name : {"L1", "L2"}) {
        EXPECT_EQ(1, CountLines(log, std::string("listener ") + name + " OnGameAdded 1234 thread=ui"));
        EXPECT_EQ(1, CountLines(log, std::string("listener ") + name + " OnGameRemoved 1234 thread=ui"));
    }
    EXPECT_EQ(1, CountLines(log, "host OnOpenGame thread=ui"));
    for (const std::string &line : log)
        EXPECT_EQ(std::string::npos, line.find("thread=other")) << line;
    std::string list;
    ASSERT_TRUE(ReadWholeFile(DataDir() + L"usergame.xml", &list));
    EXPECT_EQ(std::string::npos, list.find("1234"));
}

TEST_F(BrowserTest, RemoveListenerDropsOnlyTheFirstOfTwoRegistrations)
{
    // L1 is registered twice and removed once, so it still hears the game once. Removing L3, which
    // was never registered, changes nothing.
    auto log = browser_.RunToEnd("remove_listener", "startup\ninit\nadd_listener L1\nadd_listener L1\n"
                                                    "add_listener L2\nremove_listener L1\n"
                                                    "remove_listener L3\nopen 4321\npump 1500\nuninit\n");
    EXPECT_EQ(1, CountLines(log, "listener L1 OnGameAdded 4321 thread=ui"));
    EXPECT_EQ(1, CountLines(log, "listener L2 OnGameAdded 4321 thread=ui"));
    EXPECT_FALSE(HasLineStartingWith(log, "listener L3"));
}

TEST_F(BrowserTest, UnionIdsComeFromUndataIniOnceAndDefIsEmpty)
{
    struct Case {
        const char *undata;   // null: no file
        const char *union_id;
        const char *union_id2;
    } cases[] = {
        {nullptr, "[]", "[]"},
        {"[setting]\r\nunion=abc\r\nunion2=def\r\n", "[abc]", "[]"},
        {"[setting]\r\nunion=\r\nunion2=x7\r\n", "[]", "[x7]"},
    };
    for (const Case &c : cases) {
        // Each case starts without the file, or with the given content. The "ini ... changed"
        // commands rewrite the values during the run.
        DeleteFileW((browser_ / L"undata.ini").c_str());
        if (c.undata)
            WriteWholeFile(browser_ / L"undata.ini", c.undata);
        auto log = browser_.RunToEnd("union", "union\nunion2\nini union changed\nini union2 changed\n"
                                              "union\nunion2\n");
        // Each id appears twice with the same value, so the values read at first are kept after
        // the rewrite. An empty union gives []; union2=def is reported as [], while x7 is
        // reported.
        EXPECT_EQ(2, CountLines(log, std::string("GetUnionId ") + c.union_id)) << (c.undata ? c.undata : "no file");
        EXPECT_EQ(2, CountLines(log, std::string("GetUnionId2 ") + c.union_id2)) << (c.undata ? c.undata : "no file");
    }
}

TEST_F(BrowserTest, ClientVersionIsTheBrowsersAndPcIdIsHex)
{
    auto log = browser_.RunToEnd("ids", "version\npcid\npcid\n");
    EXPECT_EQ(1, CountLines(log, "GetClientVersion [7.3.5.9]"));
    std::string pc_id = Value(log, "GetPcId [");
    // 33 characters: 32 hex digits followed by the closing bracket.
    ASSERT_EQ(33u, pc_id.size()) << pc_id;
    EXPECT_EQ(std::string::npos, pc_id.substr(0, 32).find_first_not_of("0123456789abcdef"));
    // Both calls give the same id.
    EXPECT_EQ(2, CountLines(log, "GetPcId [" + pc_id));
    // The uninstaller reports the id through the same foundation code this process links.
    EXPECT_EQ(GetMachineIdHex(), pc_id.substr(0, 32));
}

} // namespace
