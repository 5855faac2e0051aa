// Downloads of the game centre as the browser meets them: the browser stand-in loads
// Ludora.dll (dist\x64) from its folder, with the engine stand-in in "MiniTP" beside it, under
// Wine, and the game's APK comes from the loopback test server. The library keeps its files in
// the Wine prefix's real local application-data folder ("Velmora"); each test starts from, and
// leaves, a folder without them.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/strings.h"
#include "tests/support/browser_install.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tencent_keys.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"

using namespace browser_support;
using namespace testing_support;

namespace {

// Game id used throughout; HeardBy filters listener lines by it, and the scenarios open and await
// it as "501".
const int kGame = 501;
const char kPackage[] = "com.velmora.road";

// Where a finished download lands, e.g. GameDir() + "com.velmora.road.apk". An unfinished one
// exists only as this path plus ".td".
std::wstring ApkPath()
{
    return GameDir() + Utf8ToWide(kPackage) + L".apk";
}

// One OnTaskStateChanged report parsed from the browser log: the state number, the progress
// fraction and whether it arrived on the UI thread.
struct Heard {
    int state;
    float progress;
    bool on_ui_thread;
};

// What one listener heard of one game, in order.
std::vector<Heard> HeardBy(const std::vector<std::string> &lines, const std::string &listener, int game)
{
    std::vector<Heard> heard;
    // Matching listener and game together keeps L1's and L2's reports apart and ignores other
    // games, such as 502 in the restart test.
    const std::string prefix = "listener " + listener + " OnTaskStateChanged " + std::to_string(game) + " ";
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Zero-initialised, and kept only when all three fields parse, so a short or malformed
        // line is dropped rather than half-filled.
        Heard one{};
        // %31s leaves room for the terminator in the 32-byte buffer, so a long thread token is cut
        // short rather than overflowing.
        char thread[32] = {};
        if (sscanf(line.c_str() + prefix.size(), "%d %f %31s", &one.state, &one.progress, thread) == 3) {
            // Any token other than exactly "thread=ui" counts as off the UI thread.
            one.on_ui_thread = std::string(thread) == "thread=ui";
            heard.push_back(one);
        }
    }
    return heard;
}

class DownloadBrowserTest : public ::testing::Test {
protected:
    // Every test starts from an empty data folder, the working engine beside the browser, a
    // reachable server and the console file present. The APK body is generated once per test so
    // downloads can be compared byte for byte.
    void SetUp() override
    {
        ResetDataDir();
        ASSERT_TRUE(browser_.ready());
        ASSERT_TRUE(engine_test::InstallEngine(browser_.path()));
        ASSERT_TRUE(server_.Available());
        SetConsolePresent(true);
        // 150000 pattern bytes at 40000 bytes a second take about 3.75 seconds, long enough for at
        // least two per-second progress reports.
        apk_ = engine_test::PatternBytes(150000, 51);
    }
    void TearDown() override
    {
        // Also clears the keys the restart test installs, so no later test sees them.
        ClearDataDir();
        ClearTencentKeys();
    }

    void SetConsolePresent(bool present)
    {
        // The Leidian folder is created in both cases; only the console file inside it comes and
        // goes.
        CreateDirectoryW((GameDir() + L"Leidian").c_str(), nullptr);
        if (present)
            WriteWholeFile(GameDir() + L"Leidian\\ldconsole.exe", "console");
        else
            DeleteFileW((GameDir() + L"Leidian\\ldconsole.exe").c_str());
    }
    // The catalogue knows the LDPlayer game; its APK comes at `rate` bytes a second.
    void CatalogueGame(int rate, const std::string &extra_apps = "")
    {
        Json::Value response;
        response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(apk_.data()), apk_.size());
        // A rate of 0 adds no "rate" key, so the APK is served without a set throttle.
        if (rate)
            response["rate"] = rate;
        ASSERT_TRUE(server_.Route("/apk/road.apk", response));
        // The catalogue lists game 501 with its APK URL on the loopback server; extra_apps appends
        // further <app> entries inside <gamesinfo>.
        ASSERT_TRUE(WriteWholeFile(
            DataDir() + L"AndroidGameInfo.xml",
            "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo><app id='" + std::to_string(kGame) +
                "' name='Road' image='' package='" + kPackage + "' platform='leidian' apk_url='" +
                server_.BaseUrl() + "/apk/road.apk'/>" + extra_apps + "</gamesinfo>"));
    }
    // Rules such as "fail /apk/road 112" are written for the engine to act on in the next run.
    void Control(const std::string &rules) { engine_test::WriteControl(browser_.path(), rules); }
    std::string EngineLog() { return engine_test::EngineLog(browser_.path()); }

    // The stand-in, the library and the engine.
    BrowserInstall browser_;
    TestHttpServer server_;
    std::string apk_;
};

