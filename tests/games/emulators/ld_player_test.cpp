// The LDPlayer emulator through its console stand-in: the installed-package list, package
// names, the signature check of the console, its commands and their time limits, installs
// one at a time, launches and removals, and the component's download and unpack through the
// engine stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/signature.h"
#include "foundation/strings.h"
#include "games/emulators/folder_tree.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/package_name.h"
#include "games/tasks/android_task.h"
#include "tests/games/emulators/emulators_env.h"
#include "tests/games/engine/engine_fixture.h"

using namespace emulators_test;

namespace {

const char kStarted[] = "开始下载Quillet雷电模拟器组件";
const char kInstalling[] = "正在安装Quillet雷电模拟器组件...";
const char kInstalled[] = "安装Quillet雷电模拟器组件 安装完成，开始下载游戏.";
const char kFailed[] = "安装Quillet雷电模拟器组件 安装失败，请重新下载游戏";
const char kProgressPrefix[] = "正在下载Quillet雷电模拟器组件, 下载进度：";

int StateOf(int game_id)
{
    s_AndroidGAMETASK task;
    return CAndroidTaskMgr::Instance().CopyTask(game_id, task) ? task.state : -1;
}

void ListTask(int game_id, const std::wstring &package, int state)
{
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.package = package;
    task.platform = L"leidian";
    task.state = state;
    CAndroidTaskMgr::Instance().AddOrUpdateTask(task);
}

// An APK in the game folder named after its package, as a download leaves it.
std::wstring PlaceApk(const wchar_t *fixture, const std::wstring &package)
{
    const std::wstring path = GameDir() + package + L".apk";
    EXPECT_TRUE(CopyInto(FixtureDir() + L"apk\\" + fixture + L".apk", path));
    return path;
}

class LdPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProgramFolder(L"unrar_standin.dll");
        InstallConsole("signed");
        TakeEvents();
    }
    void TearDown() override
    {
        SetLdLimits(saved_);
        InstallConsole("");
        // Tasks of this test must not be met by the next one's pass.
        CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
        SectionLock hold(tasks.Section());
        for (size_t i = 0; i < tasks.TaskCount(); ++i)
            tasks.TaskAt(i).state = kTaskNew;
    }
    void Limit(DWORD LdLimits::*which, DWORD ms)
    {
        LdLimits limits = saved_;
        limits.*which = ms;
        SetLdLimits(limits);
    }
    LdLimits saved_ = [] {
        LdLimits limits;
        limits.query_ms = limits.install_ms = limits.launch_ms = limits.uninstall_ms = 20000;
        limits.install_delay_ms = 50;
        limits.install_turn_ms = 100;
        limits.check_ms = 200;
        return limits;
    }();
};

