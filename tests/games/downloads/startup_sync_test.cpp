// The start-up sync with a long game list and a long download history: each LDPlayer game is
// matched with its first "Download.xml" item and with LDPlayer's package list, and each of
// those files is read once for all games, so the sync stays quick on the browser's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/download_records.h"
#include "games/tasks/android_task.h"
#include "tests/games/downloads/downloads_env.h"

using namespace downloads_test;

namespace {

const int kGames = 200;
const int kFirstGame = 20001;
const int kOtherItems = 5000;   // downloads of the download manager, of no game

void IgnoreReports(const std::vector<TaskReport> &) {}
void IgnoreState(const s_AndroidGAMETASK &) {}

std::string Item(int id, const std::string &file, int game_id, int progress)
{
    return "<item id='" + std::to_string(id) + "' url='http://h/" + std::to_string(id) +
           "' filepath='" + WideToUtf8(GameDir()) + file + "'" +
           (game_id ? " android_id='" + std::to_string(game_id) + "'" : std::string()) +
           " progress='" + std::to_string(progress) + "'/>";
}

std::wstring Package(int index)
{
    return L"com.sync.g" + std::to_wstring(index);
}

TEST(StartupSyncTest, ALongListIsSyncedFromOneReadOfEachFile)
{
    const std::wstring records = DataDir() + L"Download.xml";
    const bool had_records = Exists(records);
    const std::string kept_records = ReadFile(records);
    std::string users = "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\">"
                        "<default_user>";
    std::string items;
    std::string apps;
    for (int i = 0; i < kGames; ++i) {
        AndroidGameRecord record;
        record.id = kFirstGame + i;
        record.name = L"Sync " + std::to_wstring(i);
        record.package = Package(i);
        record.platform = L"leidian";
        record.apk_url = L"http://h/g" + std::to_wstring(i) + L".apk";
        CAndroidGameInfo::Instance().Store(record);
        users += "<app id='" + std::to_string(record.id) + "' rank='" + std::to_string(i + 1) + "'/>";
        items += Item(i + 1, "sync" + std::to_string(i) + ".apk", record.id, i % 100);
        if (i % 10 == 0)
            apps += WideToUtf8(Package(i)) + "|Sync " + std::to_string(i) + "\r\n";
    }
    // A later item of the first game is not its download.
    items += Item(kGames + 1, "later.apk", kFirstGame, 50);
    for (int i = 0; i < kOtherItems; ++i)
        items += Item(kGames + 2 + i, "other" + std::to_string(i) + ".bin", 0, 100);
    WriteFile(DataDir() + L"usergame.xml", users + "</default_user></user_games>");
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + items + "</download>");
    CreateDirectoryW((GameDir() + L"Leidian").c_str(), nullptr);
    CreateDirectoryW((GameDir() + L"Leidian\\data").c_str(), nullptr);
    WriteFile(GameDir() + L"Leidian\\data\\apps.text", apps);
    WriteFile(GameDir() + L"sync0.apk", "whole");
    WriteFile(GameDir() + L"sync1.apk.td", "part");

    // The quickest of two syncs counts, so a busy machine does not decide the result.
    ULONGLONG quickest = ULLONG_MAX;
    for (int round = 0; round < 2; ++round) {
        CAndroidTaskMgr *manager = new CAndroidTaskMgr();   // never freed, as the real one
        manager->SetReportSink(IgnoreReports);
        manager->SetStateSink(IgnoreState);
        const ULONGLONG begin = GetTickCount64();
        manager->SyncAtStart();
        quickest = std::min(quickest, GetTickCount64() - begin);

        ASSERT_EQ(static_cast<size_t>(kGames), manager->TaskCount());
        for (int i = 0; i < kGames; ++i) {
            SCOPED_TRACE(i);
            const s_AndroidGAMETASK &task = manager->TaskAt(static_cast<size_t>(i));
            EXPECT_EQ(kFirstGame + i, task.game_id);
            EXPECT_EQ(i + 1, task.download_item_id);
            EXPECT_EQ(GameDir() + L"sync" + std::to_wstring(i) + L".apk", task.apk_path);
            EXPECT_EQ(i % 10 == 0 ? kTaskInstalled : kTaskPaused, task.state);
            const float progress = i == 0 ? 1.0f : i == 1 ? 0.01f : 0.0f;
            EXPECT_FLOAT_EQ(progress, task.progress);
        }
    }
    // Reading "Download.xml" once per game took seconds here.
    EXPECT_LT(quickest, 2500u);

    for (const wchar_t *file : {L"sync0.apk", L"sync1.apk.td", L"Leidian\\data\\apps.text"})
        DeleteFileW((GameDir() + file).c_str());
    DeleteFileW((DataDir() + L"usergame.xml").c_str());
    // The other tests of this process go on with the records they had.
    WriteFile(records, had_records ? kept_records
                                   : "<?xml version='1.0' encoding='UTF-8'?>\r\n<download></download>");
}

} // namespace
