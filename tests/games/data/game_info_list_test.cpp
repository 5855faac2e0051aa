/*
 * Tests the loader of kwgameinfo.xml in the data folder: Load reads the file once per list,
 * FindById copies a found record into its output, and HasId only reports presence. Each case
 * writes the file with WriteDataFile, loads a fresh GameInfoList and checks several things: which
 * attributes each record type keeps, how duplicate and unknown ids behave, what a missing or
 * broken file becomes, and that a second Load does not reread the file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "games/catalogue/game_info_list.h"
#include "tests/games/data/games_data_env.h"

using namespace games_data_test;

namespace {

class GameInfoListTest : public ::testing::Test {
protected:
    // Each test starts without the file, so a test that writes none sees the missing-file case.
    void SetUp() override { RemoveDataFile(L"kwgameinfo.xml"); }
};

TEST_F(GameInfoListTest, RecordsReadTheAttributesOfTheirType)
{
    // Each element sets a type and some of ext_open_url and platform. The expectations below show
    // that which of the two is kept depends on type, not on the element's tag, since the x element
    // is found too.
    WriteDataFile(L"kwgameinfo.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<gamesinfo>"
        "<game id='1' name='\xe6\xb8\xb8\xe6\x88\x8f' type='1' image='http://i/1.png' "
        "size='0x000000012a05f200' category='rpg' ext_open_url='http://open/1' "
        "platform='pc' updatetime='2020-01-01'/>"
        "<game id='3' type='3' ext_open_url='http://open/3' platform='steam'/>"
        "<x id='4' type='4' platform='tencent'/>"
        "<game id='5' type='5' ext_open_url='http://open/5'/>"
        "<game id='2' type='2' ext_open_url='http://open/2' platform='p2'/>"
        "<game id='6'/>"
        "</gamesinfo>");
    GameInfoList list;
    list.Load();

    GameInfoRecord record;
    ASSERT_TRUE(list.FindById(1, record));
    EXPECT_EQ(L"\u6e38\u620f", record.name);
    EXPECT_EQ(1, record.type);
    EXPECT_EQ(L"http://i/1.png", record.image);
    // The size attribute is hexadecimal and wider than 32 bits: 0x12a05f200 is 5000000000, so it
    // has to land in a 64-bit field.
    EXPECT_EQ(5000000000ull, record.size);
    EXPECT_EQ(L"rpg", record.category);
    EXPECT_EQ(L"http://open/1", record.ext_open_url);
    EXPECT_EQ(L"", record.platform);
    EXPECT_EQ(L"2020-01-01", record.updatetime);

    struct Case {
        int id;
        int type;
        const wchar_t *ext_open_url;
        const wchar_t *platform;
    } cases[] = {
        {3, 3, L"", L"steam"},
        {4, 4, L"", L"tencent"},
        {5, 5, L"http://open/5", L""},
        {2, 2, L"", L""},
        {6, 0, L"", L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GameInfoRecord found;
        ASSERT_TRUE(list.FindById(c.id, found));
        EXPECT_EQ(c.type, found.type);
        EXPECT_EQ(c.ext_open_url, found.ext_open_url);
        EXPECT_EQ(c.platform, found.platform);
        EXPECT_EQ(0u, found.size);
        EXPECT_TRUE(list.HasId(c.id));
    }
}

TEST_F(GameInfoListTest, DuplicateIdsFindTheFirstAndUnknownIdsLeaveTheOutputAlone)
{
    WriteDataFile(L"kwgameinfo.xml",
        "<gamesinfo><game id='8' name='first'/><game id='8' name='second'/></gamesinfo>");
    GameInfoList list;
    list.Load();
    GameInfoRecord record;
    ASSERT_TRUE(list.FindById(8, record));
    EXPECT_EQ(L"first", record.name);

    GameInfoRecord untouched;
    EXPECT_FALSE(list.FindById(9, untouched));
    EXPECT_FALSE(list.HasId(9));
    EXPECT_EQ(11, untouched.type);   // a new record's defaults
    EXPECT_EQ(1, untouched.reserved);
}

TEST_F(GameInfoListTest, AMissingOrBrokenFileBecomesAnEmptyOne)
{
    {
        GameInfoList list;
        list.Load();
        EXPECT_FALSE(list.HasId(0));
        // A missing file is created holding just an empty gamesinfo root.
        ExpectEmptyRoot(L"kwgameinfo.xml", L"gamesinfo");
    }
    WriteDataFile(L"kwgameinfo.xml", "<gamesinfo><game id='1'");
    GameInfoList list;
    list.Load();
    GameInfoRecord record;
    EXPECT_FALSE(list.FindById(1, record));
    ExpectEmptyRoot(L"kwgameinfo.xml", L"gamesinfo");
}

TEST_F(GameInfoListTest, TheFileIsReadOnlyOnce)
{
    WriteDataFile(L"kwgameinfo.xml", "<gamesinfo><game id='1'/></gamesinfo>");
    GameInfoList list;
    list.Load();
    WriteDataFile(L"kwgameinfo.xml", "<gamesinfo><game id='2'/></gamesinfo>");
    // The second Load finds id 2 on disk, but the list keeps what it read first.
    list.Load();
    EXPECT_TRUE(list.HasId(1));
    EXPECT_FALSE(list.HasId(2));
}

} // namespace
