// The Tencent emulator: detection from its registry keys (written into the test prefix, in
// the 32-bit view), removals through its app market (a logging stand-in), and game installers
// that run only with a valid signature of the expected signer.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/owned_handle.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/emulators/installer_check.h"
#include "games/emulators/tencent_emulator.h"
#include "games/reason_log.h"
#include "games/tasks/android_task.h"
#include "tests/games/emulators/emulators_env.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/tencent_keys.h"
#include "tests/support/test_process.h"

using namespace emulators_test;
using namespace testing_support;

namespace {

// This string starts with a space, so an expected log line has two spaces between the quoted
// installer path and "-from".
const char kSetUpArguments[] = " -from 5566 -install_aow_rootfs -supplyid 700205647 -msgwnd 0 -launchservice";

class TencentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the keys first lets each test choose exactly which emulator pieces exist.
        ClearTencentKeys();
        root_ = ScratchDir();
        // The "empty" folder gives the tests a real folder that holds no program.
        for (const wchar_t *folder : {L"ui", L"market", L"empty"})
            CreateDirectoryW((root_ + folder).c_str(), nullptr);
        ASSERT_TRUE(CopyInto(TestBinDir() + L"stand_in_plain.exe", root_ + L"ui\\AndroidEmulator.exe"));
        ASSERT_TRUE(CopyInto(TestBinDir() + L"stand_in_plain.exe", root_ + L"market\\AppMarket.exe"));
    }
    void TearDown() override
    {
        ClearTencentKeys();
        // An empty expected signer puts the installer check back to its default state for the next
        // test.
        SetTencentInstallerSigner(L"");
    }
    // Every piece installed, in the view given.
    void InstallEverything(REGSAM view = KEY_WOW64_32KEY)
    {
        // The default view is the 32-bit one, which the first checks show is the only view
        // detection reads.
        ASSERT_TRUE(InstallTencentKeys(root_ + L"ui", view));
        ASSERT_TRUE(SetTencentText(L"AppMarket", L"InstallPath", root_ + L"market", view));
    }
    std::string MarketLog() { return ReadFile(root_ + L"market\\AppMarket.exe.log"); }
    std::wstring root_;
};

