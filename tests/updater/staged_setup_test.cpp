// The staged setup's steps in a temporary per-user folder, with stand-in setups signed by the
// test CA. This test program has no version resource, so every versioned setup is newer than
// it; the start is replaced by a probe that records what it was given and tries to change the
// file it is about to start.
#include "games/update/report_update.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/owned_handle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

using namespace testing_support;

namespace {

const wchar_t kSigner[] = L"Velmora Test Signer";

std::wstring Signed(const wchar_t *name)
{
    return TestBinDir() + L"signed\\" + name;
}

std::string Bytes(const std::wstring &path)
{
    std::string bytes;
    return ReadWholeFile(path, &bytes) ? bytes : std::string("(missing)");
}

// What the start saw: the program, and whether another process could have changed it then.
struct StartProbe {
    std::vector<std::wstring> programs;
    std::string bytes_at_start;
    DWORD write_error = 0;
    DWORD delete_error = 0;
    DWORD rename_error = 0;
    DWORD read_error = 0;

    void operator()(const std::wstring &program)
    {
        programs.push_back(program);
        bytes_at_start = Bytes(program);
        HANDLE writer = CreateFileW(program.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        write_error = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        delete_error = DeleteFileW(program.c_str()) ? 0 : GetLastError();
        rename_error = MoveFileExW(program.c_str(), (program + L".moved").c_str(), 0)
                           ? 0 : GetLastError();
        // Starting it needs only reading, which stays open to everyone.
        HANDLE reader = CreateFileW(program.c_str(), GENERIC_READ | GENERIC_EXECUTE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
        read_error = reader == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
    }
};

class StagedSetupTest : public ::testing::Test {
protected:
    void SetUp() override { SetExpectedSignerName(kSigner); }
    void TearDown() override { SetExpectedSignerName(L""); }

    std::wstring Staged() const { return folder_ / L"setup.exe"; }
    std::wstring Target() const { return folder_ / L"newsetup.exe"; }
    void Stage(const std::wstring &source)
    {
        ASSERT_TRUE(CopyFileW(source.c_str(), Staged().c_str(), FALSE));
    }
    StagedSetup Apply()
    {
        return ApplyStagedSetup(folder_.path(), [this](const std::wstring &p) { probe_(p); });
    }

    TempDir folder_;
    StartProbe probe_;
};

TEST_F(StagedSetupTest, NothingStagedStartsNothing)
{
    EXPECT_EQ(StagedSetup::kNone, Apply());
    EXPECT_TRUE(probe_.programs.empty());
}

TEST_F(StagedSetupTest, ANewerSetupOfTheExpectedSignerStartsAsNewsetupHeldAgainstChanges)
{
    Stage(Signed(L"newer_signed.exe"));
    ASSERT_EQ(StagedSetup::kStarted, Apply());
    ASSERT_EQ(1u, probe_.programs.size());
    EXPECT_EQ(Target(), probe_.programs[0]);
    EXPECT_FALSE(FileExists(Staged()));
    EXPECT_TRUE(Bytes(Signed(L"newer_signed.exe")) == probe_.bytes_at_start);
    // From the check to the start nobody can write, delete or rename the file...
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), probe_.write_error);
    EXPECT_NE(0u, probe_.delete_error);
    EXPECT_NE(0u, probe_.rename_error);
    // ...but it can be read and run.
    EXPECT_EQ(0u, probe_.read_error);
    // The library never deletes the setup it started.
    EXPECT_TRUE(Bytes(Signed(L"newer_signed.exe")) == Bytes(Target()));
}

TEST_F(StagedSetupTest, SetupsThatFailTheChecksAreDeletedAndNeverStarted)
{
    struct Case {
        const wchar_t *file;
        const wchar_t *expected_signer;
    } cases[] = {
        {L"newer_other.exe", kSigner},                  // another signer
        {L"newer_unsigned.exe", kSigner},
        {L"newer_tampered.exe", kSigner},               // the right signer, a wrong digest
        {L"newer_signed.exe", L"velmora test signer"},  // compared exactly, case included
        {L"newer_signed.exe", L""},                     // no expected signer: nothing passes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::wstring(c.file) + L" / " + c.expected_signer);
        SetExpectedSignerName(c.expected_signer);
        Stage(Signed(c.file));
        EXPECT_EQ(StagedSetup::kRejected, Apply());
        EXPECT_FALSE(FileExists(Staged()));
        EXPECT_FALSE(FileExists(Target()));
    }
    EXPECT_TRUE(probe_.programs.empty());
}

TEST_F(StagedSetupTest, ASetupThatIsNotNewerIsDeletedWhereItLies)
{
    // Without a version resource it is 0.0.0.0, the version of this program.
    ASSERT_TRUE(WriteWholeFile(Target(), "an earlier setup"));
    Stage(TestBinDir() + L"stand_in_plain.exe");
    EXPECT_EQ(StagedSetup::kRejected, Apply());
    EXPECT_FALSE(FileExists(Staged()));
    EXPECT_EQ("an earlier setup", Bytes(Target())) << "an earlier newsetup.exe stays";
    EXPECT_TRUE(probe_.programs.empty());
}

TEST_F(StagedSetupTest, WhenTheMoveFailsTheEarlierNewsetupIsNeverStarted)
{
    // An earlier setup that is still open (still running, say) cannot be replaced.
    ASSERT_TRUE(CopyFileW(Signed(L"newer_signed.exe").c_str(), Target().c_str(), FALSE));
    OwnedHandle running(CreateFileW(Target().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(running.valid());
    Stage(Signed(L"newer_signed.exe"));
    EXPECT_EQ(StagedSetup::kKept, Apply());
    EXPECT_TRUE(probe_.programs.empty());
    EXPECT_TRUE(FileExists(Staged())) << "kept for the next start";
}

} // namespace
