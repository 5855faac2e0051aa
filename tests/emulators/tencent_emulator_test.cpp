// The Tencent emulator: detection from its registry keys (written into the test prefix, in
// the 32-bit view), removals through its app market (a logging stand-in), and game installers
// that run only with a valid signature of the expected signer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "foundation/strings.h"
#include "games/android_task.h"
#include "games/tencent_emulator.h"
#include "tests/emulators/emulators_env.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/tencent_keys.h"
#include "tests/support/test_process.h"

using namespace emulators_test;
using namespace testing_support;

namespace {

// Test installers log their full command line. The expected line is a quoted path, then a space,
// then this text, which itself starts with a space. The compared line therefore has two spaces
// before "-from".
const char kSetUpArguments[] = " -from 5566 -install_aow_rootfs -supplyid 700205647 -msgwnd 0 -launchservice";

class TencentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the keys first, so keys left behind by an earlier test cannot make the emulator
        // look installed.
        ClearTencentKeys();
        root_ = ScratchDir();
        // "ui" and "market" receive the logging program under the names the emulator looks for.
        // "empty" stays without one, for the cases that point a path at a folder missing its
        // program.
        for (const wchar_t *folder : {L"ui", L"market", L"empty"})
            CreateDirectoryW((root_ + folder).c_str(), nullptr);
        ASSERT_TRUE(CopyInto(TestBinDir() + L"stand_in_plain.exe", root_ + L"ui\\AndroidEmulator.exe"));
        ASSERT_TRUE(CopyInto(TestBinDir() + L"stand_in_plain.exe", root_ + L"market\\AppMarket.exe"));
    }
    void TearDown() override
    {
        ClearTencentKeys();
        // Resets the installer signer setting, so the next test does not inherit a signer chosen
        // by a case.
        SetTencentInstallerSigner(L"");
    }
    // Every piece installed, in the view given.
    void InstallEverything(REGSAM view = KEY_WOW64_32KEY)
    {
        ASSERT_TRUE(InstallTencentKeys(root_ + L"ui", view));
        ASSERT_TRUE(SetTencentText(L"AppMarket", L"InstallPath", root_ + L"market", view));
    }
    // The logging program appends each command line it gets to "<its name>.log" beside itself, so
    // this file holds one line per launch of the app market.
    std::string MarketLog() { return ReadFile(root_ + L"market\\AppMarket.exe.log"); }
    std::wstring root_;
};

TEST_F(TencentTest, EveryPieceMustBeThereForTheEmulatorToCountAsInstalled)
{
    TencentEmulator &emulator = TencentEmulator::Instance();
    // First keys only in the 64-bit view, which must not count. Then the same keys in the 32-bit
    // view, with the 64-bit keys still present, which must count.
    EXPECT_TRUE(emulator.NeedsInstall()) << "no keys at all";
    InstallEverything(KEY_WOW64_64KEY);
    EXPECT_TRUE(emulator.NeedsInstall()) << "the keys of the 64-bit view are not the emulator's";
    InstallEverything();
    EXPECT_FALSE(emulator.NeedsInstall());
    EXPECT_EQ(root_ + L"market\\AppMarket.exe", AppMarketExePath());

    struct Case {
        const char *name;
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
             // Four bytes of value 1 stored as REG_BINARY count as done (needs_install false),
             // while the text "1" in the next case does not. The detection therefore reads the
             // value's bytes without checking its type.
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
        // Every case starts from the full set of keys, so only the one change made by the case is
        // in effect.
        ClearTencentKeys();
        InstallEverything();
        c.change(root_);
        EXPECT_EQ(c.needs_install, emulator.NeedsInstall());
        EXPECT_EQ(c.app_market, !AppMarketExePath().empty());
    }
    // A value longer than the 2048-byte read is no value.
    ClearTencentKeys();
    InstallEverything();
    // 3000 wide characters are 6000 bytes, well past the 2048-byte read.
    SetTencentText(L"UI", L"Version", std::wstring(3000, L'9'));
    EXPECT_TRUE(emulator.NeedsInstall());
}

TEST_F(TencentTest, TheAppMarketUninstallsAPackageOnceInTwoSeconds)
{
    InstallEverything();
    TencentEmulator &emulator = TencentEmulator::Instance();
    // Both calls within two seconds report success, but after the wait the log holds a single
    // command line. The 500 ms pump gives a second launch time to appear if one had started.
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    EXPECT_TRUE(PumpUntil([this] { return !MarketLog().empty(); }));
    PumpFor(500);
    EXPECT_EQ("\"" + WideToUtf8(root_) + "market\\AppMarket.exe\" -uninstall com.velmora.tencent -msgwnd 0 -launchservice\n",
              MarketLog());
    // Waits past the two-second gap; after it, the same package is handed to the market again, so
    // the log then counts two.
    Sleep(2100);
    EXPECT_TRUE(emulator.Uninstall(L"com.velmora.tencent"));
    EXPECT_TRUE(PumpUntil([this] { return CountOf(MarketLog(), "-uninstall") == 2; }));

    // Names with a space, with option text, starting with a dash, or empty are refused, and none
    // of them reaches the market.
    for (const wchar_t *bad : {L"com.velmora tencent", L"x -uninstall y", L"-launchservice", L""})
        EXPECT_FALSE(emulator.Uninstall(bad)) << WideToUtf8(bad);
    // With the market path pointing at a folder that does not exist, Uninstall reports failure and
    // the log still counts two.
    SetTencentText(L"AppMarket", L"InstallPath", root_ + L"gone");
    EXPECT_FALSE(emulator.Uninstall(L"com.velmora.other"));
    PumpFor(500);
    EXPECT_EQ(2, CountOf(MarketLog(), "-uninstall"));
}

