/*
 * Tests the download record store kept in Download.xml in the data directory, and the per-game
 * progress ini. The store is static and settles once per process whether its file is usable, so
 * SetUp removes the file and calls ResetForTesting. A test's WriteDataFile then sets what the next
 * call loads. The tests cover id allocation, the attribute that marks an item's game id, skipping
 * incomplete items, sizes beyond 32 bits written in hex, skipped writes for unchanged progress,
 * and leaving a file untouched once it cannot be loaded.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "games/downloads/download_records.h"
#include "tests/games/data/games_data_env.h"

using namespace games_data_test;

namespace {

// Wraps raw item elements in the XML declaration and the download root.
std::string DownloadXmlWithItems(const std::string &items)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<download>" + items + "</download>";
}

class DownloadXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveDataFile(L"Download.xml");
        CDownloadXml::ResetForTesting();
    }
};

TEST_F(DownloadXmlTest, FirstUseCreatesTheEmptyFileOnce)
{
    // EnsureFile creates the file with an empty download root and reports its path under the data
    // directory.
    CDownloadXml::EnsureFile();
    EXPECT_EQ(DataDir() + L"Download.xml", CDownloadXml::GetPath());
    ExpectEmptyRoot(L"Download.xml", L"download");

    // Made sure of once per process: a file removed later is not made again.
    RemoveDataFile(L"Download.xml");
    // AddItem returns 0 here, the failure value, and recreates nothing.
    EXPECT_EQ(0, CDownloadXml::AddItem(L"http://h/a.apk", L"C:\\a.apk", 0, false));
    EXPECT_EQ("", ReadDataFile(L"Download.xml"));
}

TEST_F(DownloadXmlTest, AMissingFileIsMadeWithoutWaitingForIt)
{
    // Only a file that exists and fails to load gets a second chance 100 ms later; the first
    // start of a user's game centre, with no file yet, does not wait. The quickest of three
    // tries counts, so a busy machine does not decide the result.
    ULONGLONG quickest = ULLONG_MAX;
    // Three tries, each starting with no file and a reset store. Only the fastest one is checked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RemoveDataFile(L"Download.xml");
        CDownloadXml::ResetForTesting();
        const ULONGLONG begin = GetTickCount64();
        CDownloadXml::EnsureFile();
        quickest = std::min(quickest, GetTickCount64() - begin);
        ExpectEmptyRoot(L"Download.xml", L"download");
    }
    // 90 ms stays under the 100 ms retry delay, so a missing file must not wait for a second try.
    EXPECT_LT(quickest, 90u);

    // A truncated document exists but fails to load. EnsureFile waits for the retry and then
    // replaces it with an empty root.
    WriteDataFile(L"Download.xml", "<download><item id=\"1\"");
    CDownloadXml::ResetForTesting();
    const ULONGLONG begin = GetTickCount64();
    CDownloadXml::EnsureFile();
    EXPECT_GE(GetTickCount64() - begin, 90u) << "a file that fails to load is tried again";
    ExpectEmptyRoot(L"Download.xml", L"download");
}

// Without an earlier EnsureFile, the broken file is replaced on first use, so the first new id is
// 1. Compare the test near the end, where the file was settled first.
TEST_F(DownloadXmlTest, AnUnreadableFileIsReplacedByAnEmptyOne)
{
    WriteDataFile(L"Download.xml", "<download><item id=\"1\"");
    EXPECT_EQ(1, CDownloadXml::AddItem(L"http://h/a.apk", L"C:\\a.apk", 0, false));
}

// New id = largest id + 1. Removing 4 makes 4 free again, while removing 2 leaves 4 as the
// largest, so the next id is 5.
TEST_F(DownloadXmlTest, NewIdsFollowTheLargestId)
{
    EXPECT_EQ(1, CDownloadXml::AddItem(L"http://h/1", L"C:\\1", 0, false));
    EXPECT_EQ(2, CDownloadXml::AddItem(L"http://h/2", L"C:\\2", 0, false));
    EXPECT_EQ(3, CDownloadXml::AddItem(L"http://h/3", L"C:\\3", 0, false));
    EXPECT_EQ(4, CDownloadXml::AddItem(L"http://h/4", L"C:\\4", 0, false));
    CDownloadXml::RemoveItem(4);
    EXPECT_EQ(4, CDownloadXml::AddItem(L"http://h/5", L"C:\\5", 0, false));
    CDownloadXml::RemoveItem(2);
    EXPECT_EQ(5, CDownloadXml::AddItem(L"http://h/6", L"C:\\6", 0, false));
}

// Element order does not matter ({3, 2} gives 4). An item without an id does not count, and a
// negative or absent largest id gives 1.
TEST_F(DownloadXmlTest, NewIdsNeverRepeatAnIdInTheFile)
{
    struct Case {
        const char *items;
        int expected_id;
    } cases[] = {
        {"<item id=\"3\" url=\"u\" filepath=\"f\"/><item id=\"2\" url=\"u\" filepath=\"f\"/>", 4},
        {"<item id=\"7\" url=\"u\" filepath=\"f\"/><item url=\"u\" filepath=\"f\"/>", 8},
        {"<item id=\"-4\" url=\"u\" filepath=\"f\"/>", 1},
        {"", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        WriteDataFile(L"Download.xml", DownloadXmlWithItems(c.items));
        EXPECT_EQ(c.expected_id, CDownloadXml::AddItem(L"http://h/n", L"C:\\n", 0, false));
    }
}

// Unlike the plain rule, the test expects 4 after {2147483647, 3}, and 2 after {2147483646,
// 2147483647, 1}. In every case the two new ids are consecutive.
TEST_F(DownloadXmlTest, AnIdAtTheTopOfTheRangeDoesNotStopNewIds)
{
    struct Case {
        const char *items;
        int next;
    } cases[] = {
        {"<item id=\"2147483647\" url=\"u\" filepath=\"f\"/><item id=\"3\" url=\"u\" filepath=\"f\"/>", 4},
        {"<item id=\"99999999999\" url=\"u\" filepath=\"f\"/>", 1},   // read as the largest int
        {"<item id=\"2147483646\" url=\"u\" filepath=\"f\"/><item id=\"2147483647\" url=\"u\" filepath=\"f\"/>"
         "<item id=\"1\" url=\"u\" filepath=\"f\"/>", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        WriteDataFile(L"Download.xml", DownloadXmlWithItems(c.items));
        EXPECT_EQ(c.next, CDownloadXml::AddItem(L"http://h/n", L"C:\\n", 0, false));
        EXPECT_EQ(c.next + 1, CDownloadXml::AddItem(L"http://h/m", L"C:\\m", 0, false));
    }
}

// With a game id and the Android flag the item gets android_id; with a game id and no flag it gets
// gameid; a zero game id writes neither.
TEST_F(DownloadXmlTest, ItemsCarryTheirGameIdUnderTheAskedName)
{
    CDownloadXml::AddItem(L"http://h/plain.zip", L"C:\\d\\plain.zip", 0, false);
    CDownloadXml::AddItem(L"http://h/game.apk", L"C:\\d\\game.apk", 77, true);
    CDownloadXml::AddItem(L"http://h/other.zip", L"C:\\d\\other.zip", 88, false);

    const std::string xml = ReadDataFile(L"Download.xml");
    EXPECT_NE(std::string::npos,
              xml.find("<item id=\"1\" url=\"http://h/plain.zip\" filepath=\"C:\\d\\plain.zip\" />"));
    EXPECT_NE(std::string::npos, xml.find("filepath=\"C:\\d\\game.apk\" android_id=\"77\""));
    EXPECT_NE(std::string::npos, xml.find("filepath=\"C:\\d\\other.zip\" gameid=\"88\""));

    std::vector<DownloadItem> plain;
    // With false, only plain items are read: ids 1 and 3, without the Android item 2.
    CDownloadXml::LoadItems(plain, false);
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ(1, plain[0].id);
    EXPECT_EQ(0, plain[0].game_id);
    EXPECT_EQ(L"http://h/plain.zip", plain[0].url);
    EXPECT_EQ(L"C:\\d\\plain.zip", plain[0].file_path);
    EXPECT_EQ(3, plain[1].id);
    EXPECT_EQ(88, plain[1].game_id);

    DownloadItem item;
    // With true the first argument is matched against the Android id, so 77 finds item 2. With
    // false it is the item id.
    ASSERT_TRUE(CDownloadXml::GetItem(77, item, true));
    EXPECT_EQ(2, item.id);
    EXPECT_EQ(L"http://h/game.apk", item.url);
    ASSERT_TRUE(CDownloadXml::GetItem(3, item, false));
    EXPECT_EQ(88, item.game_id);
    EXPECT_FALSE(CDownloadXml::GetItem(99, item, true));
}

// Every child is read whatever its element name. Items with an empty url, id 0 or no filepath are
// skipped, leaving ids 1 and 2.
TEST_F(DownloadXmlTest, ReadingTakesEveryChildAndSkipsIncompleteItems)
{
    WriteDataFile(L"Download.xml", DownloadXmlWithItems(
        "<item id=\"1\" url=\"http://h/a\" filepath=\"C:\\a\" gameid=\"7\" android_id=\"9\"/>"
        "<other id=\"2\" url=\"http://h/b\" filepath=\"C:\\b\" progress=\"55\"/>"
        "<item id=\"3\" url=\"\" filepath=\"C:\\c\"/>"
        "<item id=\"0\" url=\"http://h/d\" filepath=\"C:\\d\"/>"
        "<item id=\"5\" url=\"http://h/e\"/>"));
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, false);
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(7, items[0].game_id);   // "gameid" wins and makes it a plain item
    EXPECT_EQ(2, items[1].id);
    EXPECT_EQ(55, items[1].progress);
}

// Sizes are written as 0x followed by 16 lowercase hex digits. For example, 5000000000 becomes
// 0x000000012a05f200.
TEST_F(DownloadXmlTest, SizesRoundTripBeyondFourGiB)
{
    struct Case {
        uint64_t size;
        const char *text;
    } cases[] = {
        {5000000000ull, "0x000000012a05f200"},
        {0x123456789ull, "0x0000000123456789"},
        {0xffffffffffffffffull, "0xffffffffffffffff"},
        {0, "0x0000000000000000"},
    };
    // Progress changes every round because an unchanged progress writes nothing, not even the
    // size.
    int progress = 1;
    CDownloadXml::AddItem(L"http://h/big", L"C:\\big", 0, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CDownloadXml::SetProgress(1, progress++, c.size);
        EXPECT_NE(std::string::npos,
                  ReadDataFile(L"Download.xml").find(std::string("size=\"") + c.text + "\""));
        DownloadItem item;
        ASSERT_TRUE(CDownloadXml::GetItem(1, item, false));
        EXPECT_EQ(c.size, item.size);
        EXPECT_EQ(progress - 1, item.progress);
    }
}

TEST_F(DownloadXmlTest, AnUnchangedProgressWritesNothing)
{
    CDownloadXml::AddItem(L"http://h/a", L"C:\\a", 0, false);
    const std::string before = ReadDataFile(L"Download.xml");

    // A missing progress attribute reads as 0, so setting 0 matches and the file stays byte for
    // byte the same.
    CDownloadXml::SetProgress(1, 0, 123);   // no "progress" yet: reads as 0
    CDownloadXml::SetProgress(2, 40, 123);  // no such item
    EXPECT_EQ(before, ReadDataFile(L"Download.xml"));

    CDownloadXml::SetProgress(1, 40, 123);
    const std::string written = ReadDataFile(L"Download.xml");
    EXPECT_NE(std::string::npos, written.find("progress=\"40\" size=\"0x000000000000007b\""));
    CDownloadXml::SetProgress(1, 40, 999);  // same value: not even the size changes
    EXPECT_EQ(written, ReadDataFile(L"Download.xml"));
}

// Two items share id 4. An unknown id removes nothing, and id 4 removes only the first in document
// order.
TEST_F(DownloadXmlTest, RemovingTakesOnlyTheFirstMatchingItem)
{
    WriteDataFile(L"Download.xml", DownloadXmlWithItems(
        "<item id=\"4\" url=\"http://h/a\" filepath=\"C:\\a\"/>"
        "<item id=\"4\" url=\"http://h/b\" filepath=\"C:\\b\"/>"));
    CDownloadXml::RemoveItem(9);
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, true);
    EXPECT_EQ(2u, items.size());

    CDownloadXml::RemoveItem(4);
    items.clear();
    CDownloadXml::LoadItems(items, true);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(L"http://h/b", items[0].url);
}

// The file was settled as usable, so a later unloadable file is never replaced. Every change is
// skipped, reads return nothing, and the bytes stay.
TEST_F(DownloadXmlTest, AFileThatCannotBeLoadedLaterChangesNothing)
{
    CDownloadXml::EnsureFile();
    WriteDataFile(L"Download.xml", "not xml");
    EXPECT_EQ(0, CDownloadXml::AddItem(L"http://h/a", L"C:\\a", 5, true));
    CDownloadXml::SetProgress(1, 10, 0);
    CDownloadXml::RemoveItem(1);
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, true);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ("not xml", ReadDataFile(L"Download.xml"));
}

// Keys follow game_id_<id>_progress, and a missing key reads -1. The values round-trip as written,
// including 200 and -1.
TEST(DownloadProgressIniTest, ValuesRoundTripAndMissingKeysReadMinusOne)
{
    RemoveDataFile(L"downloader.ini");
    EXPECT_EQ(L"game_id_42_progress", DownloadProgressIni::KeyName(42));
    EXPECT_EQ(-1, DownloadProgressIni::ReadProgress(42));

    const int values[] = {0, 37, 100, 200, -1};
    for (int value : values) {
        DownloadProgressIni::WriteProgress(42, value);
        EXPECT_EQ(value, DownloadProgressIni::ReadProgress(42));
    }
    DownloadProgressIni::WriteProgress(43, 12);
    const std::string ini = ReadDataFile(L"downloader.ini");
    // Writes go under the section the test searches for, one key per game id.
    EXPECT_NE(std::string::npos, ini.find("[xunlei]"));
    EXPECT_NE(std::string::npos, ini.find("game_id_43_progress=12"));
    EXPECT_EQ(-1, DownloadProgressIni::ReadProgress(44));
}

} // namespace
