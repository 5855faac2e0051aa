// The file version read through an open handle: real 64- and 32-bit images, files that are no
// image, and every truncation and many corruptions of an image (false or the right version,
// never a crash or a wrong version).
#include "foundation/file_version.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "foundation/owned_handle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

using namespace testing_support;

namespace {

// The signed test images sit in the "signed" folder under the test binaries.
std::wstring Signed(const wchar_t *name)
{
    return TestBinDir() + L"signed\\" + name;
}

// "none" when no version can be read, otherwise the four parts joined by dots.
std::string VersionOfHandle(HANDLE file)
{
    int a, b, c, d;
    if (!GetFileVersionOfHandle(file, a, b, c, d))
        return "none";
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d);
}

// "unopened" tells a failed open apart from a file that opened but has no version.
std::string VersionOfFile(const std::wstring &path)
{
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    return file.valid() ? VersionOfHandle(file.get()) : "unopened";
}

// Besides the real images, a 5000-byte text file, a file holding only "MZ" and an empty file must
// all give "none". Wherever a version is read, the path-based reader must give the same one.
TEST(ImageVersionTest, VersionOfEachKindOfFile)
{
    TempDir temp;
    ASSERT_TRUE(WriteWholeFile(temp / L"text.exe", std::string(5000, 'x')));
    ASSERT_TRUE(WriteWholeFile(temp / L"mz.exe", "MZ"));
    ASSERT_TRUE(WriteWholeFile(temp / L"empty.exe", ""));
    struct Case {
        std::wstring path;
        const char *version;
    } cases[] = {
        {Signed(L"newer_signed.exe"), "7.3.6.0"},
        {Signed(L"same_signed.exe"), "7.3.5.9"},
        {Signed(L"x86_signed.exe"), "7.3.6.0"},   // a 32-bit image
        {TestBinDir() + L"stand_in_plain.exe", "none"},
        {temp / L"text.exe", "none"},
        {temp / L"mz.exe", "none"},
        {temp / L"empty.exe", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(c.version, VersionOfFile(c.path));
        int a, b, cc, d;
        if (std::string(c.version) != "none") {
            ASSERT_TRUE(GetFileVersion(c.path, a, b, cc, d));
            EXPECT_EQ(c.version, std::to_string(a) + "." + std::to_string(b) + "." +
                                     std::to_string(cc) + "." + std::to_string(d))
                << "the handle and the path readers agree";
        }
    }
}

// A writable copy of an image, truncated or altered in place through `file`.
class DamagedImage {
public:
    // Copies the image into its own temporary folder and opens the copy for reading and writing,
    // with no sharing.
    explicit DamagedImage(const std::wstring &original)
    {
        EXPECT_TRUE(ReadWholeFile(original, &bytes_));
        path_ = temp_ / L"damaged.exe";
        EXPECT_TRUE(WriteWholeFile(path_, bytes_));
        file_.Reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    }
    const std::string &bytes() const { return bytes_; }
    HANDLE handle() const { return file_.get(); }
    // Moves the file pointer to `length` and cuts the file there.
    void Truncate(size_t length)
    {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(length);
        SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN);
        SetEndOfFile(file_.get());
    }
    // The offset goes in the OVERLAPPED structure, so writes do not depend on where Truncate left
    // the file pointer.
    void Write(size_t offset, const std::string &data)
    {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD written = 0;
        WriteFile(file_.get(), data.data(), static_cast<DWORD>(data.size()), &written, &at);
    }

private:
    TempDir temp_;
    std::wstring path_;
    std::string bytes_;
    OwnedHandle file_{INVALID_HANDLE_VALUE};
};

// Cuts the image down in steps of 211 bytes; a size of 1000 would be tried at 1000, 789, 578, 367
// and 156, then the loop stops at 0. Any length at or below the start of the version key must give
// "none", and `found` requires that at least one length still reads the version.
TEST(ImageVersionTest, EveryTruncationGivesNoneOrTheRightVersion)
{
    for (const wchar_t *name : {L"x86_signed.exe", L"newer_signed.exe"}) {
        DamagedImage image(Signed(name));
        ASSERT_NE(INVALID_HANDLE_VALUE, image.handle());
        const size_t size = image.bytes().size();
        // The key text "VS_VER" in UTF-16LE: 11 bytes, without the final zero byte of the last
        // character.
        const size_t version_at = image.bytes().find(std::string("V\0S\0_\0V\0E\0R", 11));
        ASSERT_NE(std::string::npos, version_at);
        int found = 0;
        for (size_t length = size; length > 0; length = length > 211 ? length - 211 : 0) {
            image.Truncate(length);
            std::string version = VersionOfHandle(image.handle());
            ASSERT_TRUE(version == "none" || version == "7.3.6.0") << length;
            if (length <= version_at) {
                ASSERT_EQ("none", version) << length;
            }
            found += version != "none";
        }
        EXPECT_GT(found, 0);
    }
}

TEST(ImageVersionTest, CorruptedHeadersAndResourcesNeverGiveAWrongVersion)
{
    // A fixed seed makes every run apply the same damage.
    std::mt19937 random(20240611);
    for (const wchar_t *name : {L"x86_signed.exe", L"newer_signed.exe"}) {
        DamagedImage image(Signed(name));
        ASSERT_NE(INVALID_HANDLE_VALUE, image.handle());
        const std::string &original = image.bytes();
        const size_t version_at = original.find(std::string("V\0S\0_\0V\0E\0R", 11));
        ASSERT_NE(std::string::npos, version_at);
        // The headers, and the resource tree and version block up to its key text (the
        // numbers after the key are data: changing them changes the version legitimately).
        const size_t regions[][2] = {{0, 1024},
                                     {version_at > 1024 ? version_at - 1024 : 0, version_at + 30}};
        for (int round = 0; round < 400; ++round) {
            const auto &region = regions[round % 2];
            // Even rounds damage the headers and odd rounds the version area, at an offset from
            // the region's start up to, but not including, its end.
            const size_t offset = region[0] + random() % (region[1] - region[0]);
            // Four copies of one random byte.
            const std::string damage(4, static_cast<char>(random() & 0xff));
            image.Write(offset, damage);
            std::string version = VersionOfHandle(image.handle());
            ASSERT_TRUE(version == "none" || version == "7.3.6.0") << version << " at " << offset;
            // Writes the original bytes back so each round tests one damaged spot.
            image.Write(offset, original.substr(offset, damage.size()));
        }
        // After 400 rounds of damage and repair the image must again give the right version.
        EXPECT_EQ("7.3.6.0", VersionOfHandle(image.handle()));
    }
}

} // namespace
