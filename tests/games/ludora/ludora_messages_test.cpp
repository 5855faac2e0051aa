// The game-centre object on the browser's thread: OpenGame by task state, the dispatcher's
// message codes and the posted notices.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/user_game_list.h"
#include "games/downloads/icon_downloader.h"
#include "games/emulators/ld_player.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"
#include "tests/games/ludora/delete_watch.h"
#include "tests/games/ludora/games_env.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_http.h"

using namespace games_test;

namespace {

using Events = std::vector<std::string>;

// Call-backs after a short pump, without the task-state reports of the timer.
Events Heard(unsigned ms = 100)
{
    // Pumping first dispatches whatever was posted to the task window, so the call-backs are
    // recorded before they are taken.
    Pump(ms);
    Events events = TakeEvents();
    // "State " reports come from a timer at moments the test does not control, so they are dropped
    // to keep the expected lists exact. Only the unprefixed form is matched.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const std::string &e) { return e.compare(0, 6, "State ") == 0; }),
                 events.end());
    return events;
}

// Puts a task straight into the shared task manager without going through the game-centre object,
// and calling it again for the same id updates that task. The defaults give a Tencent task with no
// package and no link.
void ListTask(int game_id, int state, const wchar_t *package = L"",
              const wchar_t *platform = L"tencent", const wchar_t *link = L"")
{
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = state;
    task.package = package;
    task.name = L"game";
    task.platform = platform;
    task.link = link;
    CAndroidTaskMgr::Instance().AddOrUpdateTask(task);
}

// Game ids whose tasks the game-centre object started, in order.
std::vector<int> g_started;
// Installed as the task-start observer by StartWatch. The tests read g_started after pumping.
void RecordStart(int game_id)
{
    g_started.push_back(game_id);
}

// Clears the record and installs the observer for the life of one test, then removes it on
// destruction so that later tests record nothing. Copying is disabled so the observer is removed
// exactly once.
class StartWatch {
public:
    StartWatch()
    {
        g_started.clear();
        SetTaskStartObserver(RecordStart);
    }
    ~StartWatch() { SetTaskStartObserver(nullptr); }
    StartWatch(const StartWatch &) = delete;
    StartWatch &operator=(const StartWatch &) = delete;
};

// Pumps the test thread's messages until `done` or a generous deadline.
template <class Done>
bool PumpUntil(Done done, unsigned ms = 30000)
{
    // The condition is checked once before pumping, so one that already holds returns at once.
    // False means the deadline passed, 30 seconds by default.
    return done() || testing_support::PumpMessagesUntil(done, ms);
}

const char kDetailPath[] = "/mobile/quillet/NewsApi/getGameDetailInfo";

// -100 stands for "no task for this id", a value no test here expects as a task state.
int StateOf(int game_id)
{
    s_AndroidGAMETASK task;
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
    // Heard(0) discards events left over from earlier tests, so each test starts with an empty
    // event list.
    void SetUp() override { Heard(0); }
    // A single process-wide instance shared by every test, so the task manager and the user list
    // carry state between tests. This is why each test uses game ids of its own.
    MyLudora &ludora = *MyLudora::Instance();
};

// Message 1219 with the catalogue service on the loopback server.
class StartGameMessageTest : public LudoraTest {
protected:
    void SetUp() override
    {
        LudoraTest::SetUp();
        // The loopback server must be up and cleared of routes and logged requests before the
        // service base is pointed at it. The "/mobile" prefix plus kDetailPath forms the request
        // path that DetailQueries looks for.
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        SetMobileAppServiceBase(server_.BaseUrlW() + L"/mobile");
    }
    // Returns the query strings of every logged request to the detail path, in order. An empty
    // result means no fetch was made.
    std::vector<std::string> DetailQueries()
    {
        std::vector<std::string> queries;
        for (const Json::Value &entry : server_.Log())
            if (entry["path"].asString() == kDetailPath)
                queries.push_back(entry["query"].asString());
        return queries;
    }
    void AnswerDetail(const std::string &data, int status = 200)
    {
        // The body wraps `data` in a "data" member, and `status` lets a test answer with an error
        // instead.
        ASSERT_TRUE(server_.RouteBody(kDetailPath, "{\"data\":" + data + "}", status));
    }
    testing_support::TestHttpServer server_;
    // Built with the fixture before SetUp runs, so starts are recorded from the first message on.
    StartWatch watch_;
};

