// Local APK files as games: the import's record, icon and id counter, refusals that change
// nothing, AddLocalApk through the game-centre object up to the LDPlayer install, and the
// download whose placeholder package the APK itself replaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/global_config.h"
#include "foundation/md5.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/emulators/local_apk.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"
#include "tests/games/emulators/emulators_env.h"
#include "tests/games/engine/engine_fixture.h"

using namespace emulators_test;

namespace {

// Builds the path of a fixture APK from its base name. For example, Apk(L"local") gives
// FixtureDir() + "apk\local.apk". The import records whatever path it is given, so tests copy
// these files into scratch space first.
std::wstring Apk(const wchar_t *name)
{
    return FixtureDir() + L"apk\\" + name + L".apk";
}

// The data folder's cfg.ini holds the "localapp" section. Its "baseid" key is the id the next
// local import takes.
std::wstring CfgIni()
{
    return DataDir() + L"cfg.ini";
}

// Reads localapp/baseid. The result is -1 while the key is absent, which is the state SetUp leaves
// by deleting the whole section.
int Counter()
{
    return GetPrivateProfileIntW(L"localapp", L"baseid", -1, CfgIni().c_str());
}

// This is where an imported APK's icon is expected. Its name is the MD5 hex of the APK's full
// path, so the same APK copied to another path gets another icon file.
std::wstring IconOf(const std::wstring &apk_path)
{
    return DataDir() + L"png\\" + Md5HexW(apk_path) + L".png";
}

// Returns the task's state read into a local struct, or -1 when the task manager holds no task for
// game_id.
int StateOf(int game_id)
{
    s_AndroidGAMETASK task;
    return CAndroidTaskMgr::Instance().CopyTask(game_id, task) ? task.state : -1;
}

class LocalApkTest : public ::testing::Test {
protected:
    // Deleting the whole localapp section makes every test start with Counter() at -1 and its
    // first import at 9000000. TakeEvents drains earlier events, so later checks see only this
    // test's events.
    void SetUp() override
    {
        UseProgramFolder(L"unrar_standin.dll");
        WritePrivateProfileStringW(L"localapp", nullptr, nullptr, CfgIni().c_str());
        InstallConsole("signed");
        TakeEvents();
    }
    // InstallConsole with an empty name undoes SetUp's signed console, so the next test chooses
    // its own.
    void TearDown() override { InstallConsole(""); }
};

TEST_F(LocalApkTest, AnImportedApkBecomesAnLdPlayerRecordWithItsIconAndANewId)
{
    struct Case {
        const wchar_t *apk;
        const wchar_t *name;
        const wchar_t *package;
        bool icon;
    } cases[] = {
        {L"local", L"本地游戏", L"com.velmora.local", true},   // the Chinese label wins
        {L"second", L"Second", L"com.velmora.second", true},
        {L"rooticon", L"RootIcon", L"com.velmora.rooticon", false},   // no icon, still imported
    };
    // Each successful import takes the counter's current value as its id and leaves the counter
    // one higher. After the first case the record's id is 9000000 and Counter() is 9000001.
    int expected_id = 9000000;
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.apk));
        // The copy's path is what image, apk_url and apk_path must all equal, so each case gets
        // its own file.
        const std::wstring path = ScratchDir() + c.apk + L".apk";
        ASSERT_TRUE(CopyInto(Apk(c.apk), path));
        AndroidGameRecord record;
        // The import does not fill detail_page. Setting it beforehand shows that fields the import
        // does not fill keep their values.
        record.detail_page = L"kept";
        ASSERT_TRUE(ImportLocalApk(path.c_str(), record));
        EXPECT_EQ(expected_id, record.id);
        EXPECT_EQ(++expected_id, Counter());
        EXPECT_EQ(c.name, record.name);
        EXPECT_EQ(c.package, record.package);
        EXPECT_EQ(L"leidian", record.platform);
        EXPECT_EQ(path, record.image);
        EXPECT_EQ(path, record.apk_url);
        EXPECT_EQ(path, record.apk_path);
        EXPECT_EQ(L"kept", record.detail_page);
        EXPECT_EQ(c.icon, Exists(IconOf(path)));
    }
}

