// The resource pack end to end: tools/make-pak.py packs tests/ui/draw/pack/ at build time,
// cmake/ResourcePack.cmake embeds it in this program as PAK 129 (and XML/Main.xml unchanged
// as LUA 130), and the reader finds the files and images in it.
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "ui/draw_image.h"
#include "ui/image.h"
#include "ui/resource_pack.h"
#include "ui/ui_gdiplus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testing_support::ReadWholeFile;
using testing_support::TestBinDir;

namespace {

// The repository's root: four folders above build\<tree>\tests\bin\.
std::wstring SourceFile(const std::wstring &relative)
{
    std::wstring dir = TestBinDir();
    for (int i = 0; i < 4; ++i)
        dir = dir.substr(0, dir.find_last_of(L'\\', dir.size() - 2) + 1);
    return dir + L"tests\\ui\\draw\\pack\\" + relative;
}

std::string PackedFile(const std::wstring &relative)
{
    std::string bytes;
    // A failed read is reported but returns an empty string, which callers assert against.
    EXPECT_TRUE(ReadWholeFile(SourceFile(relative), &bytes)) << "cannot read the packed file";
    return bytes;
}

std::string EmbeddedPack()
{
    const BYTE *data = nullptr;
    DWORD size = 0;
    // Returns an empty string when this program has no PAK resource 129, so callers check the size
    // first.
    if (!FindModuleResource(nullptr, L"PAK", 129, &data, &size))
        return std::string();
    return std::string(reinterpret_cast<const char *>(data), size);
}

// Reads four bytes in the machine's byte order; memcpy avoids an unaligned load, and callers keep
// at + 4 within bytes.
uint32_t U32At(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Names match case-insensitively, but only in their exact backslash form: a forward slash, a
// missing folder or a trailing space finds nothing.
TEST(ResourcePack, TheEmbeddedPackIsFoundByNameInAnyCase)
{
    UIResoureMgr pack;
    ASSERT_TRUE(pack.LoadPackResource(nullptr, 129));
    EXPECT_EQ(4u, pack.GetEntryCount());

    const std::string main_xml = PackedFile(L"XML\\Main.xml");
    ASSERT_FALSE(main_xml.empty());
    for (const wchar_t *name : {L"xml\\main.xml", L"XML\\Main.XML", L"Xml\\MAIN.xml"})
        EXPECT_EQ(main_xml, pack.GetData(name)) << "name " << testing::PrintToString(std::wstring(name));
    EXPECT_EQ(PackedFile(L"img\\btn\\Close.png"), pack.GetData(L"img\\btn\\close.png"));

    // Each missing name must fail all three lookups: no entry, no data, no image.
    for (const wchar_t *missing : {L"", L"xml", L"xml/main.xml", L"main.xml", L"xml\\main.xml ",
                                   L"img\\missing.png"}) {
        EXPECT_EQ(nullptr, pack.FindEntry(missing));
        EXPECT_TRUE(pack.GetData(missing).empty());
        EXPECT_EQ(nullptr, pack.GetImage(missing));
    }
}

// Layout walked here: a 32-bit count, then per entry a 32-bit name length in bytes, the UTF-16
// name, a 32-bit offset and a 32-bit size; the data follows the index in entry order.
TEST(ResourcePack, TheToolWritesSortedLowerCaseNamesAndBackToBackData)
{
    const std::string pack = EmbeddedPack();
    ASSERT_GE(pack.size(), 4u);
    const uint32_t count = U32At(pack, 0);
    ASSERT_EQ(4u, count);

    std::vector<std::wstring> names;
    std::vector<uint32_t> offsets, sizes;
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = U32At(pack, at);
        // The length is in bytes, so the name holds length / 2 UTF-16 characters.
        names.emplace_back(reinterpret_cast<const wchar_t *>(pack.data() + at + 4), length / 2);
        offsets.push_back(U32At(pack, at + 4 + length));
        sizes.push_back(U32At(pack, at + 8 + length));
        // 12 bytes are the length, offset and size fields around the name.
        at += 12 + length;
    }
    EXPECT_EQ((std::vector<std::wstring>{L"img\\broken.png", L"img\\btn\\close.png",
                                         L"img\\quad.png", L"xml\\main.xml"}),
              names);
    // The first file must start where the index ends and each next one where the previous ended;
    // ending exactly at the pack's size shows there are no gaps and no trailing bytes.
    uint32_t expected_offset = static_cast<uint32_t>(at);      // right after the index
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(expected_offset, offsets[i]) << i;
        expected_offset += sizes[i];
    }
    EXPECT_EQ(pack.size(), expected_offset);
}

