// The downloaded-games list: records by id, their attributes, and the existing-path rule.
#include <windows.h>

#include <gtest/gtest.h>

#include "games/catalogue/local_game_xml.h"
#include "tests/games/ludora/games_env.h"
#include "tests/support/temp_dir.h"

using namespace games_test;
using testing_support::RemoveTree;
using testing_support::WriteWholeFile;

namespace {

class LocalGameXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist on disk, because GetPathById returns a record's path only while
        // that folder is there. One test removes it to watch the path disappear.
        folder_ = TempRoot() + L"local-game";
        CreateDirectoryW(folder_.c_str(), nullptr);
        // Copies each wchar_t into a char, so the path is written into the XML byte for byte. This
        // matches the real folder only when the scratch path is plain ASCII.
        std::string folder(folder_.begin(), folder_.end());
        path_ = TempRoot() + L"local-list.xml";
        // The root element's name is arbitrary. Id 2 appears twice, first as an <other> of type 6
        // and then as a <g> of type 1, so the tests can see which one wins. Id 3 points at a
        // "-deleted" folder that is never created.
        ASSERT_TRUE(WriteWholeFile(path_,
            "<?xml version='1.0' encoding='UTF-8'?>\r\n<anything>"
            "<g id=\"1\" type=\"1\" state=\"3\" hash=\"ab\" progress=\"40\" name=\"名字\" path=\"" +
                folder + "\" skippath=\"s\" platform=\"2\" downloaderpath=\"d1\"/>"
            "<other id=\"2\" type=\"6\" path=\"" + folder + "\" downloaderpath=\"d2\"/>"
            "<g id=\"3\" type=\"2\" path=\"" + folder + "-deleted\"/>"
            "<g id=\"2\" type=\"1\" name=\"second of id 2\"/></anything>"));
        // GetPathById and IsReadable read the file set here, while GetRecord is given its file on
        // each call below.
        list_.SetPath(path_);
    }
    void TearDown() override
    {
        DeleteFileW(path_.c_str());
        // PathIsReturnedOnlyWhileItExists may already have removed this folder.
        RemoveTree(folder_);
    }

    std::wstring folder_, path_;
    CLocalGameXml list_;
};

TEST_F(LocalGameXmlTest, RecordsAreReadByIdFromAnyChildOfTheRoot)
{
    LocalGameRecord record;
    ASSERT_TRUE(list_.GetRecord(1, record, path_));
    EXPECT_EQ(1, record.type);
    EXPECT_EQ(3, record.state);
    EXPECT_EQ(40, record.progress);
    EXPECT_EQ(2, record.platform);
    EXPECT_EQ(L"ab", record.hash);
    EXPECT_EQ(L"名字", record.name);
    EXPECT_EQ(folder_, record.path);
    EXPECT_EQ(L"s", record.skippath);
    EXPECT_EQ(L"", record.downloaderpath) << "read for types 2 and 6 only";

    LocalGameRecord six;
    ASSERT_TRUE(list_.GetRecord(2, six, path_));
    EXPECT_EQ(6, six.type) << "the first child with the id wins";
    EXPECT_EQ(L"d2", six.downloaderpath);
    EXPECT_EQ(-1, six.progress) << "a missing progress reads -1";

    LocalGameRecord none;
    // An unknown id and a missing file both answer false rather than filling the record.
    EXPECT_FALSE(list_.GetRecord(9, none, path_));
    EXPECT_FALSE(list_.GetRecord(1, none, TempRoot() + L"missing.xml"));
}

TEST_F(LocalGameXmlTest, PathIsReturnedOnlyWhileItExists)
{
    EXPECT_EQ(folder_, list_.GetPathById(2));
    EXPECT_EQ(L"", list_.GetPathById(3)) << "deleted folder";
    EXPECT_EQ(L"", list_.GetPathById(9)) << "unknown game";
    // The same record that answered the folder a moment ago answers empty once the folder is gone,
    // so existence is checked each time the path is asked for, not only when the file was read.
    RemoveTree(folder_);
    EXPECT_EQ(L"", list_.GetPathById(2));
}

TEST_F(LocalGameXmlTest, WithoutAPathOrFileTheListIsUnreadableAndAnswersEmpty)
{
    // An object that was never given a path is unreadable, and it answers empty paths instead of
    // failing.
    CLocalGameXml unset;
    EXPECT_FALSE(unset.IsReadable());
    EXPECT_EQ(L"", unset.GetPathById(1));
    EXPECT_TRUE(list_.IsReadable());
    // Pointing a readable list at a file that does not exist makes it unreadable again.
    list_.SetPath(TempRoot() + L"missing.xml");
    EXPECT_FALSE(list_.IsReadable());
}

} // namespace