TEST(LdPackageList, OnlyWholeNamesFollowedByABarCount)
{
    struct Case {
        const char *apps_text;
        const wchar_t *package;
        bool listed;
    } cases[] = {
        {"com.a.b|", L"com.a.b", true},
        {"com.a.b|", L"com.a", false},
        {"com.a.b|", L"a.b", false},
        {"com.a.b|", L"b", false},
        {"x.y|com.a.b|z|", L"com.a.b", true},
        {"x.y|\r\ncom.a.b|\r\n", L"com.a.b", true},
        {"com.a.b", L"com.a.b", false},
        {"xcom.a.b|", L"com.a.b", false},
        {"com.a.b-2|", L"com.a.b", false},
        {"com.a.b-2|", L"b-2", false},
        {"", L"com.a.b", false},
        {"com a|", L"com a", false},
        {"|", L"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.listed, IsPackageListed(c.apps_text, c.package)) << c.apps_text << " / " << WideToUtf8(c.package);
    // The whole name, however long: not its first 190 characters.
    const std::wstring long_name(200, L'a');
    EXPECT_FALSE(IsPackageListed(std::string(190, 'a') + "|", long_name));
    EXPECT_TRUE(IsPackageListed(std::string(200, 'a') + "|", long_name));
}

TEST(PackageNames, LettersDigitsDotsUnderscoresAndHyphensOnly)
{
    struct Case {
        const wchar_t *name;
        bool valid;
    } cases[] = {
        {L"com.velmora.game", true},
        {L"com.Velmora_Game-2", true},
        {L"9game.x", true},
        {L"a", true},
        {L"", false},
        {L"com.velmora game", false},
        {L"com.velmora\"game", false},
        {L"com.velmora'game", false},
        {L"com.velmora&calc", false},
        {L"com\\..\\game", false},
        {L"com/game", false},
        {L"-uninstall", false},
        {L".hidden", false},
        {L"_x", false},
        {L"pc6package_王者", false},
        {L"com.game\t", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.valid, IsValidPackageName(c.name)) << WideToUtf8(c.name);
    EXPECT_TRUE(IsValidPackageName(std::wstring(255, L'a')));
    EXPECT_FALSE(IsValidPackageName(std::wstring(256, L'a')));
}

TEST_F(LdPlayerTest, TheConsoleRunsOnlyWithAValidSignature)
{
    struct Case {
        const char *console;
        LdConsoleEnd end;
        const char *output;
    } cases[] = {
        {"signed", LdConsoleEnd::kAnswered, "stop"},
        {"other", LdConsoleEnd::kAnswered, "stop"},   // a valid signature, whoever signed
        {"unsigned", LdConsoleEnd::kRefused, ""},
        {"tampered", LdConsoleEnd::kRefused, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.console);
        InstallConsole(c.console);
        LdConsoleEnd end = LdConsoleEnd::kNoAnswer;
        EXPECT_EQ(c.output, LdConsoleRun(LdConsolePath(), L"isrunning --index 0", 20000, &end));
        EXPECT_EQ(c.end, end);
        EXPECT_EQ(c.end == LdConsoleEnd::kRefused ? 0 : 1, CountOf(ConsoleLog(), "\" isrunning --index 0\n"))
            << ConsoleLog();
    }
}

TEST_F(LdPlayerTest, RunningMeansExactlyTheAnswerRunning)
{
    EXPECT_FALSE(LdIsRunning());
    SetEmulatorRunning(true);
    EXPECT_TRUE(LdIsRunning());
    ConsoleControl("lineend isrunning\n");
    EXPECT_FALSE(LdIsRunning());
    EXPECT_EQ(3, CountOf(ConsoleLog(), "\" isrunning --index 0\n"));
}

TEST_F(LdPlayerTest, AConsoleThatNeverAnswersFailsTheStepWithinItsLimit)
{
    Limit(&LdLimits::query_ms, 2000);
    SetEmulatorRunning(true);
    ConsoleControl("hang isrunning\n");
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(LdIsRunning());
    EXPECT_LT(GetTickCount64() - start, 15000u);
    // The console that did not answer was ended: its folder can be removed.
    EXPECT_TRUE(DeleteFileW((ConsoleDir() + L"ldconsole.exe").c_str()));
}

TEST_F(LdPlayerTest, TheInstallCommandQuotesEveryPath)
{
    EXPECT_EQ(L"installapk --index 0 --filename \"C:\\Games\\a.apk\" --wait --hide",
              LdInstallArguments(L"C:\\Games\\a.apk"));
    EXPECT_EQ(L"installapk --index 0 --filename \"C:\\My Games\\a.apk\" --wait --hide",
              LdInstallArguments(L"C:\\My Games\\a.apk"));
}

TEST_F(LdPlayerTest, AnInstallIsReportedInstallingThenInstalled)
{
    const std::wstring apk = PlaceApk(L"road", L"com.velmora.road");
    ListTask(6101, L"com.velmora.road", kTaskInstalling);
    ListTask(6102, L"com.velmora.other", kTaskDownloading);
    ASSERT_TRUE(LdStartInstallApk(apk, L"com.velmora.road"));
    EXPECT_TRUE(PumpUntil([] { return StateOf(6101) == kTaskInstalled; }));
    EXPECT_EQ(kTaskDownloading, StateOf(6102));
    EXPECT_EQ("com.velmora.road|", AppsText());
    EXPECT_EQ(1, CountOf(ConsoleLog(), "\" installapk --index 0 --filename \"" + WideToUtf8(apk) + "\" --wait --hide\n"))
        << ConsoleLog();
    EXPECT_TRUE(LdIsAppInstalled(L"com.velmora.road"));
}

TEST_F(LdPlayerTest, AnInstallThatIsNotListedOrNeverAnswersFails)
{
    Limit(&LdLimits::install_ms, 2000);
    struct Case {
        const char *control;
        const wchar_t *fixture;   // the APK that is installed
    } cases[] = {
        {"refuse installapk\n", L"road"},
        {"hang installapk\n", L"road"},
        {"", L"nopackage"},   // the console finds no package in it
    };
    int game_id = 6110;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        InstallConsole("signed");
        ConsoleControl(c.control);
        const std::wstring apk = PlaceApk(c.fixture, L"com.velmora.road");
        ListTask(++game_id, L"com.velmora.road", kTaskInstalling);
        ASSERT_TRUE(LdStartInstallApk(apk, L"com.velmora.road"));
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(PumpUntil([game_id] { return StateOf(game_id) == kTaskInstallFailed; }));
        EXPECT_LT(GetTickCount64() - start, 20000u);
        EXPECT_EQ("", AppsText());
        ListTask(game_id, L"com.velmora.done", kTaskNew);
    }
}

TEST_F(LdPlayerTest, AnInstallWhoseApkOrConsoleWentBeforeItRanFails)
{
    struct Case {
        const char *gone;
        bool keep_apk;
        bool keep_console;
    } cases[] = {
        {"apk", false, true},
        {"console", true, false},
    };
    int game_id = 6130;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gone);
        InstallConsole(c.keep_console ? "signed" : "");
        const std::wstring apk = PlaceApk(L"road", L"com.velmora.road");
        if (!c.keep_apk)
            DeleteFileW(apk.c_str());
        ListTask(++game_id, L"com.velmora.road", kTaskInstalling);
        LdInstallApk(apk, L"com.velmora.road");   // the install thread's body
        EXPECT_TRUE(PumpUntil([game_id] { return StateOf(game_id) == kTaskInstallFailed; }, 5000));
        EXPECT_EQ(0, CountOf(ConsoleLog(), "installapk"));
        ListTask(game_id, L"com.velmora.done", kTaskNew);
    }
}