TEST(ResourcePack, OtherResourceTypesAndMissingResources)
{
    const BYTE *data = nullptr;
    DWORD size = 0;
    // LUA 130 holds Main.xml byte for byte, unpacked.
    ASSERT_TRUE(FindModuleResource(nullptr, L"LUA", 130, &data, &size));
    EXPECT_EQ(PackedFile(L"XML\\Main.xml"), std::string(reinterpret_cast<const char *>(data), size));

    EXPECT_FALSE(FindModuleResource(nullptr, L"PAK", 130, &data, &size));
    // data still held LUA 130's bytes, so null shows a failed lookup clears it.
    EXPECT_EQ(nullptr, data);
    UIResoureMgr missing;
    EXPECT_FALSE(missing.LoadPackResource(nullptr, 131));
    EXPECT_EQ(0u, missing.GetEntryCount());
    EXPECT_TRUE(missing.GetData(L"xml\\main.xml").empty());
    EXPECT_EQ(nullptr, missing.GetImage(L"img\\quad.png"));
}

// For each prefix of the pack: loading succeeds only once the whole index fits, and a file is
// found only when its data ends within the prefix.
TEST(ResourcePack, EveryTruncationOfThePackFindsOnlyWholeFiles)
{
    const std::string pack = EmbeddedPack();
    ASSERT_FALSE(pack.empty());
    UIResoureMgr whole;
    ASSERT_TRUE(whole.LoadPack(pack.data(), pack.size()));
    const std::wstring names[] = {L"img\\broken.png", L"img\\btn\\close.png", L"img\\quad.png",
                                  L"xml\\main.xml"};
    // Data follows the index in entry order, so the first entry's offset is where the index ends.
    const size_t index_end = whole.FindEntry(names[0])->offset;

    for (size_t length = 0; length < pack.size(); ++length) {
        // A copy of exactly `length` bytes, so reading past it would be caught by a checker.
        std::unique_ptr<char[]> cut(new char[length + 1]);
        memcpy(cut.get(), pack.data(), length);
        UIResoureMgr reader;
        const bool indexed = reader.LoadPack(cut.get(), length);
        // For example, a prefix one byte short of index_end must not load at all.
        ASSERT_EQ(length >= index_end, indexed) << length;
        for (const std::wstring &name : names) {
            const PakEntry *entry = whole.FindEntry(name);
            // The complete pack supplies each entry's offset and size to judge whether that file
            // fits the prefix.
            const bool fits = indexed && entry->offset + entry->size <= length;
            ASSERT_EQ(fits, reader.FindEntry(name) != nullptr) << length;
            ASSERT_EQ(fits ? whole.GetData(name) : std::string(), reader.GetData(name)) << length;
        }
    }
}

// Builds packs by hand, with any numbers in them.
class PackBuilder {
public:
    // An explicit count overrides the number of entries written, to build indexes that claim more
    // entries than they hold.
    PackBuilder &Count(uint32_t count) { count_ = count; return *this; }
    PackBuilder &Entry(const std::wstring &name, uint32_t offset, uint32_t size)
    {
        // UTF-16 names take two bytes per character.
        return RawEntry(static_cast<uint32_t>(name.size() * 2), name, offset, size);
    }
    // Writes the given name length even when it disagrees with the name's real bytes, which are
    // written in full regardless.
    PackBuilder &RawEntry(uint32_t name_bytes, const std::wstring &name, uint32_t offset, uint32_t size)
    {
        Put(name_bytes);
        index_.append(reinterpret_cast<const char *>(name.data()), name.size() * 2);
        Put(offset);
        Put(size);
        ++entries_;
        return *this;
    }
    PackBuilder &Data(const std::string &bytes) { data_ += bytes; return *this; }
    std::string Build() const
    {
        // Without an explicit Count, the header holds the number of entries actually written.
        uint32_t count = count_set() ? count_ : entries_;
        return std::string(reinterpret_cast<const char *>(&count), 4) + index_ + data_;
    }

private:
    bool count_set() const { return count_ != kUnset; }
    void Put(uint32_t value) { index_.append(reinterpret_cast<const char *>(&value), 4); }
    // Sentinel for "no count set"; Build falls back to entries_ when count_ equals it.
    static constexpr uint32_t kUnset = 0xDEADBEEF;
    uint32_t count_ = kUnset;
    uint32_t entries_ = 0;
    std::string index_, data_;
};