TEST_F(TencentTest, EveryPieceMustBeThereForTheEmulatorToCountAsInstalled)
{
    TencentEmulator &emulator = TencentEmulator::Instance();
    EXPECT_TRUE(emulator.NeedsInstall()) << "no keys at all";
    InstallEverything(KEY_WOW64_64KEY);
    // Keys written only in the 64-bit view must still leave the emulator counted as not installed.
    EXPECT_TRUE(emulator.NeedsInstall()) << "the keys of the 64-bit view are not the emulator's";
    InstallEverything();
    EXPECT_FALSE(emulator.NeedsInstall());
    EXPECT_EQ(root_ + L"market\\AppMarket.exe", AppMarketExePath());

    struct Case {
        const char *name;
        // The change runs on top of a full install, so each case breaks exactly one piece.
        void (*change)(const std::wstring &root);
        bool needs_install;
        bool app_market;
    } cases[] = {
        {"interface folder without its program",
         [](const std::wstring &root) { SetTencentText(L"UI", L"InstallPath", root + L"empty"); }, true, true},
        {"interface path pointing nowhere",
         [](const std::wstring &root) { SetTencentText(L"UI", L"InstallPath", root + L"gone"); }, true, true},
        {"interface version empty", [](const std::wstring &) { SetTencentText(L"UI", L"Version", L""); }, true, true},
        {"app market folder without its program",
         [](const std::wstring &root) { SetTencentText(L"AppMarket", L"InstallPath", root + L"empty"); }, true, false},
        {"app market version empty", [](const std::wstring &) { SetTencentText(L"AppMarket", L"Version", L""); }, true, true},
        {"rootfs install done 2", [](const std::wstring &) { SetTencentNumber(L"Aow_Rootfs_0", L"InstallDone", 2); }, true, true},
        {"rootfs install done as 4 bytes of another type",
         [](const std::wstring &) {
             // A 4-byte value of 1 still counts as installed even though its type is REG_BINARY.
             // The text "1" does not.
             const DWORD one = 1;
             SetTencentValue(L"Aow_Rootfs_0", L"InstallDone", REG_BINARY, &one, sizeof one);
         },
         false, true},
        {"rootfs install done as text",
         [](const std::wstring &) { SetTencentText(L"Aow_Rootfs_0", L"InstallDone", L"1"); }, true, true},
        {"rootfs version empty", [](const std::wstring &) { SetTencentText(L"Aow_Rootfs_0", L"Version", L""); }, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearTencentKeys();
        InstallEverything();
        c.change(root_);
        EXPECT_EQ(c.needs_install, emulator.NeedsInstall());
        EXPECT_EQ(c.app_market, !AppMarketExePath().empty());
    }
    // A value longer than the 2048-byte read is no value.
    ClearTencentKeys();
    InstallEverything();
    // 3000 characters are 6000 bytes plus a terminator, beyond the 2048-byte read.
    SetTencentText(L"UI", L"Version", std::wstring(3000, L'9'));
    EXPECT_TRUE(emulator.NeedsInstall());
}

TEST_F(TencentTest, TheAppMarketUninstallsAPackageOnceInTwoSeconds)
{
    InstallEverything();
    TencentEmulator &emulator = TencentEmulator::Instance();
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    // A second request within two seconds also returns true, but the log shows only one launch.
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    EXPECT_TRUE(PumpUntil([this] { return !MarketLog().empty(); }));
    // The extra half second gives a wrongful second launch time to appear in the log.
    PumpFor(500);
    EXPECT_EQ("\"" + WideToUtf8(root_) + "market\\AppMarket.exe\" -uninstall com.velmora.tencent -msgwnd 0 -launchservice\n",
              MarketLog());
    // 2100 ms passes the two-second window, so the same package may be uninstalled again.
    Sleep(2100);
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    EXPECT_TRUE(PumpUntil([this] { return CountOf(MarketLog(), "-uninstall") == 2; }));

    // Names with a space, names that read as options and the empty name are refused outright.
    for (const wchar_t *bad : {L"com.velmora tencent", L"x -uninstall y", L"-launchservice", L""})
        EXPECT_FALSE(emulator.Uninstall(bad)) << WideToUtf8(bad);
    SetTencentText(L"AppMarket", L"InstallPath", root_ + L"gone");
    // With the market's install path pointing nowhere, the request is refused, and the log count
    // stays at 2.
    EXPECT_FALSE(emulator.Uninstall(L"com.velmora.other"));
    PumpFor(500);
    EXPECT_EQ(2, CountOf(MarketLog(), "-uninstall"));
}

// The watcher may be called from other threads, so every access to g_reasons holds this mutex.
std::mutex g_reasons_lock;
std::vector<std::string> g_reasons;

void CollectReason(const std::wstring &reason)
{
    std::lock_guard<std::mutex> hold(g_reasons_lock);
    // Reasons are stored as UTF-8 so that tests can search them with plain strings.
    g_reasons.push_back(WideToUtf8(reason));
}

// The logged reasons since the last call.
std::vector<std::string> TakeReasons()
{
    std::lock_guard<std::mutex> hold(g_reasons_lock);
    std::vector<std::string> reasons;
    // The swap empties the shared list, so the next call returns only newer reasons.
    reasons.swap(g_reasons);
    return reasons;
}

// Returns true when any line contains the piece as a substring.
bool AnyHas(const std::vector<std::string> &lines, const std::string &piece)
{
    for (const std::string &line : lines) {
        if (line.find(piece) != std::string::npos)
            return true;
    }
    return false;
}

int StateOf(int game_id)
{
    s_AndroidGAMETASK task;
    // Returns the task's state, or -1 when the manager holds no task for game_id.
    return CAndroidTaskMgr::Instance().CopyTask(game_id, task) ? task.state : -1;
}

// Builds a Tencent game record with a package "com.velmora.t<id>" derived from its id. The link is
// stored as its apk_url, which is what the installer name is taken from.
AndroidGameRecord TencentGame(int game_id, const std::wstring &link)
{
    AndroidGameRecord record;
    record.id = game_id;
    record.name = L"Tencent " + std::to_wstring(game_id);
    record.package = L"com.velmora.t" + std::to_wstring(game_id);
    record.platform = L"tencent";
    record.apk_url = link;
    return record;
}

// The installer that a Tencent game's link names, in the installers' folder.
class InstallerTest : public TencentTest {
protected:
    void SetUp() override
    {
        TencentTest::SetUp();
        // The folder is created up front so that Place can copy into it.
        CreateDirectoryW(TencentInstallerDir().c_str(), nullptr);
        // Engine rules and log are emptied so that no earlier case's rules or requests count in
        // this test.
        engine_test::WriteControl(EngineProgramDir(), "");
        engine_test::ClearEngineLog(EngineProgramDir());
        SetReasonWatcher(CollectReason);
        // Reasons left from earlier steps are dropped before the test starts watching.
        TakeReasons();
    }
    void TearDown() override
    {
        SetReasonWatcher(nullptr);
        // Passing nullptr removes any engine a test set, so later tests use the usual one.
        TencentEmulator::Instance().SetEngine(nullptr);
        engine_test::WriteControl(EngineProgramDir(), "");
        // Tasks of this test must not be met by the next one's pass.
        CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
        {
            // States are changed under the manager's section lock, because the pump's pass may be
            // reading the same tasks.
            SectionLock hold(tasks.Section());
            for (size_t i = 0; i < tasks.TaskCount(); ++i)
                tasks.TaskAt(i).state = kTaskNew;
        }
        TencentTest::TearDown();
    }
    std::wstring Place(const wchar_t *stand_in, const wchar_t *name)
    {
        const std::wstring path = TencentInstallerDir() + name;
        // The old run log is deleted first, so RunLog shows only runs of this copy.
        DeleteFileW((path + L".log").c_str());
        EXPECT_TRUE(CopyInto(TestBinDir() + L"signed\\" + stand_in, path));
        return path;
    }
    // Serves a signed stand-in as the installer `name`; its link.
    std::wstring Serve(const std::string &name, const wchar_t *stand_in = L"newer_signed.exe", int rate = 200000)
    {
        const std::string bytes = ReadFile(TestBinDir() + L"signed\\" + stand_in);
        Json::Value response;
        response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        response["rate"] = rate;
        EXPECT_TRUE(Server().Route("/dl/" + name, response));
        return Server().BaseUrlW() + L"/dl/" + Utf8ToWide(name);
    }
    std::string RunLog(const std::wstring &installer) { return ReadFile(installer + L".log"); }
    // Each download the engine was asked for appears as one XL_CreateTask line.
    int EngineRequests() { return CountOf(engine_test::EngineLog(EngineProgramDir()), "XL_CreateTask"); }
};

// What RunCheckedInstaller's `start` finds of the installer while it runs.
struct StartProbe {
    // Counts how many times the start callback ran.
    int calls = 0;
    // Set when opening the installer for writing failed during the start.
    bool write_refused = false;
    // Set when deleting the installer failed during the start.
    bool delete_refused = false;
    // Set when renaming the installer failed during the start.
    bool rename_refused = false;
};

// Runs `installer` through RunCheckedInstaller with a probe in the place of the shell, which
// tries to change the file and then answers `start_succeeds`.
CheckedInstallerRun RunWithProbe(const std::wstring &installer, bool start_succeeds,
                                 StartProbe &probe)
{
    return RunCheckedInstaller(installer, [&] {
        ++probe.calls;
        // The share flags allow every kind of sharing, so this open fails only because of how the
        // checker itself holds the file.
        OwnedHandle writer(CreateFileW(installer.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        probe.write_refused = !writer.valid();
        // Delete and rename are each tried while the checker still holds the file. If either
        // succeeds, the file was not held.
        probe.delete_refused = !DeleteFileW(installer.c_str());
        probe.rename_refused = !MoveFileExW(installer.c_str(), (installer + L".moved").c_str(), 0);
        return start_succeeds;
    });
}

TEST_F(InstallerTest, OnlyAnInstallerWithAValidSignatureOfTheExpectedSignerRuns)
{
    using Run = TencentEmulator::InstallerRun;
    TencentEmulator &emulator = TencentEmulator::Instance();
    struct Case {
        const wchar_t *stand_in;
        const wchar_t *expected_signer;
        Run run;
    } cases[] = {
        {L"newer_signed.exe", L"Velmora Test Signer", Run::kStarted},
        {L"newer_signed.exe", L"", Run::kStarted},
        {L"newer_other.exe", L"Velmora Test Signer", Run::kRefused},
        {L"newer_other.exe", L"", Run::kStarted},
        {L"newer_unsigned.exe", L"", Run::kRefused},
        {L"newer_tampered.exe", L"", Run::kRefused},
        {L"newer_tampered.exe", L"Velmora Test Signer", Run::kRefused},
        // A library under a program's name passes the check, but the shell cannot start it.
        {L"library_signed.exe", L"Velmora Test Signer", Run::kNotStarted},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stand_in) + " / " + WideToUtf8(c.expected_signer));
        SetTencentInstallerSigner(c.expected_signer);
        // Each case gets its own installer name, so leftovers and logs from one case cannot affect
        // another.
        const std::wstring name = L"setup" + std::to_wstring(++index) + L".exe";
        const std::wstring installer = Place(c.stand_in, name.c_str());
        // Each case uses game id 7000 + index, for example 7001 for the first.
        const auto run = emulator.InstallRootfs(7000 + index, (L"http://h/dl/" + name).c_str(), name.c_str());
        EXPECT_EQ(c.run, run);
        if (c.run == Run::kStarted) {
            EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
            EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer));
        } else if (c.run == Run::kNotStarted) {
            EXPECT_TRUE(Exists(installer)) << "it passed its check: kept";
            EXPECT_TRUE(
                AnyHas(TakeReasons(), "installer passed its check but could not be started: " +
                                          WideToUtf8(installer)));
        } else {
            // Waiting 1.5 s gives a wrongful start time to write its log.
            PumpFor(1500);
            EXPECT_EQ("", RunLog(installer)) << "never started";
            EXPECT_FALSE(Exists(installer)) << "removed, so that it is fetched afresh";
            EXPECT_TRUE(AnyHas(TakeReasons(), "installer not started and removed"));
        }

        // The rule itself: the start runs only for a file that passes, while the file is held
        // against writes and deletion, and what the start answers is what the caller hears.
        const bool passes = c.run != Run::kRefused;
        for (const bool start_succeeds : {true, false}) {
            SCOPED_TRACE(start_succeeds ? "the start succeeds" : "the start fails");
            // Separate files are used for each start result, so a file removed in one run cannot
            // decide the other run.
            const std::wstring held_name =
                L"held" + std::to_wstring(index) + (start_succeeds ? L"a.exe" : L"b.exe");
            const std::wstring held = Place(c.stand_in, held_name.c_str());
            StartProbe probe;
            const CheckedInstallerRun checked = RunWithProbe(held, start_succeeds, probe);
            if (!passes) {
                EXPECT_EQ(CheckedInstallerRun::kRefused, checked);
                EXPECT_EQ(0, probe.calls);
                continue;
            }
            EXPECT_EQ(start_succeeds ? CheckedInstallerRun::kStarted
                                     : CheckedInstallerRun::kNotStarted,
                      checked);
            EXPECT_EQ(1, probe.calls);
            EXPECT_TRUE(probe.write_refused) << "opened for writing while it starts";
            EXPECT_TRUE(probe.delete_refused) << "deleted while it starts";
            EXPECT_TRUE(probe.rename_refused) << "renamed while it starts";
            EXPECT_TRUE(Exists(held));
        }
        // The probe's runs may log reasons. Dropping them keeps them from matching the next case's
        // checks.
        TakeReasons();   // the probe's, not the next case's
    }
}

