// The game-centre object on the browser's thread: OpenGame by task state, the dispatcher's
// message codes and the posted notices.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "games/android_task.h"
#include "games/game_catalogue.h"
#include "games/my_ludora.h"
#include "games/user_game_list.h"
#include "tests/games/delete_watch.h"
#include "tests/games/games_env.h"

using namespace games_test;

namespace {

using Events = std::vector<std::string>;

// Call-backs after a short pump, without the task-state reports of the timer.
Events Heard(unsigned ms = 100)
{
    // Removes events starting with "State ", so tests compare only the call-backs they cause; the
    // worker-thread test reads TakeEvents directly to keep them.
    Pump(ms);
    Events events = TakeEvents();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const std::string &e) { return e.compare(0, 6, "State ") == 0; }),
                 events.end());
    return events;
}

void ListTask(int game_id, int state, const wchar_t *package = L"")
{
    // Tasks go into the process-wide task manager and stay there between tests, so each test uses
    // its own game ids.
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = state;
    task.package = package;
    task.name = L"game";
    CAndroidTaskMgr::Instance().AddOrUpdateTask(task);
}

int StateOf(int game_id)
{
    s_AndroidGAMETASK task;
    // -100 marks a game the manager holds no task for, apart from every state the tests set.
    return CAndroidTaskMgr::Instance().CopyTask(game_id, task) ? task.state : -100;
}

std::vector<int> UserIds()
{
    std::vector<int> ids;
    UserGameList::Instance().GetIds(ids);
    return ids;
}

class LudoraTest : public ::testing::Test {
protected:
    // Discards earlier notices; ludora is the single instance, so its host, listeners and the user
    // list carry over from test to test.
    void SetUp() override { Heard(0); }
    MyLudora &ludora = *MyLudora::Instance();
};

class OtherHost : public IMyLudoraHost {
public:
    // Counts every call, so a test can show that this host is never used.
    void OpenUrl(const wchar_t *) override { ++calls; }
    void OnOpenGame() override { ++calls; }
    int calls = 0;
};

TEST_F(LudoraTest, SecondInitKeepsTheFirstHost)
{
    OtherHost other;
    // A second Init leaves the first host in place: the recorded OnOpenGame appears once and this
    // host gets no call.
    ludora.Init(&other);
    ludora.OpenGame(7011);
    Events heard = Heard();
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "OnOpenGame"));
    EXPECT_EQ(0, other.calls);
}

TEST_F(LudoraTest, OpenGameOfAnInstallingGameOnlyNotifiesTheHost)
{
    ListTask(7008, 8);
    std::vector<int> before = UserIds();
    // For a task in state 8, OpenGame returns true and only tells the host, with the task state
    // and the user list unchanged.
    EXPECT_TRUE(ludora.OpenGame(7008));
    EXPECT_EQ((Events{"OnOpenGame"}), Heard());
    EXPECT_EQ(8, StateOf(7008));
    EXPECT_EQ(before, UserIds());
}

TEST_F(LudoraTest, OpenGameOfAnUnknownGameListsItAndWaitsForItsInformation)
{
    // An id with no task is put on top of the user list, told as Added, and gets a task in state
    // 1.
    EXPECT_TRUE(ludora.OpenGame(7100));
    Events heard = Heard();
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "OnOpenGame"));
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "Added 7100"));
    EXPECT_EQ(1, StateOf(7100));
    ASSERT_FALSE(UserIds().empty());
    EXPECT_EQ(7100, UserIds().front());
}

TEST_F(LudoraTest, OpenGameOfAnInstalledGameMovesItToTheTop)
{
    ListTask(7009, 9);
    UserGameList::Instance().AddToTop(7009);
    // 7010 is put above 7009 first, so that the move to the top can be seen.
    UserGameList::Instance().AddToTop(7010);
    Heard();
    ASSERT_EQ(7010, UserIds().front());
    // 7009 is already listed, so the move raises no Added notice, only the host's OnOpenGame.
    ludora.OpenGame(7009);
    EXPECT_EQ(7009, UserIds().front());
    EXPECT_EQ((Events{"OnOpenGame"}), Heard());
}

TEST_F(LudoraTest, RemoveGameLeavesTheListAndTellsTheListeners)
{
    UserGameList::Instance().AddToTop(7600);
    Heard();
    ludora.RemoveGame(7600);
    EXPECT_EQ((Events{"Removed 7600"}), Heard());
    std::vector<int> ids = UserIds();
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 7600));
}

TEST_F(LudoraTest, RunAndAnnounceTellsANewGameTwiceAndAKnownOneOnce)
{
    // The first message for a game not yet listed is told as Added twice; the second, for a listed
    // game, once.
    ludora.OnTaskMessage(kMsgRunAndAnnounce, 7200, 0, true);
    EXPECT_EQ((Events{"Added 7200", "Added 7200"}), Heard());
    ludora.OnTaskMessage(kMsgRunAndAnnounce, 7200, 0, true);
    EXPECT_EQ((Events{"Added 7200"}), Heard());
}

TEST_F(LudoraTest, PendingUrlIsOpenedOnlyOnceSetAndEachTimeAsked)
{
    // With an empty pending URL the message opens nothing.
    ludora.SetPendingUrl(L"");
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 0, 0, true);
    EXPECT_TRUE(Heard().empty());
    ludora.SetPendingUrl(L"http://127.0.0.1:9/#/gameMall/gameList/20");
    // Opening the set URL does not clear it: two messages open it twice.
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 20, 0, true);
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 20, 0, true);
    EXPECT_EQ((Events{"OpenUrl http://127.0.0.1:9/#/gameMall/gameList/20",
                      "OpenUrl http://127.0.0.1:9/#/gameMall/gameList/20"}),
              Heard());
}

