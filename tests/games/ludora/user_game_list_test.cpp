// "usergame.xml": ranks through put-on-top and removal, readers of odd files, the start-up
// pruning of local games whose files are gone, and the notices the listeners hear.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml_file.h"
#include "games/catalogue/local_game_xml.h"
#include "games/catalogue/user_game_list.h"
#include "tests/games/ludora/games_env.h"
#include "tests/support/temp_dir.h"

using namespace games_test;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

namespace {

// Wraps the given app entries in the user_games root and the default_user element that
// UserGameList reads, so each test only spells out its own entries.
std::string ListFile(const char *entries)
{
    return std::string("<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\">"
                       "<default_user>") + entries + "</default_user></user_games>";
}

// "id:rank" of every entry in document order.
std::string Entries(const std::wstring &path)
{
    XmlDocW doc;
    XmlElementW root, list;
    // Any load or look-up failure, including a file without a default_user element, yields "<no
    // list>", so tests can tell a missing list apart from an empty one, which gives "".
    if (!doc.LoadFile(path.c_str()) || !doc.GetRoot(root) || !root.FindChildElement(L"default_user", list))
        return "<no list>";
    std::string text;
    XmlChildListW children(list);
    XmlElementW child;
    // ChildElementAt returns false past the last child and ends the loop; a missing id or rank
    // reads as 0, so an entry without a rank shows as, for example, "4:0".
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        text += (i ? " " : "") + std::to_string(child.GetIntAttribute(L"id", 0)) + ":" +
                std::to_string(child.GetIntAttribute(L"rank", 0));
    }
    return text;
}

// GetIds gives rank order, top game first, while Entries follows document order: the file "5:2 7:3
// 9:1" gives ids {9, 5, 7}.
std::vector<int> Ids(UserGameList &list)
{
    std::vector<int> ids;
    list.GetIds(ids);
    return ids;
}

class UserGameListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and tick count make the name differ between tests and runs, and the
        // delete clears any leftover file of the same name.
        path_ = TempRoot() + L"usergame-" +
                std::to_wstring(::testing::UnitTest::GetInstance()->random_seed()) +
                std::to_wstring(GetTickCount()) + L".xml";
        DeleteFileW(path_.c_str());
        // Delivers and discards notices left over from earlier tests, so each test's Notices()
        // sees only what it caused.
        Pump(0);
        TakeEvents();
    }
    void TearDown() override { DeleteFileW(path_.c_str()); }

    // Pumps for 50 ms so that posted notices reach the listeners, then returns and clears what
    // they heard.
    std::vector<std::string> Notices()
    {
        Pump(50);
        return TakeEvents();
    }

    std::wstring path_;
};

using Events = std::vector<std::string>;

TEST_F(UserGameListTest, NewFileGetsTheListElementWithTheFirstGame)
{
    UserGameList list(path_);
    list.Open();
    std::string bytes;
    // Open writes a file that can be read back, yet Entries still finds no list: the default_user
    // element only appears with the first AddToTop.
    ASSERT_TRUE(ReadWholeFile(path_, &bytes));
    EXPECT_EQ("<no list>", Entries(path_));
    EXPECT_EQ(0, list.Count());

    list.AddToTop(5);
    EXPECT_EQ("5:1", Entries(path_));
    EXPECT_EQ((Events{"Added 5"}), Notices());
}

TEST_F(UserGameListTest, RanksRoundTripThroughPutOnTopAndRemove)
{
    ASSERT_TRUE(WriteWholeFile(path_, ListFile("<app id=\"5\" rank=\"1\"/><app id=\"7\" rank=\"2\"/>"
                                               "<app id=\"9\" rank=\"3\"/>")));
    UserGameList list(path_);
    // Each step runs one operation, then checks the file, the GetIds order and the notices; rank 1
    // is the top.
    struct Step {
        char op;             // 't' AddToTop, 'r' Remove
        int id;
        const char *entries; // afterwards, document order
        std::vector<int> ids;
        Events notices;
    } steps[] = {
        {'t', 9, "5:2 7:3 9:1", {9, 5, 7}, {}},
        {'t', 7, "5:3 7:1 9:2", {7, 9, 5}, {}},
        {'t', 7, "5:3 7:1 9:2", {7, 9, 5}, {}},
        {'t', 11, "5:4 7:2 9:3 11:1", {11, 7, 9, 5}, {"Added 11"}},
        {'r', 7, "5:3 9:2 11:1", {11, 9, 5}, {"Removed 7"}},
        {'r', 4, "5:3 9:2 11:1", {11, 9, 5}, {}},
        {'r', 11, "5:2 9:1", {9, 5}, {"Removed 11"}},
    };
    // Putting a listed game on top gives it rank 1 and moves the games above it down one: from 5:1
    // 7:2 9:3, putting 9 on top gives 5:2 7:3 9:1, kept in document order and with no notice. A
    // new game is told as Added. Removing closes the gap (11:1 7:2 9:3 5:4 without 7 becomes 11:1
    // 9:2 5:3) and is told only when an entry matched.
    for (const Step &step : steps) {
        if (step.op == 't')
            list.AddToTop(step.id);
        else
            list.Remove(step.id);
        // Labels the three checks below with the operation and id, for example "r7".
        SCOPED_TRACE(std::string(1, step.op) + std::to_string(step.id));
        EXPECT_EQ(step.entries, Entries(path_));
        EXPECT_EQ(step.ids, Ids(list));
        EXPECT_EQ(step.notices, Notices());
    }
}