TEST_F(StartGameMessageTest, AKnownGameWithADetailPageStartsAtOnce)
{
    // The catalogue already gives this game a detail page, so it starts with no fetch. The wParam
    // is the game id and lParam 0 means no fetch has been made yet.
    ludora.OnTaskMessage(kMsgStartGame, kCatalogueGame, 0, true);
    Pump(100);
    EXPECT_EQ((std::vector<int>{kCatalogueGame}), g_started);
    EXPECT_TRUE(DetailQueries().empty());
    ludora.OnTaskMessage(kMsgStartGame, 0, 0, true);   // no game id: nothing
    // -3 converts to a very large unsigned WPARAM. Like id 0, it is expected to start nothing.
    ludora.OnTaskMessage(kMsgStartGame, static_cast<WPARAM>(-3), 0, true);
    Pump(100);
    EXPECT_EQ(1u, g_started.size());
}

TEST_F(StartGameMessageTest, AnUnknownGameIsFetchedOnceAndStartedWhenFound)
{
    AnswerDetail("{\"gid\":7700,\"gName\":\"Found\",\"package_name\":\"com.found\","
                 "\"gDetailPage\":\"http://127.0.0.1:9/7700\"}");
    // 7700 is not in the catalogue, so exactly one request with gid=7700 is made, and the detail
    // page in the answer lets the task start.
    ludora.OnTaskMessage(kMsgStartGame, 7700, 0, true);
    EXPECT_TRUE(PumpUntil([] { return !g_started.empty(); }));
    // The extra pumping after the start shows that no second fetch or second start follows.
    Pump(200);
    EXPECT_EQ((std::vector<int>{7700}), g_started);
    EXPECT_EQ((std::vector<std::string>{"gid=7700"}), DetailQueries());
}

TEST_F(StartGameMessageTest, AfterAFetchAnUnknownGameIsNotFetchedAgain)
{
    AnswerDetail("{\"gid\":7701,\"package_name\":\"com.x\",\"gDetailPage\":\"http://h/7701\"}");
    // lParam 1 marks the fetch as already done, so an unknown id ends here with no request and no
    // start. The route answers 7701 while the message asks for 7702.
    ludora.OnTaskMessage(kMsgStartGame, 7702, 1, true);   // lParam 1: the fetch was made
    Pump(500);
    EXPECT_TRUE(DetailQueries().empty());
    EXPECT_TRUE(g_started.empty());
}

TEST_F(StartGameMessageTest, AFailedFetchEndsThere)
{
    // The 404 answer carries an empty data object.
    AnswerDetail("{}", 404);
    ludora.OnTaskMessage(kMsgStartGame, 7703, 0, true);
    // Waits until the request is logged, then pumps further to show there is no retry and no
    // start.
    EXPECT_TRUE(PumpUntil([this] { return !DetailQueries().empty(); }));
    Pump(500);
    EXPECT_EQ((std::vector<std::string>{"gid=7703"}), DetailQueries());
    EXPECT_TRUE(g_started.empty());
}

// A catalogue game without a detail page counts as unknown; the fetched record that replaces
// it is what the second 1219 reads, not the copy loaded at start-up.
TEST_F(StartGameMessageTest, ACatalogueGameWithoutADetailPageIsFetchedLikeAnUnknownOne)
{
    AnswerDetail("{\"gid\":101,\"gName\":\"Beta\",\"package_name\":\"com.beta\","
                 "\"gDetailPage\":\"http://127.0.0.1:9/beta\",\"platform\":\"tencent\"}");
    ludora.OnTaskMessage(kMsgStartGame, kCatalogueNoImage, 0, true);
    EXPECT_TRUE(PumpUntil([] { return !g_started.empty(); }));
    Pump(200);
    // The start can only come from the fetched record, since the start-up copy of game 101 had no
    // detail page.
    EXPECT_EQ((std::vector<int>{kCatalogueNoImage}), g_started);
    EXPECT_EQ((std::vector<std::string>{"gid=101"}), DetailQueries());
}

