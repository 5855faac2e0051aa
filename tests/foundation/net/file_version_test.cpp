// File versions of built stand-ins, of files without a version resource, and of damaged files.
#include "foundation/file_version.h"

#include "foundation/process.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace testing_support;

namespace {

// Result of one GetFileVersion call: whether it succeeded, and the four parts in the order it
// writes them.
struct Version {
    bool found;
    int parts[4];
};

Version ReadVersion(const std::wstring &path)
{
    // The parts start at -1, so ExpectNoVersion's check for 0 proves that a failed read writes
    // zeros instead of leaving its outputs untouched.
    Version version = {false, {-1, -1, -1, -1}};
    version.found = GetFileVersion(path, version.parts[0], version.parts[1], version.parts[2],
                                   version.parts[3]);
    return version;
}

void ExpectNoVersion(const std::wstring &path)
{
    Version version = ReadVersion(path);
    EXPECT_FALSE(version.found);
    for (int part : version.parts)
        EXPECT_EQ(0, part);
    // On failure the string form is all zeros, not empty.
    EXPECT_EQ("0.0.0.0", GetFileVersionString(path));
}

std::string ReadStandIn(const wchar_t *name)
{
    std::string bytes;
    // A failed read is recorded as a test failure and returns an empty string, which makes the
    // callers' later ASSERTs fail.
    EXPECT_TRUE(ReadWholeFile(TestBinDir() + name, &bytes));
    return bytes;
}

// Offset of the fixed file information's signature (0xFEEF04BD) in an image.
size_t FixedInfoOffset(const std::string &image)
{
    // Returns npos when the signature is absent; every caller asserts against that.
    return image.find(std::string("\xBD\x04\xEF\xFE", 4));
}

TEST(FileVersion, ReadsTheFixedFileVersionOfBuiltPrograms)
{
    Version version = ReadVersion(TestBinDir() + L"fnet_versioned.exe");
    ASSERT_TRUE(version.found);
    EXPECT_EQ(3, version.parts[0]);
    EXPECT_EQ(1, version.parts[1]);
    EXPECT_EQ(4, version.parts[2]);
    EXPECT_EQ(15, version.parts[3]);
    EXPECT_EQ("3.1.4.15", GetFileVersionString(TestBinDir() + L"fnet_versioned.exe"));
    // Parts up to 65535 come back unchanged, not wrapped to negative numbers.
    EXPECT_EQ("65535.0.258.65534", GetFileVersionString(TestBinDir() + L"fnet_wide_version.exe"));
}

TEST(FileVersion, FilesWithoutAVersionResource)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir / L"notes.txt", "just text"));
    ASSERT_TRUE(WriteWholeFile(dir / L"empty.exe", ""));
    ExpectNoVersion(TestBinDir() + L"fnet_plain.exe");
    ExpectNoVersion(RunningExecutablePath());
    ExpectNoVersion(dir / L"missing.exe");
    ExpectNoVersion(dir / L"notes.txt");
    ExpectNoVersion(dir / L"empty.exe");
    ExpectNoVersion(dir.path());
    ExpectNoVersion(L"");
}

TEST(FileVersion, TruncatedAndGarbageFilesGiveNoVersion)
{
    const std::string image = ReadStandIn(L"fnet_versioned.exe");
    const size_t signature = FixedInfoOffset(image);
    ASSERT_NE(std::string::npos, signature);

    TempDir dir;
    // Each cut ends at or before the signature, so the fixed information is never complete; the
    // last cut stops right before it.
    for (size_t length : {size_t(2), size_t(64), size_t(1024), signature}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(WriteWholeFile(dir / L"cut.exe", image.substr(0, length)));
        ExpectNoVersion(dir / L"cut.exe");
    }

    std::string garbage = "MZ";
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    ASSERT_TRUE(WriteWholeFile(dir / L"garbage.exe", garbage));
    ExpectNoVersion(dir / L"garbage.exe");
}

TEST(FileVersion, DamagedVersionResourceGivesNoVersion)
{
    const std::string image = ReadStandIn(L"fnet_versioned.exe");
    const size_t signature = FixedInfoOffset(image);
    ASSERT_NE(std::string::npos, signature);
    // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0", padding, then the
    // fixed information; its key starts 6 bytes into the block.
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0", 30);
    // rfind searches back from the signature for the nearest key; moving 6 bytes back lands on
    // wLength. If the key were missing, npos - 6 would be huge and the ASSERT_LT below would stop
    // the test.
    const size_t block = image.rfind(key, signature) - 6;
    ASSERT_LT(block, signature);

    std::string bad_signature = image;
    // Zeroing the signature's first byte is enough to break the match.
    bad_signature[signature] = 0;
    std::string huge_value = image;   // the fixed information claims 64 KB
    // Bytes block+2 and block+3 are wValueLength; 0xFFFF claims a value far larger than the block.
    huge_value[block + 2] = '\xFF';
    huge_value[block + 3] = '\xFF';

    TempDir dir;
    for (const std::string *damaged : {&bad_signature, &huge_value}) {
        ASSERT_TRUE(WriteWholeFile(dir / L"damaged.exe", *damaged));
        ExpectNoVersion(dir / L"damaged.exe");
    }
}

} // namespace
