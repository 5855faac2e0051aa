// The staged setup at the next browser start, through the browser stand-in (version 7.3.5.9)
// as a process, with stand-in setups signed by the test CA. A setup that is started logs its
// command line to "newsetup.exe.log" beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/browser_install.h"

using namespace browser_support;
using namespace testing_support;

namespace {

std::wstring Signed(const wchar_t *name)
{
    return TestBinDir() + L"signed\\" + name;
}

class StagedSetupBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory starts empty and exists, so Stage can copy into it and no file from
        // an earlier test counts.
        ClearDataDir();
        CreateDirectoryW(DataDir().c_str(), nullptr);
        ASSERT_TRUE(install_.ready());
        ASSERT_TRUE(server_.Available());
        install_.WriteSettings(server_);
    }
    void TearDown() override { ClearDataDir(); }

    void Stage(const wchar_t *file)
    {
        // Overwrites any existing setup.exe, because fail-if-exists is FALSE.
        ASSERT_TRUE(CopyFileW(Signed(file).c_str(), (DataDir() + L"setup.exe").c_str(), FALSE));
    }

    BrowserInstall install_{{L"TestBrowserUnversioned.exe"}, {L"stand_in_plain.exe", L"VelmoraUpdate.exe"}};
    TestHttpServer server_;
};

TEST_F(StagedSetupBrowserTest, RejectedSetupsAreDeletedAndTheBrowserStarts)
{
    // Each variant is staged anew, since a rejected setup.exe is expected to be gone after each
    // run.
    for (const wchar_t *file : {L"same_signed.exe", L"newer_other.exe", L"newer_unsigned.exe",
                                L"newer_tampered.exe"}) {
        SCOPED_TRACE(std::string(file, file + wcslen(file)));
        Stage(file);
        // A rejected setup leaves a normal start: StartupCheck returns 0, the mutex exists, and no
        // setup file or setup log remains.
        BrowserRun run = install_.Run("rejected", "startup\nmutex\nuninit\n");
        EXPECT_EQ(0u, run.process.exit_code);
        EXPECT_EQ(1, CountLines(run.log, "StartupCheck 0"));
        EXPECT_EQ(1, CountLines(run.log, "mutex 1"));
        EXPECT_FALSE(FileExists(DataDir() + L"setup.exe"));
        EXPECT_FALSE(FileExists(DataDir() + L"newsetup.exe"));
        EXPECT_FALSE(FileExists(DataDir() + L"newsetup.exe.log"));
    }
}

TEST_F(StagedSetupBrowserTest, ANewerSetupOfTheExpectedSignerRunsWithUpdateAndEndsTheBrowser)
{
    Stage(L"newer_signed.exe");
    BrowserRun run = install_.Run("applied", "startup\nmutex\nuninit\n");
    // This differs from the 0 of a normal start, because the process ends before the scenario's
    // first command logs anything.
    EXPECT_EQ(0xFFFFFFFFu, run.process.exit_code);
    EXPECT_FALSE(HasLineStartingWith(run.log, "StartupCheck"))
        << "the browser process ends inside StartupCheck";
    EXPECT_FALSE(FileExists(DataDir() + L"setup.exe"));
    EXPECT_TRUE(FileExists(DataDir() + L"newsetup.exe"));

    std::string log;
    // The stand-in makes its log before it writes its line: wait for the whole line.
    ASSERT_TRUE(WaitFor([&] {
        return ReadWholeFile(DataDir() + L"newsetup.exe.log", &log) && !log.empty() &&
               log.back() == '\n';
    }));
    std::vector<std::string> calls = Lines(log);
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("newsetup.exe")) << calls[0];
    // The final eight characters must be " /update": the setup was started with /update as its
    // last argument.
    EXPECT_EQ(" /update", calls[0].substr(calls[0].size() - 8)) << calls[0];
}

TEST_F(StagedSetupBrowserTest, WithoutTheSettingNoSetupIsTrusted)
{
    // With expected_signer empty, even newer_signed.exe is not applied: the browser starts and no
    // newsetup.exe appears.
    install_.WriteSettings(server_, {{"expected_signer", ""}});
    Stage(L"newer_signed.exe");
    BrowserRun run = install_.Run("no_signer", "startup\nuninit\n");
    EXPECT_EQ(1, CountLines(run.log, "StartupCheck 0"));
    EXPECT_FALSE(FileExists(DataDir() + L"newsetup.exe"));
}

} // namespace