TEST_F(LudoraTest, OpenGameOfADownloadingGamePausesItWhereItCan)
{
    StartWatch watch;
    // An LDPlayer game with its link: paused here (its engine download stops when the engine
    // runs). A Tencent game pauses only when its emulator window takes the signal (none here);
    // a game the catalogue does not know is left as it is.
    ListTask(kCatalogueGame, kTaskDownloading, L"com.alpha", L"leidian", L"http://127.0.0.1:9/a.apk");
    ListTask(kCatalogueNoImage, kTaskDownloading, L"com.beta", L"tencent");
    ListTask(7020, kTaskDownloading, L"com.unknown", L"leidian", L"http://127.0.0.1:9/u.apk");
    for (int game_id : {kCatalogueGame, kCatalogueNoImage, 7020})
        EXPECT_TRUE(ludora.OpenGame(game_id));
    // Of the three downloading tasks, only the catalogue LDPlayer game that has a link changes
    // state.
    EXPECT_EQ(kTaskPaused, StateOf(kCatalogueGame));
    EXPECT_EQ(kTaskDownloading, StateOf(kCatalogueNoImage));
    EXPECT_EQ(kTaskDownloading, StateOf(7020));
    EXPECT_TRUE(g_started.empty()) << "a downloading game is not started again";
    // The host hears one OnOpenGame per call, whatever the task's state.
    EXPECT_EQ((Events{"OnOpenGame", "OnOpenGame", "OnOpenGame"}), Heard());
    ListTask(kCatalogueGame, kTaskInstalled, L"com.alpha", L"leidian");   // leave it settled
}

TEST_F(LudoraTest, RunningAGameQueuesItsIcon)
{
    AndroidGameRecord record;
    record.id = 7800;
    record.name = L"Icon game";
    record.image = L"http://127.0.0.1:9/7800.png";
    record.package = L"com.icon";
    record.platform = L"tencent";
    record.apk_url = L"http://127.0.0.1:9/g7800.apk";
    CAndroidGameInfo::Instance().Store(record);   // stored after start-up: not queued by Load
    // The icon must not already be queued, or the check after running would prove nothing.
    ASSERT_FALSE(CIconDownloader::Instance().IsQueued(7800));

    // Running the game queues its icon under the address stored as the record's image.
    RunAndroidGame(7800);
    std::wstring address;
    EXPECT_TRUE(CIconDownloader::Instance().IsQueued(7800, &address));
    EXPECT_EQ(record.image, address);
    Heard();
}

TEST_F(LudoraTest, ComponentInstalledStartsOnlyTheLdPlayerTasksThatWaitForIt)
{
    StartWatch watch;
    ListTask(7901, kTaskPrepared, L"com.ld1", L"leidian");
    ListTask(7902, kTaskPrepared, L"com.tx", L"tencent");
    ListTask(7903, kTaskDownloading, L"com.ld3", L"leidian");
    ListTask(7904, kTaskPrepared, L"com.ld4", L"leidian");
    // Status 1228 starts only the prepared leidian tasks, 7901 and 7904. It skips the Tencent task
    // 7902 and the downloading task 7903.
    ludora.OnTaskMessage(kMsgLdStatus, 1228, 0, true);
    Events heard = Heard();
    std::vector<int> ours;
    // Tasks from other tests may also start, so only ids in 7900 to 7999 are compared.
    for (int id : g_started)
        if (id >= 7900 && id < 8000)
            ours.push_back(id);
    EXPECT_EQ((std::vector<int>{7901, 7904}), ours);
    // The installed text is heard exactly once, even though two tasks start.
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(),
                            "Text 安装Quillet雷电模拟器组件 安装完成，开始下载游戏."));
}

// The browser removes a game and opens it again while the emulator still uninstalls it: the
// game ends in the user's list with a task of its own, not in the list without one.
TEST_F(LudoraTest, AGameOpenedWhileItsRemovalRunsKeepsANewTask)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    ListTask(7610, kTaskInstalled, L"com.removed", L"leidian");
    UserGameList::Instance().AddToTop(7610);
    Heard();
    {
        // Holding the manager's lock keeps the removal worker from finishing until the game
        // was opened again.
        SectionLock hold(tasks.Section());
        // Both the removal and the reopening happen while the lock is held, so the reopening finds
        // the removal still pending.
        ludora.RemoveGame(7610);
        Pump(100);
        ludora.OpenGame(7610);
        Pump(100);
    }
    // Once the worker finishes, the reopened game must still be listed and still have a task. The
    // removal's cleanup must not take away the new task.
    EXPECT_TRUE(PumpUntil([&tasks] { return tasks.RemovalsPending() == 0; }));
    std::vector<int> ids = UserIds();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 7610));
    EXPECT_NE(-100, StateOf(7610)) << "the game is listed but has no task";
    Heard();
}

class OtherHost : public IMyLudoraHost {
public:
    // Counts every call so the test can show that the second host is never used.
    void OpenUrl(const wchar_t *) override { ++calls; }
    void OnOpenGame() override { ++calls; }
    int calls = 0;
};