TEST_F(DownloadBrowserTest, AnOpenedGameDownloadsWithItsProgressHeardEverySecondThenGoesToInstall)
{
    CatalogueGame(40000);
    // Waits up to 60 s for state 8, then pumps 1.5 s more so late callbacks reach both listeners
    // before uninit.
    auto log = browser_.RunToEnd("road", "startup\ninit\nadd_listener L1\nadd_listener L2\nopen 501\n"
                                         "await 501 8 60000\npump 1500\nuninit\n");
    EXPECT_EQ(1, CountLines(log, "await 501 8 60000 ok"));
    for (const char *listener : {"L1", "L2"}) {
        std::vector<Heard> heard = HeardBy(log, listener, kGame);
        ASSERT_FALSE(heard.empty()) << listener;
        int downloading = 0;
        bool midway = false;
        float last = 0.0f;
        for (const Heard &one : heard) {
            EXPECT_TRUE(one.on_ui_thread);
            // Only state-4 reports are the per-second download reports whose progress is checked.
            if (one.state != 4)
                continue;
            ++downloading;
            // Progress may never go backwards, and midway needs one report strictly between 0 and
            // 1, so a lone 0 followed by 1 fails.
            EXPECT_GE(one.progress, last);
            last = one.progress;
            midway = midway || (one.progress > 0.0f && one.progress < 1.0f);
        }
        EXPECT_GE(downloading, 2) << listener << ": one report a second while it downloads";
        EXPECT_TRUE(midway) << listener;
        // First report state 4 and last state 8: nothing is reported before the download starts or
        // after it hands over.
        EXPECT_EQ(8, heard.back().state) << listener;
        EXPECT_EQ(4, heard.front().state) << listener;
    }
    EXPECT_EQ(apk_, ReadText(ApkPath()));
    EXPECT_NE(std::string::npos, ReadText(DataDir() + L"Download.xml").find("android_id=\"501\""));
    const std::string engine = EngineLog();
    // One init, one proxy setting, exactly one task with this URL, file name and game folder, and
    // one shutdown.
    EXPECT_EQ(1, CountOf(engine, "XL_Init"));
    EXPECT_EQ(1, CountOf(engine, "XL_SetProxy 1"));
    EXPECT_EQ(1, CountOf(engine, "XL_CreateTask 1 url=" + server_.BaseUrl() + "/apk/road.apk file=" + kPackage +
                                     ".apk folder=" + WideToUtf8(GameDir())));
    EXPECT_EQ(1, CountOf(engine, "XL_UnInit"));
}

TEST_F(DownloadBrowserTest, AGameTheCatalogueLacksGetsItsDetailsFromTheServiceAndDownloads)
{
    // The installation points the maker's game-detail service at the test server.
    ASSERT_TRUE(WriteWholeFile(browser_.path() + L"Ludora.ini",
                               "[settings]\r\nmobile_app_service=" + server_.BaseUrl() + "/mobile\r\n"));
    // The catalogue lists only 501, so game 503 must be looked up through the service route below.
    CatalogueGame(40000);
    Json::Value answer;
    answer["data"]["gid"] = 503;
    answer["data"]["gName"] = "Fetched";
    answer["data"]["package_name"] = "com.velmora.fetched";
    answer["data"]["platform"] = "leidian";
    answer["data"]["apk_url"] = server_.BaseUrl() + "/apk/road.apk";
    ASSERT_TRUE(server_.RouteBody("/mobile/quillet/NewsApi/getGameDetailInfo", Json::FastWriter().write(answer)));
    auto log = browser_.RunToEnd("fetched", "startup\ninit\nadd_listener L1\nopen 503\nawait 503 8 60000\nuninit\n");
    DeleteFileW((browser_.path() + L"Ludora.ini").c_str());
    EXPECT_EQ(1, CountLines(log, "await 503 8 60000 ok"));
    // Consecutive repeats collapse, so the check is on the order of distinct states: 1, 2, 4, then
    // 8.
    std::vector<int> states;
    for (const Heard &one : HeardBy(log, "L1", 503)) {
        if (states.empty() || states.back() != one.state)
            states.push_back(one.state);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 4, 8}), states);
    // The file is named from the service's package_name, not from the catalogue.
    EXPECT_EQ(apk_, ReadText(GameDir() + L"com.velmora.fetched.apk"));
}