TEST_F(UserGameListTest, PuttingTheTopGameOnTopAgainLeavesTheFileAlone)
{
    // The extra blanks before rank would show any rewrite, as the next test relies on: an
    // unchanged file proves that putting the top game on top saved nothing.
    const std::string original = ListFile("<app id=\"5\"   rank=\"1\"/><app id=\"7\" rank=\"2\"/>");
    ASSERT_TRUE(WriteWholeFile(path_, original));
    UserGameList list(path_);
    list.AddToTop(5);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path_, &after));
    EXPECT_EQ(original, after);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(UserGameListTest, RemoveSavesTheFileAlsoWhenNoGameMatched)
{
    // The same blanks must now be gone, which shows that Remove wrote the file even though id 4
    // matched nothing; the entries and the silence of the listeners stay the same.
    const std::string original = ListFile("<app id=\"5\"   rank=\"1\"/>");
    ASSERT_TRUE(WriteWholeFile(path_, original));
    UserGameList list(path_);
    list.Remove(4);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path_, &after));
    EXPECT_NE(original, after) << "the file was not written again";
    EXPECT_EQ("5:1", Entries(path_));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(UserGameListTest, FileHeldByAnotherProgramIsNeitherResetNorChanged)
{
    const std::string original = ListFile("<app id=\"5\" rank=\"1\"/><app id=\"7\" rank=\"2\"/>");
    ASSERT_TRUE(WriteWholeFile(path_, original));
    // Share mode 0 refuses every other open while this handle is held, so the list can neither
    // read nor write the file.
    HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    UserGameList list(path_);
    list.Open();
    // While the file is held, the list reports no games, and the added 9 is lost rather than
    // written over the existing file.
    list.AddToTop(9);
    EXPECT_TRUE(Ids(list).empty());
    CloseHandle(held);

    std::string after;
    ASSERT_TRUE(ReadWholeFile(path_, &after));
    EXPECT_EQ(original, after);
    // No backup copy is made either; the delete below only tidies up if one appears.
    EXPECT_FALSE(testing_support::FileExists(path_ + L".bak"));
    // Once the handle is closed, the same object reports both games, so the failed reads left no
    // empty list behind.
    EXPECT_EQ((std::vector<int>{5, 7}), Ids(list)) << "readable again: the list is all there";
    EXPECT_TRUE(Notices().empty());
    DeleteFileW((path_ + L".bak").c_str());
}

TEST_F(UserGameListTest, ReadersTolerateOddRanks)
{
    // First case: rank 5 follows rank 2 with a gap and is not returned. Second: after rank 1 (id
    // 3), one entry of the doubled rank 2 is returned, here id 2. Third: entries without id or
    // rank are skipped.
    struct Case {
        const char *entries;
        std::vector<int> ids;
    } cases[] = {
        {"<app id=\"1\" rank=\"1\"/><app id=\"2\" rank=\"2\"/><app id=\"3\" rank=\"5\"/>", {1, 2}},
        {"<app id=\"1\" rank=\"2\"/><app id=\"2\" rank=\"2\"/><app id=\"3\" rank=\"1\"/>", {3, 2}},
        {"<app id=\"1\"/><app rank=\"1\"/><app id=\"4\" rank=\"2\"/>", {4}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteWholeFile(path_, ListFile(c.entries)));
        UserGameList list(path_);
        EXPECT_EQ(c.ids, Ids(list)) << c.entries;
        // Count stays 3 in every case, so it counts the entries in the file and not the ones
        // GetIds returns.
        EXPECT_EQ(3, list.Count());
    }
}