TEST_F(LdPlayerTest, OneInstallCommandRunsAtATime)
{
    Limit(&LdLimits::install_ms, 3000);
    ConsoleControl("hang installapk\n");
    const std::wstring first = PlaceApk(L"road", L"com.velmora.first");
    const std::wstring second = PlaceApk(L"road", L"com.velmora.second");
    ListTask(6121, L"com.velmora.first", kTaskInstalling);
    ListTask(6122, L"com.velmora.second", kTaskInstalling);
    ASSERT_TRUE(LdStartInstallApk(first, L"com.velmora.first"));
    ASSERT_TRUE(LdStartInstallApk(second, L"com.velmora.second"));
    PumpFor(1500);
    EXPECT_EQ(1, CountOf(ConsoleLog(), "installapk")) << "the second waits for the first";
    EXPECT_TRUE(PumpUntil([] { return StateOf(6121) == kTaskInstallFailed && StateOf(6122) == kTaskInstallFailed; }));
    EXPECT_EQ(2, CountOf(ConsoleLog(), "installapk"));
}

TEST_F(LdPlayerTest, InstallsOfBadInputAreRefusedBeforeAnythingRuns)
{
    const std::wstring apk = PlaceApk(L"road", L"com.velmora.road");
    EXPECT_FALSE(LdStartInstallApk(GameDir() + L"missing.apk", L"com.velmora.road"));
    for (const wchar_t *package : {L"", L"com.velmora road", L"com.velmora\"x", L"-x", L"a;b"})
        EXPECT_FALSE(LdStartInstallApk(apk, package)) << WideToUtf8(package);
    PumpFor(500);
    EXPECT_EQ("", ConsoleLog());
}

TEST_F(LdPlayerTest, LaunchesAndRemovalsRunTheirCommands)
{
    LdLaunchApp(L"com.velmora.road");
    EXPECT_EQ(1, CountOf(ConsoleLog(), "\" launchex --index 0 --packagename com.velmora.road\n"));
    LdLaunchApp(L"com.velmora road");
    EXPECT_EQ(1, CountOf(ConsoleLog(), "launchex"));

    InstallConsole("signed");
    EXPECT_FALSE(LdUninstallApp(L"com.velmora.road")) << "not listed";
    EXPECT_EQ("", ConsoleLog());
    WriteAppsText("com.velmora.road|com.velmora.other|");
    EXPECT_TRUE(LdUninstallApp(L"com.velmora.road")) << "listed, emulator not running";
    EXPECT_EQ(0, CountOf(ConsoleLog(), "uninstallapp"));
    SetEmulatorRunning(true);
    EXPECT_TRUE(LdUninstallApp(L"com.velmora.road"));
    EXPECT_EQ(1, CountOf(ConsoleLog(), "\" uninstallapp --index 0 --packagename com.velmora.road\n"));
    EXPECT_EQ("com.velmora.other|", AppsText());
    EXPECT_FALSE(LdUninstallApp(L"velmora.other")) << "part of a name";
    EXPECT_FALSE(LdUninstallApp(L"com.velmora other"));
    DeleteFileW((ConsoleDir() + L"ldconsole.exe").c_str());
    EXPECT_FALSE(LdUninstallApp(L"com.velmora.other")) << "no console";
}