TEST_F(InstallerTest, AnInstallerFoundInTheFolderPassesTheSameRuleAsADownloadedOne)
{
    SetTencentInstallerSigner(L"Velmora Test Signer");
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    struct Case {
        const wchar_t *stand_in;   // what lies in the installers' folder when the game starts
        const char *reason;        // logged when it is refused; null: it runs
    } cases[] = {
        {L"newer_other.exe", "signed by \"Other Test Vendor\", not by the expected signer"},
        {L"newer_tampered.exe", "no valid signature"},
        {L"newer_unsigned.exe", "no valid signature"},
        {L"newer_signed.exe", nullptr},
    };
    // Game ids start at 7601, one per case.
    int game_id = 7600;
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stand_in));
        engine_test::ClearEngineLog(EngineProgramDir());
        const std::string name = "found-" + std::to_string(++game_id) + ".exe";
        // The served copy is always the valid one, so the refetch after a refusal gets a good
        // installer.
        const std::wstring link = Serve(name, L"newer_signed.exe", 0);
        const std::wstring installer = Place(c.stand_in, Utf8ToWide(name).c_str());
        if (!c.reason) {
            EXPECT_EQ(1, tasks.RunTask(TencentGame(game_id, link)));
            EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
            PumpFor(1500);
            EXPECT_EQ(1, CountOf(RunLog(installer), "\n")) << "run once";
            EXPECT_TRUE(Exists(installer));
            // A found installer that passes runs straight from the folder, with no download.
            EXPECT_EQ(0, EngineRequests());
            continue;
        }
        // A refused found installer fails the start at once, and the file is removed.
        EXPECT_EQ(0, tasks.RunTask(TencentGame(game_id, link)));
        EXPECT_EQ(kTaskInstallFailed, StateOf(game_id));
        EXPECT_FALSE(Exists(installer)) << "removed";
        EXPECT_TRUE(AnyHas(TakeReasons(), c.reason));
        PumpFor(1500);
        EXPECT_EQ("", RunLog(installer)) << "never started";
        EXPECT_EQ(0, EngineRequests());

        // The next start fetches it again, and the fresh copy of the expected signer runs.
        EXPECT_EQ(1, tasks.RunTask(TencentGame(game_id, link)));
        // The file was removed, so this start waits in the prepared state for a fresh download.
        EXPECT_EQ(kTaskPrepared, StateOf(game_id));
        EXPECT_TRUE(PumpUntil([&] { return StateOf(game_id) == kTaskInstalled; }, 60000));
        EXPECT_EQ(1, EngineRequests());
        EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
        EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer));
    }
}

