// The road of one request as the browser meets it, with every outside program in place: the
// browser stand-in loads Ludora.dll from its folder under Wine, beside it the download-engine
// stand-in, the RAR-library stand-in ("unrar.dll" over libarchive), the packaging tools
// ("aapt.exe" stand-in, Info-ZIP "unzip.exe"); the maker's services and the files are on the
// loopback server, and the LDPlayer component that the library downloads carries the signed
// console stand-in. The library keeps its files in the Wine prefix's local application-data
// folder ("Velmora"); each test starts from, and leaves, a folder without them.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/strings.h"
#include "tests/support/browser_install.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"

using namespace browser_support;
using namespace testing_support;

namespace {

// Game id for the fetched game; the local APK in the same test becomes game 9000000.
const int kGame = 601;
const char kPackage[] = "com.velmora.road";
const char kDetailPath[] = "/mobile/quillet/NewsApi/getGameDetailInfo";

// Test data sits under the test binaries' "emu" folder, e.g. Fixture(L"apk\\road.apk").
std::wstring Fixture(const wchar_t *name)
{
    return TestBinDir() + L"emu\\" + name;
}

// Exact whole-line match; a line with any extra text does not count.
bool Has(const std::vector<std::string> &lines, const std::string &wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The states one listener heard of one game, each change once.
std::vector<int> StatesHeard(const std::vector<std::string> &lines, int game)
{
    // Only listener L1 is read, and consecutive repeats collapse, so the result is the order of
    // distinct states.
    std::vector<int> states;
    const std::string prefix = "listener L1 OnTaskStateChanged " + std::to_string(game) + " ";
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        // atoi stops at the space before the progress, so only the state number is read.
        const int state = atoi(line.c_str() + prefix.size());
        if (states.empty() || states.back() != state)
            states.push_back(state);
    }
    return states;
}

std::vector<std::string> TextsHeard(const std::vector<std::string> &lines)
{
    std::vector<std::string> texts;
    const std::string prefix = "listener L1 OnStatusText ";
    for (const std::string &line : lines) {
        // Drops the trailing " thread=..." part. If a line lacks it, rfind gives npos and substr
        // keeps the rest of the line.
        if (line.compare(0, prefix.size(), prefix) == 0)
            texts.push_back(line.substr(prefix.size(), line.rfind(" thread=") - prefix.size()));
    }
    return texts;
}

std::string Base64Of(const std::string &bytes)
{
    return Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

class EmulatorBrowserTest : public ::testing::Test {
protected:
    // Besides the shared setup, Ludora.ini points the game-detail and game-box services at the
    // loopback server and names the signer whose installers may run.
    void SetUp() override
    {
        ResetDataDir();
        ASSERT_TRUE(browser_.ready());
        ASSERT_TRUE(engine_test::InstallEngine(browser_.path()));
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(WriteWholeFile(browser_.path() + L"Ludora.ini",
                                   "[settings]\r\nmobile_app_service=" + server_.BaseUrl() +
                                       "/mobile\r\ngame_box_service=" + server_.BaseUrl() +
                                       "/box\r\ntencent_installer_signer=Velmora Test Signer\r\n"));
    }
    void TearDown() override { ClearDataDir(); }

    // Routes path to the given bytes; rate 0 leaves the transfer unthrottled.
    void Serve(const std::string &path, const std::string &bytes, int rate)
    {
        Json::Value response;
        response["body_b64"] = Base64Of(bytes);
        if (rate)
            response["rate"] = rate;
        ASSERT_TRUE(server_.Route(path, response));
    }

    // Every outside program of the road.
    BrowserInstall browser_{{L"unrar_standin.dll", L"unrar.dll"}, {L"aapt_standin.exe", L"aapt.exe"},
                            {L"emu\\unzip.exe", L"unzip.exe"},
                            {L"emu\\badging\\road.txt", L"badging\\road.txt"},
                            {L"emu\\badging\\local.txt", L"badging\\local.txt"}};
    TestHttpServer server_;
};

TEST_F(EmulatorBrowserTest, AnUnseenGameIsFetchedInstalledWithItsEmulatorLaunchedAndRemoved)
{
    // The game's details, its APK and the LDPlayer component, all from the maker's services.
    Json::Value answer;
    answer["data"]["gid"] = kGame;
    answer["data"]["gName"] = "Road";
    answer["data"]["package_name"] = kPackage;
    answer["data"]["platform"] = "leidian";
    answer["data"]["apk_url"] = server_.BaseUrl() + "/apk/road.apk";
    ASSERT_TRUE(server_.RouteBody(kDetailPath, Json::FastWriter().write(answer)));
    const std::string apk = ReadText(Fixture(L"apk\\road.apk"));
    // A third of the size plus one per second keeps the transfer just under three seconds, e.g.
    // 300000 bytes at 100001 bytes a second.
    Serve("/apk/road.apk", apk, static_cast<int>(apk.size() / 3) + 1);   // some seconds downloading
    const std::string component = ReadText(Fixture(L"rar\\component.rar"));
    ASSERT_FALSE(component.empty());
    // About three seconds of component download, long enough to produce progress texts.
    Serve("/box/redirect/leidian/", component, static_cast<int>(component.size() / 3));
    const std::wstring local_apk = browser_.path() + L"local.apk";
    // A copy outside the game folder, later handed to the "apk" command.
    ASSERT_TRUE(CopyFileW(Fixture(L"apk\\local.apk").c_str(), local_apk.c_str(), FALSE));

    // Opens 601 and waits for state 9, opens it again to launch, removes it, then adds the local
    // APK and waits for its game; the whole run may take 240 s.
    auto log = browser_.RunToEnd("road", "startup\ninit\nadd_listener L1\nopen 601\nawait 601 9 150000\n"
                                         "open 601\npump 3000\nremove 601\npump 3000\n"
                                         "apk " + WideToUtf8(local_apk) + "\nawait 9000000 9 60000\nuninit\n",
                                 L"", 240000);
    EXPECT_TRUE(Has(log, "await 601 9 150000 ok"));

    // Looked up, waiting for the component, downloading, installing, installed.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 8, 9}), StatesHeard(log, kGame));
    const std::vector<std::string> texts = TextsHeard(log);
    const std::vector<std::string> component_texts = {"开始下载Quillet雷电模拟器组件", "正在安装Quillet雷电模拟器组件...",
                                                      "安装Quillet雷电模拟器组件 安装完成，开始下载游戏."};
    // Each search starts where the previous text was found, so the texts must come in this order,
    // with others allowed between them.
    auto at = texts.begin();
    for (const std::string &text : component_texts) {
        at = std::find(at, texts.end(), text);
        EXPECT_NE(texts.end(), at) << text << " in order";
    }
    // The progress text carries a changing percentage, so only its prefix is matched.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string &text) {
        return text.find("正在下载Quillet雷电模拟器组件, 下载进度：") == 0;
    }));

    // The component came from the game-box service, unpacked into the game folder.
    const std::string engine = engine_test::EngineLog(browser_.path());
    EXPECT_EQ(1, CountOf(engine, "url=" + server_.BaseUrl() + "/box/redirect/leidian/ file=Leidian.rar"));
    EXPECT_EQ(1, CountOf(engine, "url=" + server_.BaseUrl() + "/apk/road.apk file=com.velmora.road.apk"));
    // The archive is gone after unpacking, and version.txt shows the component landed in the
    // Leidian folder.
    EXPECT_FALSE(GetFileAttributesW((GameDir() + L"Leidian.rar").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ("component 1\n", ReadText(GameDir() + L"Leidian\\version.txt"));

    // Installed, launched by the second open, uninstalled by the removal.
    const std::string console = ReadText(GameDir() + L"Leidian\\ldconsole.exe.log");
    const std::string apk_path = WideToUtf8(GameDir()) + "com.velmora.road.apk";
    EXPECT_EQ(1, CountOf(console, "installapk --index 0 --filename \"" + apk_path + "\" --wait --hide")) << console;
    EXPECT_EQ(1, CountOf(console, "launchex --index 0 --packagename com.velmora.road")) << console;
    EXPECT_EQ(1, CountOf(console, "uninstallapp --index 0 --packagename com.velmora.road")) << console;
    // The console log must show install before launch and launch before uninstall.
    EXPECT_LT(console.find("installapk"), console.find("launchex"));
    EXPECT_LT(console.find("launchex"), console.find("uninstallapp"));
    EXPECT_FALSE(GetFileAttributesW(Utf8ToWide(apk_path).c_str()) != INVALID_FILE_ATTRIBUTES) << "its APK went";
    EXPECT_TRUE(Has(log, "listener L1 OnGameRemoved 601 thread=ui"));
    EXPECT_EQ(std::string::npos, ReadText(DataDir() + L"usergame.xml").find("id=\"601\""));

    // The local file became game 9000000 and went through LDPlayer as well.
    EXPECT_TRUE(Has(log, "AddLocalApk 1"));
    EXPECT_TRUE(Has(log, "await 9000000 9 60000 ok"));
    EXPECT_EQ("com.velmora.local|", ReadText(GameDir() + L"Leidian\\data\\apps.text"));
    EXPECT_EQ(1, CountOf(console, "installapk --index 0 --filename \"" + WideToUtf8(local_apk) + "\""));
    // The id after the local game's 9000000 is stored as the next base id.
    EXPECT_NE(std::string::npos, ReadText(DataDir() + L"cfg.ini").find("baseid=9000001"));
}

TEST_F(EmulatorBrowserTest, ATencentGameRunsOnlyAnInstallerSignedByTheExpectedSigner)
{
    // Each game gets a different installer binary. Only the one signed by the configured signer
    // reaches state 9; the others end in 10.
    struct Installer {
        int game;
        const wchar_t *stand_in;
        int state;   // what the listener hears once the installer is there
    } installers[] = {
        {602, L"newer_signed.exe", 9},
        {603, L"newer_tampered.exe", 10},
        {604, L"newer_other.exe", 10},
        {605, L"newer_unsigned.exe", 10},
    };
    std::string apps;
    std::string scenario = "startup\ninit\nadd_listener L1\n";
    // All four games are opened before any is awaited, so their downloads overlap.
    for (const Installer &installer : installers) {
        const std::string name = "setup" + std::to_string(installer.game) + ".exe";
        Serve("/dl/" + name, ReadText(TestBinDir() + L"signed\\" + installer.stand_in), 0);
        apps += "<app id='" + std::to_string(installer.game) + "' name='T' package='com.velmora.t" +
                std::to_string(installer.game) + "' platform='tencent' apk_url='" + server_.BaseUrl() + "/dl/" +
                name + "'/>";
        scenario += "open " + std::to_string(installer.game) + "\n";
    }
    for (const Installer &installer : installers)
        scenario += "await " + std::to_string(installer.game) + " " + std::to_string(installer.state) + " 60000\n";
    scenario += "pump 2000\nuninit\n";
    // Written directly, so none of these games needs a lookup from the service.
    ASSERT_TRUE(WriteWholeFile(DataDir() + L"AndroidGameInfo.xml",
                               "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo>" + apps + "</gamesinfo>"));

    auto log = browser_.RunToEnd("tencent", scenario, L"", 240000);
    for (const Installer &installer : installers) {
        SCOPED_TRACE(installer.game);
        EXPECT_TRUE(Has(log, "await " + std::to_string(installer.game) + " " + std::to_string(installer.state) +
                                 " 60000 ok"));
        const std::wstring path = DataDir() + L"installers\\setup" + std::to_wstring(installer.game) + L".exe";
        const std::string run = ReadText(path + L".log");
        // The accepted installer is kept unchanged and run once with the logged command line.
        // Refused ones are never run and are deleted after download.
        if (installer.state == 9) {
            EXPECT_EQ(ReadText(TestBinDir() + L"signed\\" + installer.stand_in), ReadText(path))
                << "downloaded, kept";
            EXPECT_EQ("\"" + WideToUtf8(path) +
                          "\"  -from 5566 -install_aow_rootfs -supplyid 700205647 -msgwnd 0 -launchservice\n",
                      run);
        } else {
            EXPECT_EQ("", run) << "never started";
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()))
                << "downloaded, refused, removed";
        }
    }
}

} // namespace