// The installer that a Tencent game's link names, in the data folder.
class InstallerTest : public TencentTest {
protected:
    std::wstring Place(const wchar_t *stand_in, const wchar_t *name)
    {
        const std::wstring path = DataDir() + name;
        // Deletes any log left by an earlier case with this name, so RunLog shows only this run.
        DeleteFileW((path + L".log").c_str());
        EXPECT_TRUE(CopyInto(TestBinDir() + L"signed\\" + stand_in, path));
        return path;
    }
    std::string RunLog(const std::wstring &installer) { return ReadFile(installer + L".log"); }
};

TEST_F(InstallerTest, OnlyAnInstallerWithAValidSignatureOfTheExpectedSignerRuns)
{
    TencentEmulator &emulator = TencentEmulator::Instance();
    struct Case {
        const wchar_t *stand_in;
        const wchar_t *expected_signer;
        bool runs;
    } cases[] = {
        {L"newer_signed.exe", L"Velmora Test Signer", true},
        {L"newer_signed.exe", L"", true},
        {L"newer_other.exe", L"Velmora Test Signer", false},
        {L"newer_other.exe", L"", true},
        {L"newer_unsigned.exe", L"", false},
        {L"newer_tampered.exe", L"", false},
        {L"newer_tampered.exe", L"Velmora Test Signer", false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stand_in) + " / " + WideToUtf8(c.expected_signer));
        SetTencentInstallerSigner(c.expected_signer);
        // The running index gives every case its own file name and its own game id (7001, 7002 and
        // so on).
        const std::wstring name = L"setup" + std::to_wstring(++index) + L".exe";
        const std::wstring installer = Place(c.stand_in, name.c_str());
        // The installer is already in the data folder, so the answer is started or refused, never
        // downloading; the link is not fetched.
        const auto run = emulator.InstallRootfs(7000 + index, (L"http://h/dl/" + name).c_str(), name.c_str());
        EXPECT_EQ(c.runs ? TencentEmulator::InstallerRun::kStarted : TencentEmulator::InstallerRun::kRefused, run);
        if (c.runs) {
            EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
            EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer));
        } else {
            // For a refused installer, this waits 1.5 s to show that nothing starts late, then
            // checks that the file was left in place.
            PumpFor(1500);
            EXPECT_EQ("", RunLog(installer)) << "never started";
            EXPECT_TRUE(Exists(installer)) << "it stays where it is";
        }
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
    } cases[] = {
        {L"newer_signed.exe", 7101, kTaskInstalled},
        {L"newer_tampered.exe", 7102, kTaskInstallFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stand_in));
        // Clears the engine's control file and log for each case, so "XL_CreateTask" is counted
        // for this case alone.
        engine_test::WriteControl(EngineProgramDir(), "");
        engine_test::ClearEngineLog(EngineProgramDir());
        const std::string bytes = ReadFile(TestBinDir() + L"signed\\" + c.stand_in);
        const std::string name = "setup-" + std::to_string(c.game_id) + ".exe";
        Json::Value response;
        response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        response["rate"] = 200000;
        ASSERT_TRUE(Server().Route("/dl/" + name, response));
        const std::wstring link = Server().BaseUrlW() + L"/dl/" + Utf8ToWide(name);
        const std::wstring installer = DataDir() + Utf8ToWide(name);

        s_AndroidGAMETASK task;
        task.game_id = c.game_id;
        task.platform = L"tencent";
        // The task is registered as prepared, so the installer's outcome can move it to the state
        // the case expects.
        task.state = kTaskPrepared;
        tasks.AddOrUpdateTask(task);
        TencentEmulator &emulator = TencentEmulator::Instance();
        EXPECT_EQ(TencentEmulator::InstallerRun::kDownloading,
                  emulator.InstallRootfs(c.game_id, link.c_str(), Utf8ToWide(name).c_str()));
        EXPECT_NE(0u, emulator.InstallerTimerId());
        // A second request while the download is running also answers downloading. The single
        // "XL_CreateTask" checked below shows that it starts no second download.
        EXPECT_EQ(TencentEmulator::InstallerRun::kDownloading,
                  emulator.InstallRootfs(c.game_id, link.c_str(), Utf8ToWide(name).c_str()));

        // A timer id of 0 marks the end of the download; this waits up to 60000 for it.
        EXPECT_TRUE(PumpUntil([&] { return emulator.InstallerTimerId() == 0; }, 60000));
        EXPECT_EQ(bytes, ReadFile(installer));
        EXPECT_EQ(1, CountOf(engine_test::EngineLog(EngineProgramDir()), "XL_CreateTask"));
        s_AndroidGAMETASK now;
        ASSERT_TRUE(tasks.CopyTask(c.game_id, now));
        EXPECT_EQ(c.state, now.state);
        if (c.state == kTaskInstalled) {
            EXPECT_TRUE(PumpUntil([&] { return !RunLog(installer).empty(); }));
            EXPECT_EQ("\"" + WideToUtf8(installer) + "\" " + kSetUpArguments + "\n", RunLog(installer));
        } else {
            PumpFor(1500);
            EXPECT_EQ("", RunLog(installer)) << "never started";
        }
        // Sets the task back to new once its state has been checked.
        now.state = kTaskNew;
        tasks.AddOrUpdateTask(now);
    }
}

} // namespace