TEST_F(InstallerTest, AMissingInstallerIsDownloadedOnceAndRunWhenItIsComplete)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    SetTencentInstallerSigner(L"Velmora Test Signer");
    struct Case {
        const wchar_t *stand_in;
        int game_id;
        int state;   // of the game's task once the installer is there
        bool kept;   // the installer stays in its folder
    } cases[] = {
        {L"newer_signed.exe", 7101, kTaskInstalled, true},
        {L"newer_tampered.exe", 7102, kTaskInstallFailed, false},
        // It passes its check, but the shell cannot start a library: never taken as started.
        {L"library_signed.exe", 7103, kTaskInstallFailed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stand_in));
        engine_test::WriteControl(EngineProgramDir(), "");
        engine_test::ClearEngineLog(EngineProgramDir());
        const std::string bytes = ReadFile(TestBinDir() + L"signed\\" + c.stand_in);
        const std::string name = "setup-" + std::to_string(c.game_id) + ".exe";
        Json::Value response;
        response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        response["rate"] = 200000;
        ASSERT_TRUE(Server().Route("/dl/" + name, response));
        const std::wstring link = Server().BaseUrlW() + L"/dl/" + Utf8ToWide(name);
        const std::wstring installer = TencentInstallerDir() + Utf8ToWide(name);

        s_AndroidGAMETASK task;
        task.game_id = c.game_id;
        task.platform = L"tencent";
        // The task is marked prepared so that the download's outcome can move it to installed or
        // failed.
        task.state = kTaskPrepared;
        tasks.AddOrUpdateTask(task);
        TencentEmulator &emulator = TencentEmulator::Instance();
        EXPECT_EQ(TencentEmulator::InstallerRun::kDownloading,
                  emulator.InstallRootfs(c.game_id, link.c_str(), Utf8ToWide(name).c_str()));
        EXPECT_NE(0u, emulator.InstallerTimerId());
        // A second request while the download is running joins it. Only one engine task is
        // created, as the count below checks.
        EXPECT_EQ(TencentEmulator::InstallerRun::kDownloading,
                  emulator.InstallRootfs(c.game_id, link.c_str(), Utf8ToWide(name).c_str()));

        // The timer id returns to 0 once nothing waits for a download.
        EXPECT_TRUE(PumpUntil([&] { return emulator.InstallerTimerId() == 0; }, 60000));
        EXPECT_EQ(1, CountOf(engine_test::EngineLog(EngineProgramDir()), "XL_CreateTask"));
        s_AndroidGAMETASK now;
        ASSERT_TRUE(tasks.CopyTask(c.game_id, now));
        EXPECT_EQ(c.state, now.state);
        // The library passed its check, so it stays in the folder even though it never started.
        EXPECT_EQ(c.kept, Exists(installer)) << "kept unless it was refused and removed";
        if (c.state == kTaskInstalled) {
            EXPECT_EQ(bytes, ReadFile(installer));
            EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
            EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer));
        } else {
            PumpFor(1500);
            EXPECT_EQ("", RunLog(installer)) << "never started";
        }
        // The task is set back to kTaskNew so the next case's passes do not touch it.
        now.state = kTaskNew;
        tasks.AddOrUpdateTask(now);
    }
}