TEST_F(LocalApkTest, RefusedFilesConsumeNoIdAndChangeNothing)
{
    // The file has an .apk name but holds plain text, so the import gets as far as the packaging
    // tool and is refused only then.
    const std::wstring folder = ScratchDir();
    WriteFile(folder + L"text.apk", "an APK that is no zip");
    struct Case {
        const char *why;
        std::wstring path;
        // This flag says whether aapt.exe.log grew during the case. The missing file and the
        // folder are refused before the tool is started.
        bool tool_started;
    } cases[] = {
        {"missing file", folder + L"missing.apk", false},
        {"a folder", folder, false},
        {"no zip", folder + L"text.apk", true},
        {"no label", Apk(L"nolabel"), true},
        {"no package", Apk(L"nopackage"), true},
        {"package with a quote", Apk(L"quoted"), true},
        {"package with a command character", Apk(L"spaced"), true},
        {"package that reads as an option", Apk(L"option"), true},
        {"tool without a report", Apk(L"unlisted"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The log and the data folder are snapshotted before each case, so only this case's
        // effects are compared.
        const std::string before = ReadFile(ProgramDir() + L"aapt.exe.log");
        const auto data_before = FilesBelow(DataDir());
        AndroidGameRecord record;
        EXPECT_FALSE(ImportLocalApk(c.path.c_str(), record));
        EXPECT_EQ(0, record.id);
        EXPECT_EQ(L"", record.package);
        // A refusal takes no id, so the counter must stay at -1, the value SetUp left, through
        // every case.
        EXPECT_EQ(-1, Counter());
        EXPECT_EQ(data_before, FilesBelow(DataDir()));
        EXPECT_EQ(c.tool_started, ReadFile(ProgramDir() + L"aapt.exe.log") != before);
    }
    // AddLocalApk must refuse the quoted-package file and a null path, just as the import does.
    EXPECT_FALSE(MyLudora::Instance()->AddLocalApk(Apk(L"quoted").c_str()));
    EXPECT_FALSE(MyLudora::Instance()->AddLocalApk(nullptr));
}

TEST_F(LocalApkTest, AddLocalApkImportsTwoGamesAndInstallsThemThroughLdPlayer)
{
    MyLudora &ludora = *MyLudora::Instance();
    const std::wstring first = ScratchDir() + L"local.apk";
    const std::wstring second = ScratchDir() + L"second.apk";
    ASSERT_TRUE(CopyInto(Apk(L"local"), first));
    ASSERT_TRUE(CopyInto(Apk(L"second"), second));
    ASSERT_TRUE(ludora.AddLocalApk(first.c_str()));
    ASSERT_TRUE(ludora.AddLocalApk(second.c_str()));
    // Two imports from -1: ids 9000000 and 9000001, leaving the counter at 9000002.
    EXPECT_EQ(9000002, Counter());

    AndroidGameRecord record;
    ASSERT_TRUE(CAndroidGameInfo::Instance().Lookup(9000000, record));
    EXPECT_EQ(L"com.velmora.local", record.package);
    EXPECT_EQ(first, record.apk_path);
    ASSERT_TRUE(CAndroidGameInfo::Instance().Lookup(9000001, record));
    EXPECT_EQ(L"com.velmora.second", record.package);
    EXPECT_TRUE(Exists(IconOf(first)));
    EXPECT_TRUE(Exists(IconOf(second)));

    // Each task waits in state 4 for the next pass, which installs the file in LDPlayer.
    EXPECT_TRUE(PumpUntil([] { return StateOf(9000000) == kTaskInstalled && StateOf(9000001) == kTaskInstalled; },
                          60000));
    const std::string apps = AppsText();
    // "com.velmora.local|" has 18 bytes and "com.velmora.second|" has 19, so 37 bytes means
    // apps.text holds exactly these two entries and nothing else.
    EXPECT_EQ(37u, apps.size()) << apps;
    EXPECT_EQ(1, CountOf(apps, "com.velmora.local|"));
    EXPECT_EQ(1, CountOf(apps, "com.velmora.second|"));
    EXPECT_EQ(1, CountOf(ConsoleLog(), "installapk --index 0 --filename \"" + WideToUtf8(first) + "\" --wait --hide"));
    // The APK is installed from where it is: never handed to the emulator installer's
    // download or run.
    EXPECT_EQ(0, CountOf(engine_test::EngineLog(EngineProgramDir()), "local.apk"));
    EXPECT_FALSE(Exists(DataDir() + L"local.apk"));
    const auto events = TakeEvents();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Added 9000000"));
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Added 9000001"));
}

TEST_F(LocalApkTest, ADownloadWithAPlaceholderPackageTakesTheApksOwn)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    // A download's package field starts out as this placeholder name, not a real package, and the
    // APK file carries the same name.
    const std::wstring placeholder = L"pc6package_真名游戏电脑版";
    const std::wstring apk = GameDir() + placeholder + L".apk";
    ASSERT_TRUE(CopyInto(Apk(L"placeholder"), apk));
    // The packaging tool's report for a file of that name.
    ASSERT_TRUE(CopyInto(ProgramDir() + L"badging\\placeholder.txt", ProgramDir() + L"badging\\" + placeholder + L".txt"));
    AndroidGameRecord record;
    record.id = 7301;
    record.name = L"真名游戏";
    record.package = placeholder;
    record.platform = L"leidian";
    record.apk_url = L"http://h/pc6/real.apk";
    CAndroidGameInfo::Instance().Store(record);
    s_AndroidGAMETASK task;
    task.game_id = 7301;
    task.package = placeholder;
    task.platform = L"leidian";
    task.link = record.apk_url;
    task.apk_path = apk;
    // The file is already in place while the task is marked as downloading, so the next pass moves
    // straight on to inspection and install.
    task.state = kTaskDownloading;
    tasks.AddOrUpdateTask(task);

    EXPECT_TRUE(PumpUntil([] { return StateOf(7301) == kTaskInstalled; }, 60000));
    s_AndroidGAMETASK now;
    ASSERT_TRUE(tasks.CopyTask(7301, now));
    EXPECT_EQ(L"com.velmora.realname", now.package);
    EXPECT_EQ(L"真名游戏", now.name);
    // After inspection the file is renamed after its real package, and the task's path follows it.
    EXPECT_EQ(GameDir() + L"com.velmora.realname.apk", now.apk_path);
    EXPECT_FALSE(Exists(apk));
    EXPECT_TRUE(Exists(now.apk_path));
    EXPECT_NE(std::string::npos, ReadFile(DataDir() + L"AndroidGameInfo.xml").find("package=\"com.velmora.realname\""));
    EXPECT_EQ("com.velmora.realname|", AppsText());
    EXPECT_EQ(9000001, Counter()) << "the inspection took one local id";
}

TEST_F(LocalApkTest, APlaceholderApkThatCannotBeReadFailsItsInstall)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    const std::wstring placeholder = L"pc6package_坏游戏";
    const std::wstring apk = GameDir() + placeholder + L".apk";
    // The file is not an APK at all, so inspection cannot give a real package to replace the
    // placeholder.
    WriteFile(apk, "not an APK");
    s_AndroidGAMETASK task;
    task.game_id = 7302;
    task.package = placeholder;
    task.platform = L"leidian";
    task.link = L"http://h/pc6/bad.apk";
    task.apk_path = apk;
    task.state = kTaskDownloading;
    tasks.AddOrUpdateTask(task);
    // The placeholder is no package name LDPlayer could be asked about: the install fails at
    // once instead of leaving the task installing.
    EXPECT_TRUE(PumpUntil([] { return StateOf(7302) == kTaskInstallFailed; }, 30000));
    // No install command may reach the console, because the console is never asked to install this
    // file.
    EXPECT_EQ(0, CountOf(ConsoleLog(), "installapk"));
    EXPECT_TRUE(Exists(apk)) << "the user's file stays";
}

} // namespace