// a covers bytes 46..48, "abc"; b's offset plus size passes 2^32 and would wrap; c ends at 53,
// past the 52-byte pack.
TEST(ResourcePack, EntriesReachingPastThePackAreLeftOut)
{
    // Index: 4 + 3 entries of 12 + 2 bytes = 46; data "abcdef" at 46..51.
    const std::string pack = PackBuilder()
                                 .Entry(L"a", 46, 3)
                                 .Entry(L"b", 0xFFFFFFF0u, 0x20)      // offset + size wraps
                                 .Entry(L"c", 49, 4)                   // one byte too long
                                 .Data("abcdef")
                                 .Build();
    // 46 bytes of index plus 6 of data.
    ASSERT_EQ(52u, pack.size());
    UIResoureMgr reader;
    ASSERT_TRUE(reader.LoadPack(pack.data(), pack.size()));
    EXPECT_EQ("abc", reader.GetData(L"a"));
    EXPECT_EQ(nullptr, reader.FindEntry(L"b"));
    EXPECT_EQ(nullptr, reader.FindEntry(L"c"));
    EXPECT_TRUE(reader.GetData(L"b").empty());
    EXPECT_EQ(nullptr, reader.GetImage(L"c"));
}

// A bad count, a name length past the end, an odd byte length that cannot be UTF-16, and a pack
// too short for its count each reject the whole index, so even well-formed entries are not found.
TEST(ResourcePack, ATornIndexLeavesThePackEmpty)
{
    struct {
        const char *what;
        std::string pack;
    } cases[] = {
        {"count beyond the entries", PackBuilder().Count(0xFFFFFFFFu).Entry(L"a", 0, 1).Build()},
        {"name length beyond the end", PackBuilder().RawEntry(0x7FFFFFFEu, L"a", 0, 1).Build()},
        {"odd name length", PackBuilder().RawEntry(3, L"ab", 0, 1).Entry(L"c", 0, 1).Build()},
        {"no count", std::string("\x01\x00", 2)},
    };
    for (const auto &c : cases) {
        UIResoureMgr reader;
        EXPECT_FALSE(reader.LoadPack(c.pack.data(), c.pack.size())) << c.what;
        EXPECT_EQ(0u, reader.GetEntryCount()) << c.what;
        EXPECT_TRUE(reader.GetData(L"a").empty()) << c.what;
    }
    UIResoureMgr null_pack;
    // A null pointer fails even with a non-zero size.
    EXPECT_FALSE(null_pack.LoadPack(nullptr, 100));
    EXPECT_EQ(nullptr, null_pack.GetImage(L"a"));
}

// Index: 4 + 4 entries of 12 + 2 bytes = 60; data "xyz" at 60..62.
TEST(ResourcePack, LaterDuplicatesWinAndStoredUpperCaseIsNeverFound)
{
    // Index: 4 + 4 entries of 12 + 2 bytes = 60; data "xyz" at 60..62.
    const std::string pack = PackBuilder()
                                 .Entry(L"d", 60, 1)
                                 .Entry(L"d", 61, 2)
                                 .Entry(L"e", 60, 1)
                                 .Entry(L"E", 60, 3)
                                 .Data("xyz")
                                 .Build();
    UIResoureMgr reader;
    ASSERT_TRUE(reader.LoadPack(pack.data(), pack.size()));
    // The later "d" entry, offset 61 size 2, replaces the earlier one.
    EXPECT_EQ("yz", reader.GetData(L"d"));
    // Lookups fold the query to lower case and compare it with names as stored, so only lower-case
    // stored names can match.
    EXPECT_EQ("x", reader.GetData(L"E"));       // folded to "e"; the stored "E" is unreachable
}