TEST_F(InstallerTest, ALinkThatNamesNoPlainInstallerFetchesNothingAndEndsItsGameFailed)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    TencentEmulator &emulator = TencentEmulator::Instance();
    // kMaxInstallerNameChars - 3 letters plus ".exe" is one character over the limit. The accepted
    // name below uses kMaxInstallerNameChars - 4 letters.
    const std::string over_long = std::string(kMaxInstallerNameChars - 3, 'a') + ".exe";
    const std::string base = Server().BaseUrl() + "/dl/";
    const std::string links[] = {
        // The library's own files in the data folder.
        base + "Download.xml", base + "downloader.ini", base + "usergame.xml", base + "cfg.ini",
        base + "AndroidGameInfo.xml", base + "kwgameinfo.xml", base + "localgame.xml",
        // No program.
        base + "setup", base + "setup.exe.txt", base + "setup.ex_", base + "setup.exe.",
        // Names with "..".
        base + "..", base + "..\\setup.exe", base + "..%5Csetup.exe", base + "setup..exe", base + "..exe",
        base + ".exe", base + "sub/..",
        // Devices.
        base + "con.exe", base + "NUL", base + "com1.exe", base + "LPT9.EXE", base + "aux",
        // Over-long names.
        base + over_long, base + std::string(300, 'b') + ".exe",
        // Names a site derives rather than gives, and links that name no file.
        base + "get?file=setup.exe", base + "setup.exe?v=2", base + "a:b.exe", base, "setup.exe", "",
    };
    // These names are served, so their refusal cannot come from a missing route.
    for (const std::string &name : {std::string("Download.xml"), std::string("setup.exe"), over_long})
        Serve(name, L"newer_signed.exe", 0);
    const std::vector<std::string> installers_before = FilesBelow(TencentInstallerDir());
    int game_id = 7300;
    for (const std::string &link : links) {
        SCOPED_TRACE(link);
        const std::wstring wide_link = Utf8ToWide(link);
        // Each link must yield no installer name, so no file is fetched.
        EXPECT_EQ(L"", TencentInstallerName(wide_link));
        EXPECT_EQ(0, tasks.RunTask(TencentGame(++game_id, wide_link)));
        EXPECT_EQ(kTaskInstallFailed, StateOf(game_id));
        // The reason names the game by id, followed by a colon.
        EXPECT_TRUE(AnyHas(TakeReasons(), "game " + std::to_string(game_id) + ":"));
        EXPECT_EQ(TencentEmulator::InstallerRun::kRefused,
                  emulator.InstallRootfs(game_id, wide_link.c_str(), FileNameFromUrl(wide_link).c_str()));
        EXPECT_FALSE(TakeReasons().empty()) << "the refusal says why";
    }
    PumpFor(1500);
    EXPECT_EQ(0, EngineRequests()) << engine_test::EngineLog(EngineProgramDir());
    EXPECT_EQ(0u, emulator.InstallerTimerId());
    // The installers' folder must hold the same files before and after all the refusals.
    EXPECT_EQ(installers_before, FilesBelow(TencentInstallerDir()));

    // A plain name goes into the installers' folder, which holds nothing of the library's.
    const std::wstring plain = L"Setup_1.2-x(1).exe";
    EXPECT_EQ(plain, TencentInstallerName(L"http://h/dl/" + plain));
    // Only the link's last component is taken, so a ".." earlier in the path does not matter.
    EXPECT_EQ(plain, TencentInstallerName(L"http://h/dl/SETUP/../" + plain));
    EXPECT_EQ(std::wstring(kMaxInstallerNameChars - 4, L'a') + L".EXE",
              TencentInstallerName(L"http://h/" + std::wstring(kMaxInstallerNameChars - 4, L'a') + L".EXE"));
    // Installers go into the installers folder under the data folder.
    EXPECT_EQ(DataDir() + L"installers\\" + plain, TencentInstallerPath(L"http://h/dl/" + plain));
}