TEST_F(LdPlayerTest, ARemovalTheConsoleNeverAnswersIsNoSuccess)
{
    // The package may still be installed: the removal must not read as done.
    Limit(&LdLimits::uninstall_ms, 2000);
    WriteAppsText("com.velmora.stuck|");
    SetEmulatorRunning(true);
    ConsoleControl("hang uninstallapp\n");
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(LdUninstallApp(L"com.velmora.stuck"));
    EXPECT_LT(GetTickCount64() - start, 15000u);
    EXPECT_EQ(1, CountOf(ConsoleLog(), "\" uninstallapp --index 0 --packagename com.velmora.stuck\n"));
    EXPECT_EQ("com.velmora.stuck|", AppsText());

    ConsoleControl("refuse uninstallapp\n");
    EXPECT_TRUE(LdUninstallApp(L"com.velmora.stuck")) << "an answer of any kind ends the request";
}

class LdComponentTest : public LdPlayerTest {
protected:
    void SetUp() override
    {
        LdPlayerTest::SetUp();
        RemoveFolderTree(GameDir() + L"Leidian");
        RemoveFolderTree(GameDir() + L"Leidian.replaced");
        DeleteFileW((GameDir() + L"Leidian.rar").c_str());
        engine_test::WriteControl(EngineProgramDir(), "");
        engine_test::ClearEngineLog(EngineProgramDir());
        ASSERT_TRUE(Server().Reset());
    }
    void Serve(const wchar_t *archive, int rate)
    {
        const std::string bytes = ReadFile(FixtureDir() + L"rar\\" + archive + L".rar");
        Json::Value response;
        response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        response["rate"] = rate;
        ASSERT_TRUE(Server().Route("/box/redirect/leidian/", response));
    }
    // The status texts up to the end of the component (installed or failed).
    std::vector<std::string> RunToTheEnd()
    {
        std::vector<std::string> texts;
        PumpUntil([&texts] {
            for (const std::string &text : StatusTexts(TakeEvents()))
                texts.push_back(text);
            return !texts.empty() && (texts.back() == kInstalled || texts.back() == kFailed);
        }, 90000);
        return texts;
    }
};

TEST_F(LdComponentTest, TheComponentIsDownloadedAndUnpackedIntoTheGameFolder)
{
    Serve(L"component", 150000);
    // An older console is not used while the component is fetched.
    CreateDirectoryW((GameDir() + L"Leidian").c_str(), nullptr);
    WriteFile(GameDir() + L"Leidian\\ldconsole.exe", "old");
    LdDownloadComponent();
    EXPECT_EQ(L"", LdConsolePath());
    EXPECT_NE(0u, LdComponentTimerId());
    LdDownloadComponent();   // a second start while busy does nothing

    std::vector<std::string> texts = RunToTheEnd();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kStarted, texts.front());
    EXPECT_EQ(kInstalled, texts.back());
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string &t) { return t.compare(0, strlen(kProgressPrefix), kProgressPrefix) == 0; }));
    EXPECT_EQ(kInstalling, texts[texts.size() - 2]);
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), std::string(kStarted)));

    EXPECT_EQ(GameDir() + L"Leidian\\ldconsole.exe", LdConsolePath());
    EXPECT_TRUE(HasValidSignature(LdConsolePath()));
    EXPECT_EQ("component 1\n", ReadFile(GameDir() + L"Leidian\\version.txt"));
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.rar"));
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.unpack"));
    EXPECT_EQ(0u, LdComponentTimerId());
    EXPECT_FALSE(LdIsRunning());
    EXPECT_EQ(1, CountOf(engine_test::EngineLog(EngineProgramDir()),
                         "url=" + Server().BaseUrl() + "/box/redirect/leidian/ file=Leidian.rar folder=" +
                             WideToUtf8(GameDir())));
}

TEST_F(LdComponentTest, ABrokenComponentLeavesNoConsoleAndIsFetchedAgainNextTime)
{
    Serve(L"component_truncated", 0);
    LdDownloadComponent();
    std::vector<std::string> texts = RunToTheEnd();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kFailed, texts.back());
    EXPECT_EQ(L"", LdConsolePath());
    EXPECT_FALSE(Exists(GameDir() + L"Leidian\\ldconsole.exe")) << "nothing of a partial unpack stays";
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.rar"));
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.unpack"));

    // Not busy any more: the next start downloads it again.
    Serve(L"component", 0);
    LdDownloadComponent();
    texts = RunToTheEnd();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kInstalled, texts.back());
    EXPECT_EQ(2, CountOf(engine_test::EngineLog(EngineProgramDir()), "/box/redirect/leidian/"));
}