TEST_F(DownloadBrowserTest, AnEngineThatFailsEndsTheDownloadInTheErrorStateAndKeepsOtherRecords)
{
    // An unrelated download record that must survive every failure unchanged, string for string.
    const std::string other_item = "<item id=\"1\" url=\"http://h/other.bin\" filepath=\"" +
                                   WideToUtf8(GameDir()) + "other.bin\" progress=\"30\" />";
    struct Case {
        const char *name;
        engine_test::EngineBuild build;
        const char *control;
        bool remove_engine;
    } cases[] = {
        {"transfer_fails", engine_test::EngineBuild::kWorking, "fail /apk/road 112\n", false},
        {"vanished_task", engine_test::EngineBuild::kWorking, "vanish /apk/road\n", false},
        {"init_fails", engine_test::EngineBuild::kWorking, "init_fail\n", false},
        {"no_entries", engine_test::EngineBuild::kNoEntries, "", false},
        {"no_engine", engine_test::EngineBuild::kWorking, "", true},
    };
    // Each pass rebuilds the catalogue, a Download.xml holding only other_item, the engine build
    // and its rules. It then clears the data folder and restores the console file itself, because
    // TearDown runs only once after all cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueGame(40000);
        ASSERT_TRUE(WriteWholeFile(DataDir() + L"Download.xml",
                                   "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + other_item + "</download>"));
        ASSERT_TRUE(engine_test::InstallEngine(browser_.path(), c.build));
        if (c.remove_engine)
            DeleteFileW((engine_test::EngineDir(browser_.path()) + L"xldl.dll").c_str());
        Control(c.control);
        auto log = browser_.RunToEnd(c.name, "startup\ninit\nadd_listener L1\nopen 501\nawait 501 10 30000\n"
                                             "pump 1200\nuninit\n");
        EXPECT_EQ(1, CountLines(log, "await 501 10 30000 ok"));
        std::vector<Heard> heard = HeardBy(log, "L1", kGame);
        ASSERT_FALSE(heard.empty());
        // Whatever the failure, the last report is state 10 and no finished APK exists, while the
        // records keep the other item and add one for 501.
        EXPECT_EQ(10, heard.back().state);
        EXPECT_FALSE(GetFileAttributesW(ApkPath().c_str()) != INVALID_FILE_ATTRIBUTES);
        const std::string records = ReadText(DataDir() + L"Download.xml");
        EXPECT_NE(std::string::npos, records.find(other_item)) << records;
        EXPECT_NE(std::string::npos, records.find("android_id=\"501\"")) << records;
        ClearDataDir();
        CreateDirectoryW(GameDir().c_str(), nullptr);
        SetConsolePresent(true);
    }
    // Reinstalls the working engine, since the last cases replaced or removed it.
    ASSERT_TRUE(engine_test::InstallEngine(browser_.path()));
}

TEST_F(DownloadBrowserTest, OpeningADownloadingGamePausesItAndOpeningItAgainResumesWhereItStopped)
{
    // At 30000 bytes a second, progress 0.1 (15000 of 150000 bytes) arrives after about half a
    // second, well before the end.
    CatalogueGame(30000);
    // The second open pauses the running download (state 5); after 2.5 s paused, a third open
    // resumes it.
    auto log = browser_.RunToEnd("pause", "startup\ninit\nadd_listener L1\nopen 501\nawait_progress 501 0.1 30000\n"
                                          "open 501\nawait 501 5 10000\npump 2500\nopen 501\n"
                                          "await 501 8 60000\nuninit\n");
    EXPECT_EQ(1, CountLines(log, "await 501 5 10000 ok"));
    EXPECT_EQ(1, CountLines(log, "await 501 8 60000 ok"));
    std::vector<Heard> heard = HeardBy(log, "L1", kGame);
    float paused_at = -1.0f;
    float first_after_resume = -1.0f;
    bool was_paused = false;
    for (const Heard &one : heard) {
        if (one.state == 5) {
            was_paused = true;
            paused_at = one.progress;
        } else if (was_paused && one.state == 4 && first_after_resume < 0.0f) {
            first_after_resume = one.progress;
        }
    }
    EXPECT_GT(paused_at, 0.05f);
    EXPECT_GE(first_after_resume, paused_at) << "the partial file is kept and continued";
    EXPECT_EQ(apk_, ReadText(ApkPath()));
    const std::string engine = EngineLog();
    // One stop and delete of the first task, a second task for the resume, and a Range request at
    // the server show the partial file was continued, not fetched again.
    EXPECT_EQ(1, CountOf(engine, "XL_StopTask"));
    EXPECT_EQ(1, CountOf(engine, "XL_DeleteTask"));
    EXPECT_EQ(2, CountOf(engine, "XL_CreateTask"));
    bool ranged = false;
    for (const Json::Value &request : server_.Log())
        ranged = ranged || (request["path"].asString() == "/apk/road.apk" && request["headers"].isMember("Range"));
    EXPECT_TRUE(ranged);
}

TEST_F(DownloadBrowserTest, ARestartRestoresHalfDoneDownloadsAndCompletesThem)
{
    // A Tencent game of the user's list whose installer is half fetched, as "downloader.ini" says.
    CatalogueGame(30000, "<app id='502' name='Tencent' package='com.velmora.tencent' platform='tencent' "
                         "apk_url='http://h/dl/installer502.exe'/>");
    // The Tencent emulator is installed, so its game keeps what it had fetched.
    TempDir emulator;
    // The keys are installed for the temporary emulator folder, which then gets its two program
    // files; TearDown clears the keys again.
    ASSERT_TRUE(InstallTencentKeys(emulator.path()));
    for (const wchar_t *program : {L"AndroidEmulator.exe", L"AppMarket.exe"})
        ASSERT_TRUE(WriteWholeFile(emulator / program, "program"));
    // Records game 502 at 40 percent; the second run must report it paused at 0.4.
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"downloader.ini", "[xunlei]\r\ngame_id_502_progress=40\r\n"));
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"usergame.xml",
                               "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\">"
                               "<default_user><app id=\"502\" rank=\"1\"/></default_user></user_games>"));
    // Uninit once 501 passes 20 percent leaves only the ".td" partial file and a progress record.
    auto first = browser_.RunToEnd("first_run", "startup\ninit\nadd_listener L1\nopen 501\n"
                                                "await_progress 501 0.2 30000\nuninit\n");
    EXPECT_EQ(1, CountLines(first, "await_progress 501 0.2 30000 ok"));
    ASSERT_FALSE(GetFileAttributesW(ApkPath().c_str()) != INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(GetFileAttributesW((ApkPath() + L".td").c_str()) != INVALID_FILE_ATTRIBUTES);
    const std::string records = ReadText(DataDir() + L"Download.xml");
    const size_t at = records.find("progress=\"");
    ASSERT_NE(std::string::npos, at) << records;
    // Skips the 10 characters of progress=" to read the number: progress="37" gives 37, expected
    // back as 0.37 after the restart.
    const int stored = atoi(records.c_str() + at + 10);
    EXPECT_GE(stored, 20);
    EXPECT_LT(stored, 100);

    // Empty rules, so the second run's engine has no failure rules.
    Control("");
    auto second = browser_.RunToEnd("second_run", "startup\ninit\nadd_listener L1\npump 1500\nopen 501\n"
                                                  "await 501 8 60000\nuninit\n");
    std::vector<Heard> road = HeardBy(second, "L1", kGame);
    ASSERT_FALSE(road.empty());
    // Restored downloads are first reported paused (state 5) at their stored fraction; 501 then
    // completes when opened.
    EXPECT_EQ(5, road.front().state);
    EXPECT_NEAR(stored / 100.0f, road.front().progress, 0.001f);
    EXPECT_EQ(8, road.back().state);
    std::vector<Heard> tencent = HeardBy(second, "L1", 502);
    ASSERT_FALSE(tencent.empty());
    EXPECT_EQ(5, tencent.front().state);
    EXPECT_NEAR(0.4f, tencent.front().progress, 0.001f);
    EXPECT_EQ(apk_, ReadText(ApkPath()));
    // Completing the restored download leaves a single record for 501.
    EXPECT_EQ(1, CountOf(ReadText(DataDir() + L"Download.xml"), "android_id=\"501\""));
}