TEST_F(InstallerTest, TwoGamesWithOneInstallerShareOneDownloadAndOneRun)
{
    SetTencentInstallerSigner(L"Velmora Test Signer");
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    TencentEmulator &emulator = TencentEmulator::Instance();
    const std::wstring link = Serve("shared-setup.exe");
    const std::wstring installer = TencentInstallerDir() + L"shared-setup.exe";
    // Any installer or log left from before is deleted, so the shared download must really happen.
    DeleteFileW(installer.c_str());
    DeleteFileW((installer + L".log").c_str());
    EXPECT_EQ(1, tasks.RunTask(TencentGame(7401, link)));
    EXPECT_EQ(1, tasks.RunTask(TencentGame(7402, link)));
    // Another spelling of the same file is the same download.
    EXPECT_EQ(1, tasks.RunTask(TencentGame(7403, Server().BaseUrlW() + L"/dl/SHARED-SETUP.EXE")));
    for (int game : {7401, 7402, 7403})
        EXPECT_EQ(kTaskPrepared, StateOf(game)) << game;
    // The pending download is found by its file name.
    EXPECT_TRUE(emulator.InstallerPending(L"shared-setup.exe"));

    EXPECT_TRUE(PumpUntil([&] { return emulator.InstallerTimerId() == 0; }, 60000));
    for (int game : {7401, 7402, 7403})
        EXPECT_EQ(kTaskInstalled, StateOf(game)) << game;
    EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
    // The extra 2.5 s gives a second run time to appear, so "run once" is meaningful.
    PumpFor(2500);
    EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer)) << "run once";
    // Three games, and a name spelled two ways, still lead to exactly one engine request.
    EXPECT_EQ(1, EngineRequests()) << engine_test::EngineLog(EngineProgramDir());
}