TEST_F(LudoraTest, ComponentStatusesShowTheirTexts)
{
    struct Case {
        unsigned status;
        LPARAM lparam;
        const char *text;   // null: nothing shown
    } cases[] = {
        {1225, 0, "开始下载Quillet雷电模拟器组件"},
        {1226, 42, "正在下载Quillet雷电模拟器组件, 下载进度：42% "},
        {1227, 0, "正在安装Quillet雷电模拟器组件..."},
        {1228, 0, "安装Quillet雷电模拟器组件 安装完成，开始下载游戏."},
        {1229, 0, "安装Quillet雷电模拟器组件 安装失败，请重新下载游戏"},
        {1230, 0, nullptr},
        {1224, 0, nullptr},
        {1234, 0, nullptr},
    };
    for (const Case &c : cases) {
        // Status 1226 shows lParam as its percentage (42 gives "42% "); statuses without a text,
        // such as 1224, 1230 and 1234, show nothing.
        ludora.OnTaskMessage(kMsgLdStatus, c.status, c.lparam, true);
        Events expected;
        if (c.text)
            expected.push_back(std::string("Text ") + c.text);
        EXPECT_EQ(expected, Heard()) << c.status;
    }
}

TEST_F(LudoraTest, InstallStatusesSetEveryTaskWithThePackage)
{
    static const wchar_t kPackage[] = L"com.status.pkg";
    ListTask(7301, 4, kPackage);
    ListTask(7302, 7, kPackage);
    ListTask(7303, 4, L"com.other");
    struct Case {
        unsigned status;
        int state;
    } cases[] = {{1231, 8}, {1232, 9}, {1233, 10}};
    for (const Case &c : cases) {
        // lParam points at the package name; each status sets its state (1231 to 8, 1232 to 9,
        // 1233 to 10) on every task with that package, whether it was in state 4 or 7, and leaves
        // tasks with another package at 4.
        ludora.OnTaskMessage(kMsgLdStatus, c.status, reinterpret_cast<LPARAM>(kPackage), false);
        EXPECT_EQ(c.state, StateOf(7301)) << c.status;
        EXPECT_EQ(c.state, StateOf(7302)) << c.status;
        EXPECT_EQ(4, StateOf(7303)) << c.status;
    }
    ludora.OnTaskMessage(kMsgLdStatus, 1231, 0, false);   // no package: nothing
    EXPECT_EQ(10, StateOf(7301));
}

TEST_F(LudoraTest, NoticesFromWorkersArriveOnTheBrowserThread)
{
    s_AndroidGAMETASK task;
    task.state = 4;
    task.progress = 0.5f;
    // The posts from the worker are delivered only when Pump runs on this thread; the state report
    // shows the game id, the state and the progress to two decimals (0.5 gives "0.50").
    std::thread worker([&task] {
        PostTaskState(task);   // game id 0: nothing
        task.game_id = 7400;
        PostTaskState(task);
        PostGameIconReady(7401);
        MyLudora::Instance()->OnTaskMessage(kMsgLdStatus, 1225, 0, true);
    });
    worker.join();
    Pump(100);
    EXPECT_EQ((Events{"State 7400 4 0.50", "Icon 7401", "Text 开始下载Quillet雷电模拟器组件"}),
              TakeEvents());
}

// A listener that its browser unregisters (and frees) from inside another listener's call-back.
class DroppedListener : public IMyLudoraListener {
public:
    void OnGameAdded(int) override { ++calls; }
    void OnGameRemoved(int) override { ++calls; }
    void OnGameIconReady(int) override { ++calls; }
    void OnTaskStateChanged(int, int, float) override { ++calls; }
    void OnStatusText(const wchar_t *) override { ++calls; }
    int calls = 0;
};

class DroppingListener : public DroppedListener {
public:
    explicit DroppingListener(IMyLudoraListener *other) : other_(other) {}
    // Unregisters the other listener from inside this listener's call-back.
    void OnGameAdded(int) override { MyLudora::Instance()->RemoveListener(other_); }

private:
    IMyLudoraListener *other_;
};

TEST_F(LudoraTest, AListenerUnregisteredDuringACallBackIsNotCalledAfterwards)
{
    DroppedListener dropped;
    DroppingListener dropping(&dropped);
    ludora.AddListener(&dropping);
    // dropped is registered after dropping and must hear nothing, even though the Added notice was
    // already being dispatched when it was removed.
    ludora.AddListener(&dropped);
    PostGameListNotice(7500, false);
    Pump(50);
    ludora.RemoveListener(&dropping);
    ludora.RemoveListener(&dropped);
    EXPECT_EQ(0, dropped.calls);
    // The recording listener is still told, so removing one listener does not stop the dispatch.
    EXPECT_EQ((Events{"Added 7500"}), Heard(0)) << "the other listeners are still told";
}

TEST_F(LudoraTest, DownloadMessageFreesItsRecord)
{
    // The record goes out through wParam and is freed only by the posted work that Pump runs, not
    // during OnTaskMessage.
    AndroidGameRecord *record = new AndroidGameRecord;
    record->apk_url = L"http://127.0.0.1:9/game.apk";
    WatchDelete(record);
    ludora.OnTaskMessage(kMsgDownloadApk, reinterpret_cast<WPARAM>(record), 0, true);
    EXPECT_FALSE(WatchedBlockDeleted());
    Pump(100);
    EXPECT_TRUE(WatchedBlockDeleted());
}

} // namespace