TEST_F(LudoraTest, SecondInitKeepsTheFirstHost)
{
    OtherHost other;
    // After a second Init with another host, OpenGame still notifies the first, recording host
    // exactly once.
    ludora.Init(&other);
    ludora.OpenGame(7011);
    Events heard = Heard();
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "OnOpenGame"));
    EXPECT_EQ(0, other.calls);
}

TEST_F(LudoraTest, OpenGameOfAnInstallingGameOnlyNotifiesTheHost)
{
    // State 8 is the one status 1231 sets below. OpenGame leaves it unchanged and leaves the user
    // list as it was.
    ListTask(7008, 8);
    std::vector<int> before = UserIds();
    EXPECT_TRUE(ludora.OpenGame(7008));
    EXPECT_EQ((Events{"OnOpenGame"}), Heard());
    EXPECT_EQ(8, StateOf(7008));
    EXPECT_EQ(before, UserIds());
}

TEST_F(LudoraTest, OpenGameOfAnUnknownGameListsItAndWaitsForItsInformation)
{
    // An id with neither a task nor a catalogue record gets a task in state 1, goes to the top of
    // the user list, and produces one Added notice.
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
    // 7010 was added last, so it is on top. Opening 7009 moves it back above without any Added or
    // Removed notice.
    UserGameList::Instance().AddToTop(7010);
    Heard();
    ASSERT_EQ(7010, UserIds().front());
    ludora.OpenGame(7009);
    EXPECT_EQ(7009, UserIds().front());
    EXPECT_EQ((Events{"OnOpenGame"}), Heard());
}

TEST_F(LudoraTest, RemoveGameLeavesTheListAndTellsTheListeners)
{
    UserGameList::Instance().AddToTop(7600);
    Heard();
    // The game leaves the user list and one Removed notice goes out.
    ludora.RemoveGame(7600);
    EXPECT_EQ((Events{"Removed 7600"}), Heard());
    std::vector<int> ids = UserIds();
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 7600));
}

TEST_F(LudoraTest, RunAndAnnounceTellsANewGameTwiceAndAKnownOneOnce)
{
    // A game not yet listed is announced twice by the first message. A repeat for the now-known
    // game gives a single Added.
    ludora.OnTaskMessage(kMsgRunAndAnnounce, 7200, 0, true);
    EXPECT_EQ((Events{"Added 7200", "Added 7200"}), Heard());
    ludora.OnTaskMessage(kMsgRunAndAnnounce, 7200, 0, true);
    EXPECT_EQ((Events{"Added 7200"}), Heard());
}

TEST_F(LudoraTest, PendingUrlIsOpenedOnlyOnceSetAndEachTimeAsked)
{
    // An empty pending URL opens nothing.
    ludora.SetPendingUrl(L"");
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 0, 0, true);
    EXPECT_TRUE(Heard().empty());
    ludora.SetPendingUrl(L"http://127.0.0.1:9/#/gameMall/gameList/20");
    // The pending URL is not used up by the first message: each message opens it again.
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 20, 0, true);
    ludora.OnTaskMessage(kMsgOpenPendingUrl, 20, 0, true);
    EXPECT_EQ((Events{"OpenUrl http://127.0.0.1:9/#/gameMall/gameList/20",
                      "OpenUrl http://127.0.0.1:9/#/gameMall/gameList/20"}),
              Heard());
}

// These are status codes sent with kMsgLdStatus. For 1226, lParam is the percentage written into
// the text, so 42 gives "42% ". The codes 1230, 1224 and 1234 show nothing.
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
    // Heard() runs between cases so that each status is checked on its own.
    for (const Case &c : cases) {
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
    // Each status sets every task with the matching package, whatever its earlier state (4 or 7):
    // 1231 sets 8, 1232 sets 9 and 1233 sets 10. The task with another package stays at 4.
    struct Case {
        unsigned status;
        int state;
    } cases[] = {{1231, 8}, {1232, 9}, {1233, 10}};
    for (const Case &c : cases) {
        // For these statuses, lParam carries a pointer to the package's wide string.
        ludora.OnTaskMessage(kMsgLdStatus, c.status, reinterpret_cast<LPARAM>(kPackage), false);
        EXPECT_EQ(c.state, StateOf(7301)) << c.status;
        EXPECT_EQ(c.state, StateOf(7302)) << c.status;
        EXPECT_EQ(4, StateOf(7303)) << c.status;
    }
    // A null lParam changes no task, so 7301 keeps the 10 from the last case.
    ludora.OnTaskMessage(kMsgLdStatus, 1231, 0, false);   // no package: nothing
    EXPECT_EQ(10, StateOf(7301));
}

