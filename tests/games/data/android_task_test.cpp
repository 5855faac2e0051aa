/*
 * Tests the Android task manager, which keeps one task per game id. It covers replacing a task,
 * changing state by package or by id, taking catalogue details, and removal. The fixture installs
 * Collect as the state sink, so every task the manager publishes lands in g_published, which SetUp
 * clears. Removal tests also reset the download record store, because removal deletes the task's
 * item there. They wait on RemovalsPending because files are deleted by a worker after the task
 * has already left the list.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/global_config.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/download_records.h"
#include "games/tasks/android_task.h"
#include "tests/games/data/games_data_env.h"
#include "tests/support/temp_dir.h"

using namespace games_data_test;

namespace {

// SetStateSink takes a plain function, so published copies are kept at namespace scope and cleared
// per test.
std::vector<s_AndroidGAMETASK> g_published;

void Collect(const s_AndroidGAMETASK &task)
{
    g_published.push_back(task);
}

// The name is derived from the id. Package and platform default to an empty package and the
// record's default platform value.
s_AndroidGAMETASK MakeTask(int game_id, int state, const wchar_t *package = L"",
                           const wchar_t *platform = L"tencent")
{
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = state;
    task.package = package;
    task.platform = platform;
    task.name = L"Task " + std::to_wstring(game_id);
    return task;
}

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_.SetStateSink(Collect);
        g_published.clear();
    }
    // EXPECT rather than ASSERT, so a missing task is reported as a failure and a default record
    // is returned.
    s_AndroidGAMETASK Copy(int game_id)
    {
        s_AndroidGAMETASK task;
        EXPECT_TRUE(manager_.CopyTask(game_id, task));
        return task;
    }
    // A removal worker may still be leaving the manager's lock when a test ends, so the
    // manager is never destroyed, like the process-wide one.
    CAndroidTaskMgr &manager_ = *new CAndroidTaskMgr();
};

// A default-constructed record has every id and counter at zero, an empty text field everywhere,
// state 13 and the default platform string.
TEST(TaskRecordTest, ANewRecordIsATencentTaskInState13)
{
    s_AndroidGAMETASK task;
    EXPECT_EQ(0, task.download_item_id);
    EXPECT_EQ(0, task.game_id);
    EXPECT_EQ(0, task.reserved[0]);
    EXPECT_EQ(0, task.reserved[1]);
    EXPECT_EQ(L"tencent", task.platform);
    EXPECT_EQ(13, task.state);
    EXPECT_EQ(0.0f, task.progress);
    EXPECT_TRUE(task.name.empty() && task.link.empty() && task.apk_path.empty() &&
                task.package.empty());
}

// The listed progress wins unless it is exactly zero. For example, 0.4 then 0.9 keeps 0.4, while 0
// then 0.9 takes 0.9. State, package and platform always come from the incoming task.
TEST_F(TaskManagerTest, ReplacingATaskKeepsTheProgressItMade)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float listed;
        float incoming;
        float expected;
    } cases[] = {
        {0.4f, 0.9f, 0.4f},
        {0.0f, 0.9f, 0.9f},
        {0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f},
    };
    // Each case uses a fresh id, 101 to 104. With id 6 below, that makes the five tasks counted at
    // the end.
    int game_id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listed);
        s_AndroidGAMETASK listed = MakeTask(++game_id, kTaskDownloading, L"com.old");
        listed.progress = c.listed;
        manager_.AddOrUpdateTask(listed);
        s_AndroidGAMETASK incoming = MakeTask(game_id, kTaskPrepared, L"com.new", L"leidian");
        incoming.progress = c.incoming;
        manager_.AddOrUpdateTask(incoming);

        s_AndroidGAMETASK task = Copy(game_id);
        EXPECT_EQ(c.expected, task.progress);
        EXPECT_EQ(kTaskPrepared, task.state);
        EXPECT_EQ(L"com.new", task.package);
        EXPECT_EQ(L"leidian", task.platform);
    }

    // NaN is not equal to zero, so a listed NaN progress is kept over the incoming 0.5.
    s_AndroidGAMETASK listed = MakeTask(6, kTaskDownloading);
    listed.progress = nan;
    manager_.AddOrUpdateTask(listed);
    s_AndroidGAMETASK incoming = MakeTask(6, kTaskPaused);
    incoming.progress = 0.5f;
    manager_.AddOrUpdateTask(incoming);
    EXPECT_TRUE(std::isnan(Copy(6).progress));

    EXPECT_EQ(5u, manager_.TaskCount());   // one task per game id
    // Adding or replacing tasks publishes nothing to the sink.
    EXPECT_TRUE(g_published.empty());
}

TEST_F(TaskManagerTest, StateChangesAndWhoHearsOfThem)
{
    manager_.AddOrUpdateTask(MakeTask(1, kTaskDownloading, L"com.shared", L"leidian"));
    manager_.AddOrUpdateTask(MakeTask(2, kTaskWaitingConsole, L"com.shared", L"leidian"));
    manager_.AddOrUpdateTask(MakeTask(3, kTaskDownloading, L"com.other", L"leidian"));

    // By package: every match, exact case, nobody told.
    manager_.SetStateByPackage(L"com.shared", kTaskInstalling, 0.0f);
    manager_.SetStateByPackage(L"COM.OTHER", kTaskInstalled, 0.0f);
    // A null package is accepted and changes nothing.
    manager_.SetStateByPackage(nullptr, kTaskInstalled, 0.0f);
    EXPECT_EQ(kTaskInstalling, Copy(1).state);
    EXPECT_EQ(kTaskInstalling, Copy(2).state);
    EXPECT_EQ(kTaskDownloading, Copy(3).state);
    EXPECT_TRUE(g_published.empty());

    // By game id: published as a copy.
    manager_.SetState(3, kTaskPaused);
    // An unknown id neither changes a task nor publishes anything. That is why exactly one copy is
    // expected.
    manager_.SetState(99, kTaskPaused);
    ASSERT_EQ(1u, g_published.size());
    EXPECT_EQ(3, g_published[0].game_id);
    EXPECT_EQ(kTaskPaused, g_published[0].state);
    EXPECT_EQ(L"com.other", g_published[0].package);
}

// ApplyGameInfo rewrites package and name wherever the id exists. Only a task in the info-pending
// state moves to ready, and only that change is published. Id 12 has no task and is ignored.
TEST_F(TaskManagerTest, CatalogueDetailsMoveOnlyAPendingTask)
{
    manager_.AddOrUpdateTask(MakeTask(10, kTaskInfoPending));
    manager_.AddOrUpdateTask(MakeTask(11, kTaskDownloading, L"placeholder"));
    AndroidGameRecord record;
    record.package = L"com.real";
    record.name = L"Real name";
    record.platform = L"leidian";

    manager_.ApplyGameInfo(10, record);
    manager_.ApplyGameInfo(11, record);
    manager_.ApplyGameInfo(12, record);

    s_AndroidGAMETASK pending = Copy(10);
    EXPECT_EQ(kTaskReady, pending.state);
    EXPECT_EQ(L"com.real", pending.package);
    EXPECT_EQ(L"Real name", pending.name);
    EXPECT_EQ(L"tencent", pending.platform);   // only package and name are taken
    s_AndroidGAMETASK downloading = Copy(11);
    EXPECT_EQ(kTaskDownloading, downloading.state);
    // The downloading task still takes the new package but keeps its state and is not published.
    EXPECT_EQ(L"com.real", downloading.package);
    ASSERT_EQ(1u, g_published.size());
    EXPECT_EQ(10, g_published[0].game_id);
    EXPECT_EQ(kTaskReady, g_published[0].state);
}

// On a miss, CopyTask returns false without touching the output, and FindIndex answers -1.
TEST_F(TaskManagerTest, CopyOfAnUnknownGameLeavesTheOutputAlone)
{
    s_AndroidGAMETASK out = MakeTask(77, kTaskPaused, L"keep");
    EXPECT_FALSE(manager_.CopyTask(78, out));
    EXPECT_EQ(77, out.game_id);
    EXPECT_EQ(L"keep", out.package);
    EXPECT_EQ(-1, manager_.FindIndex(78));
}

// Each RemoveTask returns false and keeps the task: task 20 has the default platform, and task 21
// has no package that the empty catalogue could supply. The sleep gives any worker time to act
// before the count.
TEST_F(TaskManagerTest, TencentGamesStayWhenTheEmulatorCannotUninstall)
{
    manager_.AddOrUpdateTask(MakeTask(20, kTaskInstalled, L"com.tencent.game"));
    manager_.AddOrUpdateTask(MakeTask(21, kTaskNoInfo));   // no package, unknown to the catalogue
    EXPECT_FALSE(manager_.RemoveTask(20));
    EXPECT_FALSE(manager_.RemoveTask(21));
    EXPECT_FALSE(manager_.RemoveTask(22));
    Sleep(100);
    EXPECT_EQ(2u, manager_.TaskCount());
}

// Download.xml is removed and the store reset, so item ids in these tests start from 1.
class TaskRemovalTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        RemoveDataFile(L"Download.xml");
        CDownloadXml::ResetForTesting();
    }
    // The task leaves the list at once; its worker finishes soon after.
    void ExpectRemovedSoon(int game_id)
    {
        {
            // The lookup runs under the manager's lock, so a removal worker cannot change the list
            // while the index is read.
            SectionLock hold(manager_.Section());
            EXPECT_LT(manager_.FindIndex(game_id), 0);
        }
        // The files are deleted by a worker, so the checks that follow are only valid once no
        // removals are pending.
        EXPECT_TRUE(WaitFor([&] { return manager_.RemovalsPending() == 0; }));
    }
    testing_support::TempDir folder_;
};

TEST_F(TaskRemovalTest, AnLdPlayerGameLosesItsTaskDownloadAndFiles)
{
    // The game folder's files are the library's own.
    const std::wstring apk = GetGameDir() + L"com.ld.game.apk";
    for (const wchar_t *suffix : {L"", L".td", L".td.cfg"})
        ASSERT_TRUE(testing_support::WriteWholeFile(apk + suffix, "data"));
    // The other item is added first, so the task's item has a different id. Only the task's item
    // may disappear.
    const int other_item = CDownloadXml::AddItem(L"http://h/other.apk", L"C:\\other", 0, false);
    // Item ids come from the store and are written into the task, which is how removal finds the
    // record to delete.
    const int item = CDownloadXml::AddItem(L"http://h/ld.apk", apk, 30, true);

    s_AndroidGAMETASK task = MakeTask(30, kTaskDownloading, L"com.ld.game", L"leidian");
    task.link = L"http://h/ld.apk";
    task.apk_path = apk;
    task.download_item_id = item;
    manager_.AddOrUpdateTask(task);
    manager_.AddOrUpdateTask(MakeTask(31, kTaskInstalled, L"com.stays", L"leidian"));

    EXPECT_TRUE(manager_.RemoveTask(30));
    ExpectRemovedSoon(30);
    for (const wchar_t *suffix : {L"", L".td", L".td.cfg"})
        EXPECT_FALSE(testing_support::FileExists(apk + suffix));
    DownloadItem left;
    EXPECT_FALSE(CDownloadXml::GetItem(item, left, false));
    EXPECT_TRUE(CDownloadXml::GetItem(other_item, left, false));
    EXPECT_EQ(1u, manager_.TaskCount());
    EXPECT_EQ(L"com.stays", Copy(31).package);
    // Removal publishes nothing, and the unrelated task and download item remain.
    EXPECT_TRUE(g_published.empty());
}

// The task is removed, but files outside the game folder are kept even though they belong to it.
TEST_F(TaskRemovalTest, FilesOutsideTheDownloadFolderStay)
{
    const std::wstring apk = folder_ / L"MyApks\\mine.apk";
    ASSERT_TRUE(CreateDirectoryW((folder_ / L"MyApks").c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteWholeFile(apk, "mine"));
    ASSERT_TRUE(testing_support::WriteWholeFile(apk + L".td", "part"));

    s_AndroidGAMETASK task = MakeTask(40, kTaskInstalled, L"com.mine", L"leidian");
    task.link = L"http://h/mine.apk";
    task.apk_path = apk;
    manager_.AddOrUpdateTask(task);
    EXPECT_TRUE(manager_.RemoveTask(40));
    ExpectRemovedSoon(40);
    EXPECT_TRUE(testing_support::FileExists(apk));
    EXPECT_TRUE(testing_support::FileExists(apk + L".td"));
}

TEST_F(TaskRemovalTest, AMissingPackageIsTakenFromTheCatalogue)
{
    // An empty catalogue file is written so Load starts with nothing but the record stored below.
    WriteDataFile(L"AndroidGameInfo.xml", "<gamesinfo></gamesinfo>");
    CAndroidGameInfo &catalogue = CAndroidGameInfo::Instance();
    catalogue.Load();
    AndroidGameRecord record;
    record.id = 50;
    record.package = L"com.from.catalogue";
    record.platform = L"leidian";
    catalogue.Store(record);

    // Unlike task 21 above, the catalogue now supplies a package and platform for this id, so
    // removal goes ahead.
    manager_.AddOrUpdateTask(MakeTask(50, kTaskNoInfo));   // "tencent", no package
    EXPECT_TRUE(manager_.RemoveTask(50));
    ExpectRemovedSoon(50);
}

} // namespace
