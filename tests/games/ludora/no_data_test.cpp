// A process that never became the game centre: no data folder, no task window. Its game
// operations answer empty and touch no file, and work posted to the missing window is freed
// without running.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/global_config.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/my_ludora.h"
#include "tests/games/ludora/delete_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/ui_thread.h"

using namespace testing_support;

namespace {

class SilentHost : public IMyLudoraHost {
public:
    void OpenUrl(const wchar_t *) override { ++calls; }
    void OnOpenGame() override { ++calls; }
    int calls = 0;
};

TEST(NoDataFolder, GameOperationsAnswerEmptyAndTouchNoFile)
{
    // A fresh, empty working directory. If anything were written relative to an empty data-folder
    // path, it would land here, and the entries are counted at the end.
    TempDir cwd;
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.path().c_str()));
    // This process never became the game centre, so it has no data folder path.
    ASSERT_EQ(L"", GetDataDir());
    // Where the data folder would be: the library must not have found or used it.
    const std::wstring data_dir = GetLocalAppDataDir() + L"\\Velmora";
    // Ensures the local application-data folder was found, so the snapshot is taken of the real
    // location.
    ASSERT_NE(L"\\Velmora", data_dir);
    const auto data_before = FolderSnapshot(data_dir);
    const bool data_dir_existed = FileExists(data_dir);
    MyLudora &ludora = *MyLudora::Instance();
    SilentHost host;
    ludora.Init(&host);   // no single-instance mutex: records the host only

    IMyGameInfo *games[4] = {};
    // With no user list, zero is returned and the array is left untouched.
    EXPECT_EQ(0u, ludora.GetUserGames(games, 4));
    EXPECT_EQ(nullptr, games[0]);
    // An unknown game still yields an info object, with a placeholder text and no icon. The caller
    // must release it.
    IMyGameInfo *info = ludora.GetGameInfo(5);
    EXPECT_EQ(std::wstring(L"获取中"), info->GetText());
    EXPECT_EQ(std::wstring(L""), info->GetIconPath());
    info->Release();
    // OpenGame still answers true, but the host hears nothing, as checked below.
    EXPECT_TRUE(ludora.OpenGame(5));
    ludora.RemoveGame(5);
    // Adding a local APK fails when there is no data folder.
    EXPECT_FALSE(ludora.AddLocalApk(L"C:\\game.apk"));
    RunAndroidGame(5);
    testing_support::PumpMessagesFor(100);
    ludora.Uninit();

    EXPECT_EQ(0, host.calls);
    // None of the operations created a task window.
    EXPECT_EQ(nullptr, TaskWindow());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((cwd.path() + L"*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Skips the "." and ".." entries so that only real files and folders are counted.
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                ++entries;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(0, entries) << "a file was written under the empty data folder";
    EXPECT_EQ(L"", GetDataDir());
    // The real data folder was neither created nor removed, and its contents are unchanged.
    EXPECT_EQ(data_dir_existed, FileExists(data_dir));
    EXPECT_TRUE(data_before == FolderSnapshot(data_dir)) << "the data folder was touched";
    // Restores the working directory for the tests that follow.
    SetCurrentDirectoryW(TestBinDir().c_str());
}

class TextListener : public IMyLudoraListener {
public:
    void OnGameAdded(int) override {}
    void OnGameRemoved(int) override {}
    void OnGameIconReady(int) override {}
    void OnTaskStateChanged(int, int, float) override {}
    void OnStatusText(const wchar_t *text) override { texts.push_back(text); }
    std::vector<std::wstring> texts;
};

// The download-progress text goes out only while a host is recorded; the others regardless.
TEST(NoDataFolder, ComponentProgressIsShownOnlyWithAHost)
{
    MyLudora &ludora = *MyLudora::Instance();
    // The check below relies on no host being recorded in this process.
    ASSERT_EQ(nullptr, ludora.host());
    TextListener listener;
    ludora.AddListener(&listener);
    // Without a host, the progress status (42) shows no text, while the download-started status is
    // still shown.
    ludora.OnTaskMessage(kMsgLdStatus, kLdComponentProgress, 42, false);
    ludora.OnTaskMessage(kMsgLdStatus, kLdComponentDownloadStarted, 0, false);
    ludora.RemoveListener(&listener);
    EXPECT_EQ((std::vector<std::wstring>{L"开始下载Quillet雷电模拟器组件"}), listener.texts);
}

TEST(NoDataFolder, DownloadRecordOfADroppedTaskIsFreed)
{
    // No task window exists yet in this process.
    ASSERT_EQ(nullptr, TaskWindow());
    AndroidGameRecord *record = new AndroidGameRecord;
    games_test::WatchDelete(record);
    MyLudora::Instance()->OnTaskMessage(kMsgDownloadApk, reinterpret_cast<WPARAM>(record), 0, true);
    // With no window to post to, the record is freed during the call itself.
    EXPECT_TRUE(games_test::WatchedBlockDeleted()) << "no window: dropped at once";

    // With a window present, the posted record waits in the window's queue.
    ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn@Wnd"));
    record = new AndroidGameRecord;
    games_test::WatchDelete(record);
    MyLudora::Instance()->OnTaskMessage(kMsgDownloadApk, reinterpret_cast<WPARAM>(record), 0, true);
    EXPECT_FALSE(games_test::WatchedBlockDeleted());
    DestroyTaskWindow();   // still queued: freed, never run
    testing_support::PumpMessagesFor(100);
    // Pumping after the window is gone confirms that the queued record was freed.
    EXPECT_TRUE(games_test::WatchedBlockDeleted());
}

} // namespace
