// The foundation's Authenticode check against stand-ins that the build signed with a throwaway
// test CA. Wine's trust provider checks the digest and reports the signer but does not follow
// the chain to a trusted root, so the test CA passes here (on Windows it would not).
#include "foundation/signature.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/owned_handle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

using namespace testing_support;

namespace {

std::wstring Signed(const wchar_t *name)
{
    return TestBinDir() + L"signed\\" + name;
}

// Sharing only reading keeps anyone from opening the file for writing while the handle is held, so
// the bytes checked through it cannot change.
HANDLE OpenDenyingWrites(const std::wstring &path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Every case checks that the full result and the two single-answer helpers agree. An empty signer
// means no signature could be read.
TEST(SignatureCheckTest, ValidityAndSignerOfEachKindOfFile)
{
    TempDir temp;
    // "notes.exe" is text under a program's name, "empty.exe" has zero bytes, and "missing.exe" is
    // never written.
    ASSERT_TRUE(WriteWholeFile(temp / L"notes.exe", "not a program at all"));
    ASSERT_TRUE(WriteWholeFile(temp / L"empty.exe", ""));
    struct Case {
        std::wstring path;
        bool valid;
        const wchar_t *signer;
    } cases[] = {
        {Signed(L"newer_signed.exe"), true, L"Velmora Test Signer"},
        {Signed(L"newer_other.exe"), true, L"Other Test Vendor"},
        {Signed(L"newer_unsigned.exe"), false, L""},
        // The digest no longer matches, but the signature that claims it is still readable.
        {Signed(L"newer_tampered.exe"), false, L"Velmora Test Signer"},
        {Signed(L"x86_signed.exe"), true, L"Velmora Test Signer"},
        {Signed(L"x86_tampered.exe"), false, L"Velmora Test Signer"},
        {temp / L"notes.exe", false, L""},
        {temp / L"empty.exe", false, L""},
        {temp / L"missing.exe", false, L""},
    };
    for (const Case &c : cases) {
        // Each wide character is narrowed to a char, which reads correctly for ASCII paths.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        // With a null handle the file is opened by its path.
        SignatureCheck check = CheckFileSignature(nullptr, c.path);
        EXPECT_EQ(c.valid, check.valid);
        EXPECT_EQ(c.signer, check.signer);
        EXPECT_EQ(c.valid, HasValidSignature(c.path));
        EXPECT_EQ(c.signer, SignerDisplayName(c.path));
    }
}

TEST(SignatureCheckTest, AnOpenFileIsCheckedThroughItsHandleNotItsPath)
{
    const std::wstring good = Signed(L"newer_signed.exe");
    const std::wstring bad = Signed(L"newer_tampered.exe");
    {
        OwnedHandle held(OpenDenyingWrites(good));
        ASSERT_TRUE(held.valid());
        // The handle is to the intact file and the path to the tampered one. The valid result
        // shows the check reads through the handle.
        SignatureCheck check = CheckFileSignature(held.get(), bad);
        EXPECT_TRUE(check.valid);
        EXPECT_EQ(L"Velmora Test Signer", check.signer);
    }
    {
        OwnedHandle held(OpenDenyingWrites(Signed(L"newer_unsigned.exe")));
        ASSERT_TRUE(held.valid());
        // In reverse, a handle to the unsigned file makes the check fail even though the path
        // names a signed file.
        SignatureCheck check = CheckFileSignature(held.get(), good);
        EXPECT_FALSE(check.valid);
        EXPECT_EQ(L"", check.signer);
    }
}

TEST(SignatureCheckTest, TheCallersHandleStaysOpenAndUsable)
{
    OwnedHandle held(OpenDenyingWrites(Signed(L"newer_signed.exe")));
    ASSERT_TRUE(held.valid());
    EXPECT_TRUE(CheckFileSignature(held.get(), Signed(L"newer_signed.exe")).valid);
    EXPECT_TRUE(CheckFileSignature(held.get(), Signed(L"newer_signed.exe")).valid)
        << "a second check through the same handle reads the file from its start again";
    char first[2] = {};
    DWORD read = 0;
    OVERLAPPED at_start = {};
    // An OVERLAPPED with zero offset makes ReadFile read from byte 0 whatever the file pointer is.
    // Getting "MZ" shows the handle is still open after two checks.
    ASSERT_TRUE(ReadFile(held.get(), first, 2, &read, &at_start));
    EXPECT_EQ(std::string("MZ"), std::string(first, 2));
}

} // namespace
