// The stager's file digest: chunked reading must give the digest of the whole file.
#include "updater/setup_digest.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

using namespace testing_support;

namespace {

std::string UpperMd5(const std::string &bytes)
{
    MD5 md5;
    md5.Update(bytes.data(), bytes.size());
    std::string hex = DigestToHex(md5.Finalize());
    for (char &c : hex)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char &c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

} // namespace

TEST(SetupDigest, HexDigestIsUpperCase)
{
    MD5 empty;
    EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", HexDigest(empty));
    MD5 abc;
    abc.Update("abc", 3);
    EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", HexDigest(abc));
}

TEST(SetupDigest, WholeFileDigestAtEveryChunkBoundary)
{
    TempDir temp;
    const size_t chunk = 1u << 20;
    for (size_t size : {size_t(0), size_t(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 7}) {
        SCOPED_TRACE(size);
        std::string bytes = PatternBytes(size);
        std::wstring path = temp / L"setup.exe";
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        EXPECT_EQ(UpperMd5(bytes), GetFileMd5(path));
    }
}

TEST(SetupDigest, UnreadableFileGivesNoDigest)
{
    TempDir temp;
    EXPECT_EQ("", GetFileMd5(temp / L"missing.exe"));
    EXPECT_EQ("", GetFileMd5(temp.path()));   // a folder
    std::wstring path = temp / L"locked.exe";
    ASSERT_TRUE(WriteWholeFile(path, "data"));
    HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, locked);
    EXPECT_EQ("", GetFileMd5(path));
    CloseHandle(locked);
    EXPECT_EQ(UpperMd5("data"), GetFileMd5(path));
}

// A virus scanner or an indexer typically holds a new file with write access while sharing
// everything: the file must still be read.
TEST(SetupDigest, FileHeldWithFullSharingIsRead)
{
    TempDir temp;
    std::wstring path = temp / L"scanned.exe";
    ASSERT_TRUE(WriteWholeFile(path, "setup bytes"));
    HANDLE scanner = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, scanner);
    EXPECT_EQ(UpperMd5("setup bytes"), GetFileMd5(path));
    CloseHandle(scanner);
}