TEST_F(UserGameListTest, CorruptFileIsReplacedByAnEmptyList)
{
    // The XML is cut off inside an element, so it cannot be loaded.
    ASSERT_TRUE(WriteWholeFile(path_, "<user_games userid=\"default_user\"><default_user><app"));
    UserGameList list(path_);
    // Open replaces the unloadable file with an empty list: root user_games with userid
    // default_user and no entries; later additions then work as usual.
    list.Open();
    XmlDocW doc;
    XmlElementW root;
    ASSERT_TRUE(doc.LoadFile(path_.c_str()));
    ASSERT_TRUE(doc.GetRoot(root));
    EXPECT_EQ(L"user_games", root.GetElementName());
    EXPECT_EQ(L"default_user", root.GetAttribute(L"userid"));
    EXPECT_EQ(0, list.Count());
    list.AddToTop(3);
    EXPECT_EQ("3:1", Entries(path_));
}

TEST_F(UserGameListTest, RemoveIdsClosesTheGapsAndTellsNoOne)
{
    ASSERT_TRUE(WriteWholeFile(path_, ListFile("<app id=\"5\" rank=\"1\"/><app id=\"7\" rank=\"2\"/>"
                                               "<app id=\"9\" rank=\"3\"/><app id=\"11\" rank=\"4\"/>")));
    UserGameList list(path_);
    // RemoveIds takes the vector by reference and leaves in it only the ids it did not find: 7 and
    // 5 are removed and counted, 42 stays.
    std::vector<int> ids = {7, 5, 42};
    EXPECT_EQ(2, list.RemoveIds(ids));
    EXPECT_EQ((std::vector<int>{42}), ids);
    // The remaining 9 and 11 are renumbered 1 and 2, and unlike Remove no listener is told.
    EXPECT_EQ("9:1 11:2", Entries(path_));
    EXPECT_TRUE(Notices().empty());
}

// Start-up pruning of games of types 2 and 6 by the downloaded-games list.
class UserGameListPruneTest : public UserGameListTest {
protected:
    void SetUp() override
    {
        UserGameListTest::SetUp();
        // This folder exists on disk and stands for a local game whose files are present; a
        // "-gone" suffix names a folder that is never created.
        kept_folder_ = TempRoot() + L"six-files";
        CreateDirectoryW(kept_folder_.c_str(), nullptr);
        local_list_ = TempRoot() + L"localgame.xml";
        // LocalGameList is process-wide, so its path is saved here and restored in TearDown for
        // the tests that follow.
        saved_path_ = LocalGameList().Path();
    }
    void TearDown() override
    {
        LocalGameList().SetPath(saved_path_);
        DeleteFileW(local_list_.c_str());
        UserGameListTest::TearDown();
    }

    std::wstring kept_folder_, local_list_, saved_path_;
};

TEST_F(UserGameListPruneTest, LocalGamesWithoutFilesLeaveTheListWithoutNotice)
{
    std::string folder = std::string(kept_folder_.begin(), kept_folder_.end());
    // 61 is type 6 with its folder present, 62 is type 2 with its folder missing, 63 is type 1
    // with its folder missing; 64 and 65 are not in this list.
    ASSERT_TRUE(WriteWholeFile(local_list_,
        "<?xml version='1.0' encoding='UTF-8'?>\r\n<games>"
        "<game id=\"61\" type=\"6\" path=\"" + folder + "\"/>"
        "<game id=\"62\" type=\"2\" path=\"" + folder + "-gone\"/>"
        "<game id=\"63\" type=\"1\" path=\"" + folder + "-gone\"/></games>"));
    LocalGameList().SetPath(local_list_);
    ASSERT_TRUE(WriteWholeFile(path_, ListFile(
        "<app id=\"61\" rank=\"1\"/><app id=\"62\" rank=\"2\"/><app id=\"63\" rank=\"3\"/>"
        "<app id=\"64\" rank=\"4\"/><app id=\"65\" rank=\"5\"/>")));
    UserGameList list(path_);
    // 62: its folder is gone; 64: type 6 and unknown to a readable list; 63 is type 1 and 65 is
    // no local game, so their missing files do not matter.
    EXPECT_EQ((std::vector<int>{61, 63, 65}), Ids(list));
    // The pruned list is written back with the ranks closed up.
    EXPECT_EQ("61:1 63:2 65:3", Entries(path_));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(UserGameListPruneTest, WithoutADownloadedGamesListNoGameIsDropped)
{
    // This path names a file that does not exist; without a readable list nothing is pruned, not
    // even 64, which the previous test drops.
    LocalGameList().SetPath(TempRoot() + L"no-such-list.xml");
    ASSERT_TRUE(WriteWholeFile(path_, ListFile("<app id=\"61\" rank=\"1\"/><app id=\"62\" rank=\"2\"/>"
                                               "<app id=\"64\" rank=\"3\"/>")));
    UserGameList list(path_);
    EXPECT_EQ((std::vector<int>{61, 62, 64}), Ids(list));
}

} // namespace