// Decoded images are cached per name and shared across casings; quad.png is 4 by 2, including a
// half-transparent red pixel.
TEST(PackImages, PngsAreDecodedOnceAndShared)
{
    UIResoureMgr pack;
    ASSERT_TRUE(pack.LoadPackResource(nullptr, 129));
    SkinBitmap *quad = pack.GetImage(L"img\\quad.png");
    ASSERT_NE(nullptr, quad);
    EXPECT_EQ(quad, pack.GetImage(L"IMG\\Quad.PNG"));
    ASSERT_EQ(4u, quad->GetWidth());
    ASSERT_EQ(2u, quad->GetHeight());

    struct {
        int x, y;
        Gdiplus::ARGB argb;
    } pixels[] = {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {3, 0, 0xFFFFFFFF},
                  {0, 1, 0xFF000000}, {1, 1, 0x80FF0000}, {3, 1, 0xFF808080}};
    for (const auto &p : pixels) {
        Gdiplus::Color colour;
        ASSERT_EQ(Gdiplus::Ok, quad->GetPixel(p.x, p.y, &colour));
        // GetValue packs the colour as ARGB, in the same form as the table.
        EXPECT_EQ(p.argb, colour.GetValue()) << p.x << "," << p.y;
    }
    Gdiplus::Color clear;
    ASSERT_EQ(Gdiplus::Ok, quad->GetPixel(2, 1, &clear));
    // Only alpha is checked for the clear pixel.
    EXPECT_EQ(0, clear.GetA());

    SkinBitmap *close = pack.GetImage(L"img\\btn\\close.png");
    ASSERT_NE(nullptr, close);
    // Different files decode to different objects.
    EXPECT_NE(static_cast<SkinBitmap *>(quad), close);
    EXPECT_EQ(3u, close->GetWidth());
}

// The decoded images are GDI+ objects: a GDI+ session frees them before GDI+ ends, and the
// pack decodes them again when asked later.
TEST(PackImages, AGdiplusSessionFreesThePacksImagesBeforeItEnds)
{
    UIResoureMgr pack;
    ASSERT_TRUE(pack.LoadPackResource(nullptr, 129));
    {
        UIGdiplusSession session(&pack);
        ASSERT_TRUE(session.Started());
        ASSERT_NE(nullptr, pack.GetImage(L"img\\quad.png"));
        ASSERT_NE(nullptr, pack.GetImage(L"img\\btn\\close.png"));
        // Only the two images requested so far are cached.
        EXPECT_EQ(2u, pack.GetImageCount());
    }
    EXPECT_EQ(0u, pack.GetImageCount());
    SkinBitmap *again = pack.GetImage(L"img\\quad.png");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(4u, again->GetWidth());
}

// Undecodable bytes still yield a cached, non-null object of width 0; drawing it stretched or as a
// nine-grid leaves the target's centre pixel at alpha 0.
TEST(PackImages, BytesThatAreNoImageGiveAnObjectThatDrawsNothing)
{
    UIResoureMgr pack;
    ASSERT_TRUE(pack.LoadPackResource(nullptr, 129));
    SkinBitmap *broken = pack.GetImage(L"img\\broken.png");
    ASSERT_NE(nullptr, broken);
    EXPECT_EQ(broken, pack.GetImage(L"img\\broken.png"));
    EXPECT_EQ(0u, broken->GetWidth());

    Gdiplus::Bitmap target(8, 8, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&target);
    DrawImageStretched(graphics, broken, 0, 0, 8, 8);
    DrawImageNineGrid(graphics, broken, 0, 0, 8, 8);
    Gdiplus::Color colour;
    target.GetPixel(4, 4, &colour);
    EXPECT_EQ(0, colour.GetA());
}

// Across 200 rounds the caller's buffer is zeroed and freed before the pixel is read, so the image
// must hold its own copy; the heap is then validated, and a zero size or null bytes yield no
// image.
TEST(SkinBitmap, KeepsItsOwnCopyOfTheBytesUntilItIsDestroyed)
{
    std::string png = PackedFile(L"img\\quad.png");
    ASSERT_FALSE(png.empty());
    for (int round = 0; round < 200; ++round) {
        std::unique_ptr<char[]> bytes(new char[png.size()]);
        memcpy(bytes.get(), png.data(), png.size());
        std::unique_ptr<SkinBitmap> image(SkinBitmap::FromBytes(bytes.get(), png.size()));
        ASSERT_NE(nullptr, image);
        memset(bytes.get(), 0, png.size());      // the image must not depend on the caller's bytes
        bytes.reset();
        Gdiplus::Color colour;
        ASSERT_EQ(Gdiplus::Ok, image->GetPixel(1, 0, &colour)) << round;
        ASSERT_EQ(0xFF00FF00, colour.GetValue()) << round;
    }
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    EXPECT_EQ(nullptr, SkinBitmap::FromBytes(png.data(), 0));
    EXPECT_EQ(nullptr, SkinBitmap::FromBytes(nullptr, 10));
}

} // namespace