TEST_F(LudoraTest, NoticesFromWorkersArriveOnTheBrowserThread)
{
    s_AndroidGAMETASK task;
    task.state = 4;
    task.progress = 0.5f;
    // The worker posts two notices and calls OnTaskMessage directly. All three must be heard once
    // pumped, in that order and without the "!" prefix, which means they reached the test's
    // thread.
    std::thread worker([&task] {
        PostTaskState(task);   // game id 0: nothing
        task.game_id = 7400;
        // The progress of 0.5 is reported with two decimals, as "0.50".
        PostTaskState(task);
        PostGameIconReady(7401);
        MyLudora::Instance()->OnTaskMessage(kMsgLdStatus, 1225, 0, true);
    });
    worker.join();
    Pump(100);
    EXPECT_EQ((Events{"State 7400 4 0.50", "Icon 7401", "Text 开始下载Quillet雷电模拟器组件"}),
              TakeEvents());
}

TEST_F(LudoraTest, LdPlayerStatusesFromAWorkerTakeEffectInTheOrderGiven)
{
    // The emulator's threads hand their statuses over without waiting for the browser's
    // thread; texts and package states still come in the order the worker gave them. Each
    // text is paired with the task's state at the moment the listener hears it.
    static const wchar_t kPackage[] = L"com.status.order";
    ListTask(7501, 4, kPackage, L"leidian");
    std::thread worker([] {
        // Texts and package statuses alternate here. 1231 must set 8 before the text of 1226 is
        // heard, and 1232 must set 9 before the text of 1229.
        LdPostStatus(1225, 0);
        LdPostPackageStatus(1231, kPackage);
        LdPostStatus(1226, 37);
        LdPostPackageStatus(1232, kPackage);
        LdPostStatus(1229, 0);
    });
    worker.join();

    std::vector<std::pair<std::string, int>> heard;
    // The worker has ended, so every status is queued: after each message, what it made heard.
    testing_support::PumpMessagesUntil([&heard] {
        for (const std::string &event : TakeEvents()) {
            if (event.compare(0, 5, "Text ") == 0)
                heard.emplace_back(event.substr(5), StateOf(7501));
        }
        return false;
    }, 300);
    // The first text arrives while 7501 still has its listed state 4, so 1231 took effect only
    // after that text.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{
                  {"开始下载Quillet雷电模拟器组件", 4},
                  {"正在下载Quillet雷电模拟器组件, 下载进度：37% ", 8},
                  {"安装Quillet雷电模拟器组件 安装失败，请重新下载游戏", 9},
              }),
              heard);
    ListTask(7501, 13, kPackage, L"leidian");
}

// A listener that its browser unregisters (and frees) from inside another listener's call-back.
class DroppedListener : public IMyLudoraListener {
public:
    // Every call-back counts, so any call made after the listener's removal shows up in `calls`.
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
    // Unregisters other_ from inside the Added call-back. The test destroys other_ only after both
    // listeners are removed.
    void OnGameAdded(int) override { MyLudora::Instance()->RemoveListener(other_); }

private:
    IMyLudoraListener *other_;
};

TEST_F(LudoraTest, AListenerUnregisteredDuringACallBackIsNotCalledAfterwards)
{
    DroppedListener dropped;
    DroppingListener dropping(&dropped);
    // Registered before `dropped`. The notice below must never reach `dropped`, since it is
    // removed while the notice is being delivered.
    ludora.AddListener(&dropping);
    ludora.AddListener(&dropped);
    // With false, the notice is heard as "Added 7500".
    PostGameListNotice(7500, false);
    Pump(50);
    ludora.RemoveListener(&dropping);
    ludora.RemoveListener(&dropped);
    EXPECT_EQ(0, dropped.calls);
    EXPECT_EQ((Events{"Added 7500"}), Heard(0)) << "the other listeners are still told";
}

TEST_F(LudoraTest, DownloadMessageFreesItsRecord)
{
    // The record is heap-allocated and its ownership passes with the message. It must still exist
    // right after the call and be freed once the pump has handled the posted work.
    AndroidGameRecord *record = new AndroidGameRecord;
    record->apk_url = L"http://127.0.0.1:9/game.apk";
    WatchDelete(record);
    ludora.OnTaskMessage(kMsgDownloadApk, reinterpret_cast<WPARAM>(record), 0, true);
    // The record is not freed while the message is handled. The work was posted and frees it
    // during the pump.
    EXPECT_FALSE(WatchedBlockDeleted());
    Pump(100);
    EXPECT_TRUE(WatchedBlockDeleted());
}

} // namespace