TEST_F(LdComponentTest, AFileThatCannotBeMovedLeavesTheFolderAsItWasAndTheComponentIsFetchedAgain)
{
    // What an earlier, incomplete component left: no console, and two of the new one's files,
    // one of them held open so that nothing can move or replace it.
    const std::wstring folder = GameDir() + L"Leidian\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFile(folder + L"payload.bin", "old payload");
    WriteFile(folder + L"version.txt", "old version");
    const std::vector<std::string> before = FilesBelow(folder);
    HANDLE held = CreateFileW((folder + L"version.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ASSERT_TRUE(CopyInto(FixtureDir() + L"rar\\component.rar", GameDir() + L"Leidian.rar"));
    LdDownloadComponent();
    std::vector<std::string> texts = RunToTheEnd();
    CloseHandle(held);
    EXPECT_EQ((std::vector<std::string>{kStarted, kInstalling, kFailed}), texts);
    EXPECT_EQ(L"", LdConsolePath());
    EXPECT_EQ(before, FilesBelow(folder)) << "whatever moved was taken back";
    EXPECT_TRUE(ReadFile(folder + L"payload.bin") == "old payload") << "the file it replaced is back";
    EXPECT_TRUE(ReadFile(folder + L"version.txt") == "old version");
    for (const wchar_t *left : {L"Leidian.rar", L"Leidian.unpack", L"Leidian.replaced"})
        EXPECT_FALSE(Exists(GameDir() + left)) << WideToUtf8(left);

    // Nothing holds the file any more: the next start fetches the component and puts it in place.
    Serve(L"component", 0);
    LdDownloadComponent();
    texts = RunToTheEnd();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kInstalled, texts.back());
    EXPECT_EQ(folder + L"ldconsole.exe", LdConsolePath());
    EXPECT_EQ("component 1\n", ReadFile(folder + L"version.txt"));
    EXPECT_EQ(65536u, ReadFile(folder + L"payload.bin").size());
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.replaced"));
    EXPECT_EQ(1, CountOf(engine_test::EngineLog(EngineProgramDir()), "/box/redirect/leidian/"));
}

TEST_F(LdComponentTest, AFileWhereTheReplacedFilesGoDoesNotStopTheComponent)
{
    // An earlier component's file that the new one replaces, and a file of the name of the
    // folder that replaced files are set aside in.
    const std::wstring folder = GameDir() + L"Leidian\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFile(folder + L"version.txt", "old version");
    WriteFile(GameDir() + L"Leidian.replaced", "not a folder");
    ASSERT_TRUE(CopyInto(FixtureDir() + L"rar\\component.rar", GameDir() + L"Leidian.rar"));
    LdDownloadComponent();
    EXPECT_EQ((std::vector<std::string>{kStarted, kInstalling, kInstalled}), RunToTheEnd());
    EXPECT_EQ(folder + L"ldconsole.exe", LdConsolePath());
    EXPECT_EQ("component 1\n", ReadFile(folder + L"version.txt"));
    EXPECT_FALSE(Exists(GameDir() + L"Leidian.replaced"));
}

TEST_F(LdComponentTest, AnArchiveLeftFromAnEarlierRunIsUnpackedWithoutADownload)
{
    ASSERT_TRUE(CopyInto(FixtureDir() + L"rar\\component.rar", GameDir() + L"Leidian.rar"));
    LdDownloadComponent();
    std::vector<std::string> texts = RunToTheEnd();
    EXPECT_EQ((std::vector<std::string>{kStarted, kInstalling, kInstalled}), texts);
    EXPECT_EQ(0, CountOf(engine_test::EngineLog(EngineProgramDir()), "/box/redirect/leidian/"));
    EXPECT_FALSE(LdConsolePath().empty());
}

TEST_F(LdComponentTest, AnEngineThatGivesUpEndsTheComponentAsFailed)
{
    Serve(L"component", 20000);
    engine_test::WriteControl(EngineProgramDir(), "fail /box/redirect/leidian 112\n");
    LdDownloadComponent();
    std::vector<std::string> texts = RunToTheEnd();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kFailed, texts.back());
    EXPECT_EQ(0u, LdComponentTimerId());
    EXPECT_EQ(L"", LdConsolePath());
}

} // namespace