TEST_F(InstallerTest, AFailedInstallerDownloadEndsItsGamesAndALaterStartTriesAgain)
{
    SetTencentInstallerSigner(L"Velmora Test Signer");
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    TencentEmulator &emulator = TencentEmulator::Instance();
    // A copy of the engine stand-in that never starts, after a while: the request waits for it.
    const std::wstring late_engine = ScratchDir();
    ASSERT_TRUE(CopyInto(TestBinDir() + L"XlEngineStandin.dll", late_engine + L"xldl_late.dll"));
    // Per its control rules, this copy of the engine delays its start by 1500 and then fails it.
    WriteFile(late_engine + L"xldl-control.txt", "init_delay 1500\ninit_fail\n");

    enum class Engine { kWorking, kMissing, kFailsLater };
    struct Case {
        const char *what;
        // The rules are written to the working engine's control file before each case.
        std::string control;   // rules of the working engine
        bool served;
        Engine engine;
        const char *reason;
    } cases[] = {
        {"the engine gives up", "fail /dl/fail- 112\n", true, Engine::kWorking, "gave up (error 112)"},
        {"the engine refuses", "refuse /dl/fail-\n", true, Engine::kWorking, "refused the download"},
        {"the download fails", "", false, Engine::kWorking, "gave up (error 404)"},
        {"no engine", "", true, Engine::kMissing, "cannot run"},
        {"the engine does not start", "", true, Engine::kFailsLater, "cannot run"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "fail-" + std::to_string(++index) + ".exe";
        const std::wstring installer = TencentInstallerDir() + Utf8ToWide(name);
        // An unserved link gives the 404 that the third case's reason expects.
        const std::wstring link = c.served ? Serve(name, L"newer_signed.exe", 100000)
                                           : Server().BaseUrlW() + L"/dl/" + Utf8ToWide(name);
        engine_test::WriteControl(EngineProgramDir(), c.control);
        if (c.engine != Engine::kWorking) {
            // For the missing case, the engine path names a library that does not exist in scratch
            // space.
            CDownWrapper *engine = new CDownWrapper(c.engine == Engine::kMissing ? ScratchDir() + L"xldl.dll"
                                                                                 : late_engine + L"xldl_late.dll");
            if (c.engine == Engine::kMissing) {
                engine->Init();
                // The engine's failure is known before the games start, so the "cannot run" path
                // is taken at once.
                ASSERT_TRUE(PumpUntil([engine] { return engine->HasFailed(); }, 10000));
            }
            emulator.SetEngine(engine);   // left to the process: its worker may outlive the test
        }
        // Each case uses its own pair of games: 7510 and 7511 for the first, 7520 and 7521 for the
        // second, and so on.
        const int first = 7500 + 10 * index;
        const int second = first + 1;
        EXPECT_EQ(1, tasks.RunTask(TencentGame(first, link)));
        EXPECT_EQ(1, tasks.RunTask(TencentGame(second, link)));
        EXPECT_TRUE(PumpUntil([&] { return StateOf(first) == kTaskInstallFailed && StateOf(second) == kTaskInstallFailed; },
                              30000));
        // After a failure, no timer and no pending download may remain.
        EXPECT_EQ(0u, emulator.InstallerTimerId()) << "nothing waits any more";
        EXPECT_FALSE(emulator.InstallerPending(Utf8ToWide(name)));
        EXPECT_TRUE(AnyHas(TakeReasons(), c.reason));
        // No partial installer may remain after the failure.
        EXPECT_FALSE(Exists(installer));

        // Opened again with a working engine and the file there, the game gets its installer.
        emulator.SetEngine(nullptr);
        engine_test::WriteControl(EngineProgramDir(), "");
        Serve(name, L"newer_signed.exe", 0);
        EXPECT_EQ(1, tasks.RunTask(TencentGame(first, link)));
        EXPECT_EQ(kTaskPrepared, StateOf(first));
        EXPECT_TRUE(PumpUntil([&] { return StateOf(first) == kTaskInstalled; }, 60000));
        EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
        // The second game stays failed, because a failure ends a game until that game is started
        // again.
        EXPECT_EQ(kTaskInstallFailed, StateOf(second)) << "until it is opened again";
    }
}

} // namespace