TEST_F(DownloadBrowserTest, AListenerThatCallsBackIntoTheLibraryDoesNotDeadlockIt)
{
    // At 80000 bytes a second the 150000-byte APK takes about two seconds, giving several
    // callbacks for the re-entering listener.
    CatalogueGame(80000);
    auto log = browser_.RunToEnd("reenter", "startup\ninit\nreenter_listener R 777\nopen 501\n"
                                            "await 501 8 60000\npump 1500\nuninit\n");
    int reentered = 0;
    for (const std::string &line : log)
        reentered += line.compare(0, 21, "listener R reentered ") == 0;
    EXPECT_GE(reentered, 3);
    EXPECT_EQ(1, CountLines(log, "await 501 8 60000 ok"));
    EXPECT_EQ(apk_, ReadText(ApkPath()));
}

TEST_F(DownloadBrowserTest, TruncatedRecordFilesAreSetAsideAndTheDownloadStillRuns)
{
    CatalogueGame(0);
    const std::string truncated = "<?xml version='1.0' encoding='UTF-8'?>\r\n<download><item id='1' url='http://h/x";
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"Download.xml", truncated));
    // Both record files are cut off mid-content, so neither can be read.
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"downloader.ini", "[xunlei\r\ngame_id_501_progress"));
    auto log = browser_.RunToEnd("truncated", "startup\ninit\nadd_listener L1\nopen 501\nawait 501 8 60000\nuninit\n");
    EXPECT_EQ(1, CountLines(log, "await 501 8 60000 ok"));
    // The damaged Download.xml is kept byte for byte as Download.xml.bak, and the download still
    // completes.
    EXPECT_EQ(truncated, ReadText(DataDir() + L"Download.xml.bak"));
    EXPECT_EQ(apk_, ReadText(ApkPath()));
}

} // namespace
