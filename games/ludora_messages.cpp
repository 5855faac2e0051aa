// The game centre's message dispatcher and the tasks it posts to the browser's thread.
#include "games/my_ludora.h"

#include <algorithm>
#include <memory>

#include "foundation/detached_thread.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/user_game_list.h"
#include "games/downloads/download_mgr.h"
#include "games/downloads/icon_downloader.h"
#include "games/emulators/ld_player.h"
#include "games/tasks/android_task.h"

namespace {

// Listeners may add or remove listeners from inside a call-back: walk a copy, and skip a
// listener that is no longer registered by its turn, since the browser may have freed it.
template <class Call>
void ForEachListener(Call call)
{
    // current is the live list and is checked again before each call. With A and B registered, if
    // A's call removes B, B is skipped; a listener added during the walk is not called on this
    // pass.
    const std::vector<IMyLudoraListener *> &current = MyLudora::Instance()->listeners();
    std::vector<IMyLudoraListener *> listeners = current;
    for (IMyLudoraListener *listener : listeners) {
        if (std::find(current.begin(), current.end(), listener) != current.end())
            call(listener);
    }
}

int GameIdOf(WPARAM wparam)
{
    return static_cast<int>(wparam);
}

// Looks the game up again after a catalogue miss; a found game is started through 1219.
DWORD WINAPI RecheckGameInfoThread(LPVOID param)
{
    // The game id travels in the pointer value itself, so there is nothing to free.
    int game_id = static_cast<int>(reinterpret_cast<INT_PTR>(param));
    AndroidGameRecord record;
    // The start is reposted with lparam 1, so if the lookup still misses, the start-game handler
    // does not spawn another recheck and the two cannot loop.
    if (CAndroidGameInfo::Instance().FetchDetail(game_id, record))
        MyLudora::Instance()->OnTaskMessage(kMsgStartGame, static_cast<WPARAM>(game_id), 1, true);
    return 0;
}

void PostLdStatus(unsigned status, long value)
{
    // The value becomes lparam; for progress statuses ShowComponentStatus reads it as a
    // percentage.
    MyLudora::Instance()->OnTaskMessage(kMsgLdStatus, status, value, true);
}

void PostLdPackageStatus(unsigned status, const std::wstring &package)
{
    // The task owns its copy of the name, so the emulator thread never waits for the
    // browser's thread.
    PostThreadTask(
        [](unsigned code, const std::wstring &name) {
            // c_str() stays valid only while the task runs, and defer is false, so
            // ShowComponentStatus reads the name during this call.
            MyLudora::Instance()->OnTaskMessage(kMsgLdStatus, code, reinterpret_cast<LPARAM>(name.c_str()),
                                                false);
        },
        status, package);
}

void PostUserListChange(int game_id, bool removed)
{
    TraceGameListNotice();
    PostGameListNotice(game_id, removed);
}

} // namespace

// Points each worker's sink at the Post functions here, so worker reports reach listeners as tasks
// posted to the browser's thread instead of calls made on the worker's own thread.
void ConnectWorkerNotices()
{
    CAndroidTaskMgr::SetDefaultSinks(PostTaskState, PostTaskReports);
    CIconDownloader::SetInstanceSink(PostGameIconReady);
    UserGameList::SetChangeSink(PostUserListChange);
    SetLdStatusSink({PostLdStatus, PostLdPackageStatus});
}

// With defer set, the call reposts itself through PostThreadTask with defer false and returns at
// once; the switch below runs only in the undeferred call.
void MyLudora::OnTaskMessage(unsigned code, WPARAM wparam, LPARAM lparam, bool defer)
{
    if (defer) {
        // A non-zero wparam here is a heap record owned by the message; a zero wparam takes the
        // general branch and is ignored by the handler.
        if (code == kMsgDownloadApk && wparam) {
            // The record travels owned by the task, so a task dropped unrun still frees it.
            std::unique_ptr<AndroidGameRecord> record(reinterpret_cast<AndroidGameRecord *>(wparam));
            PostThreadTask(
                [](std::unique_ptr<AndroidGameRecord> &owned, LPARAM l) {
                    MyLudora::Instance()->OnTaskMessage(
                        kMsgDownloadApk, reinterpret_cast<WPARAM>(owned.release()), l, false);
                },
                std::move(record), lparam);
        } else {
            PostThreadTask(
                [](unsigned c, WPARAM w, LPARAM l) {
                    MyLudora::Instance()->OnTaskMessage(c, w, l, false);
                },
                code, wparam, lparam);
        }
        return;
    }

    switch (code) {
    case kMsgStartGame: {
        int game_id = GameIdOf(wparam);
        // Ids of zero or less are ignored.
        if (game_id <= 0)
            break;
        AndroidGameRecord record;
        // A start needs a record with a detail page. Otherwise lparam 0 (a first attempt) starts
        // one recheck thread, and any other lparam gives up.
        if (CAndroidGameInfo::Instance().Lookup(game_id, record) && !record.detail_page.empty())
            StartGameTask(record.id);
        else if (lparam == 0)
            StartDetachedThread(RecheckGameInfoThread,
                                reinterpret_cast<LPVOID>(static_cast<INT_PTR>(game_id)));
        break;
    }
    case kMsgRunAndAnnounce:
        RunAndroidGame(GameIdOf(wparam));
        TraceGameListNotice();
        PostGameListNotice(GameIdOf(wparam), false);
        break;
    case kMsgDownloadApk:
        if (wparam) {
            // The record is freed before AddTask; only the link is kept.
            std::unique_ptr<AndroidGameRecord> record(reinterpret_cast<AndroidGameRecord *>(wparam));
            std::wstring link = record->apk_url;
            record.reset();
            CDownloadMgr::Instance().AddTask(link.c_str());
        }
        break;
    case kMsgOpenPendingUrl:
        // Nothing happens without a host or a pending URL; the URL is kept.
        if (!pending_url_.empty() && host_)
            host_->OpenUrl(pending_url_.c_str());
        break;
    case kMsgLdStatus:
        ShowComponentStatus(static_cast<unsigned>(wparam), lparam);
        break;
    default:
        break;
    }
}

void MyLudora::ShowComponentStatus(unsigned status, LPARAM lparam)
{
    // lparam is a package name only for the three APK statuses; for progress it carries a number,
    // so it is not read as a pointer there.
    const wchar_t *package = reinterpret_cast<const wchar_t *>(lparam);
    switch (status) {
    case kLdComponentDownloadStarted:
        NotifyStatusText(L"开始下载Quillet雷电模拟器组件");
        break;
    case kLdComponentProgress:
        // Only the progress text needs a host; every other status reaches the listeners even when
        // no host is set.
        if (host_) {
            std::wstring text = FormatWide(L"正在下载Quillet雷电模拟器组件, 下载进度：%d%% ",
                                           static_cast<int>(lparam));
            NotifyStatusText(text.c_str());
        }
        break;
    case kLdComponentInstalling:
        NotifyStatusText(L"正在安装Quillet雷电模拟器组件...");
        break;
    case kLdComponentInstalled:
        StartWaitingLdTasks();
        NotifyStatusText(L"安装Quillet雷电模拟器组件 安装完成，开始下载游戏.");
        break;
    case kLdComponentFailed:
        NotifyStatusText(L"安装Quillet雷电模拟器组件 安装失败，请重新下载游戏");
        break;
    case kLdApkInstalling:
    case kLdApkInstalled:
    case kLdApkInstallFailed:
        // A null package is ignored; each APK status is applied to every task with that package at
        // progress 0.
        if (package) {
            int state = status == kLdApkInstalling ? kTaskInstalling
                        : status == kLdApkInstalled ? kTaskInstalled
                                                    : kTaskInstallFailed;
            CAndroidTaskMgr::Instance().SetStateByPackage(package, state, 0.0f);
        }
        break;
    default:   // 1230 and anything outside 1225..1233
        break;
    }
}

// The LDPlayer component is in place: start the LDPlayer tasks that waited for it.
void MyLudora::StartWaitingLdTasks()
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    // The task section is held for the whole walk, including the StartGameTask calls made under
    // it.
    SectionLock hold(tasks.Section());
    size_t count = tasks.TaskCount();
    // The walk stops at the smaller of the count at entry and the current count, so tasks added by
    // a start are not visited. After a successful start, if the entry at i is no longer an
    // LDPlayer task, the walk ends.
    for (size_t i = 0; i < count && i < tasks.TaskCount(); ++i) {
        const s_AndroidGAMETASK &task = tasks.TaskAt(i);
        if (task.state != kTaskPrepared || task.platform != L"leidian")
            continue;
        int game_id = task.game_id;
        if (StartGameTask(game_id) && i < tasks.TaskCount() &&
            tasks.TaskAt(i).platform != L"leidian")
            break;
    }
}

namespace {
// Empty until SetTaskStartObserver is called.
TaskStartObserver g_task_start_observer;   // set and read on the window thread
} // namespace

void SetTaskStartObserver(TaskStartObserver observer)
{
    g_task_start_observer = observer;
}

int StartGameTask(int game_id)
{
    // The observer hears the id before the start is tried, even when StartTask then fails.
    if (g_task_start_observer)
        g_task_start_observer(game_id);
    return CAndroidTaskMgr::Instance().StartTask(game_id);
}

void RunAndroidGame(int game_id)
{
    // Ids of zero or less and calls made before the game data is ready do nothing; the game is not
    // added to the list.
    if (game_id <= 0 || !GameDataReady())
        return;
    UserGameList::Instance().AddToTop(game_id);
    AndroidGameRecord record;
    // A catalogue record with a package is run directly. Otherwise a task in kTaskInfoPending is
    // stored and a detached thread fetches the game's details.
    if (CAndroidGameInfo::Instance().Lookup(game_id, record) && !record.package.empty()) {
        CIconDownloader::Instance().Enqueue(record.id, record.image);
        CAndroidTaskMgr::Instance().RunTask(record);
        return;
    }
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = kTaskInfoPending;
    CAndroidTaskMgr::Instance().AddOrUpdateTask(task);
    StartDetachedThread(FetchGameInfoThread,
                        reinterpret_cast<LPVOID>(static_cast<INT_PTR>(game_id)));
}

void NotifyTaskState(const s_AndroidGAMETASK &task)
{
    ForEachListener([&task](IMyLudoraListener *listener) {
        listener->OnTaskStateChanged(task.game_id, task.state, task.progress);
    });
}

void NotifyStatusText(const wchar_t *text)
{
    ForEachListener([text](IMyLudoraListener *listener) { listener->OnStatusText(text); });
}

void PostTaskState(const s_AndroidGAMETASK &task)
{
    // A task with game id 0 is never reported.
    if (task.game_id == 0)
        return;
    // The posted task holds its own copy, so the caller's task may change or go away before the
    // listeners run.
    PostThreadTask([](const s_AndroidGAMETASK &copy) { NotifyTaskState(copy); }, task);
}

void PostTaskReports(const std::vector<TaskReport> &reports)
{
    // An empty batch posts nothing; otherwise one task carries the whole batch and walks the
    // listeners once per report.
    if (reports.empty())
        return;
    PostThreadTask(
        [](const std::vector<TaskReport> &all) {
            for (const TaskReport &report : all) {
                ForEachListener([&report](IMyLudoraListener *listener) {
                    listener->OnTaskStateChanged(report.game_id, report.state, report.progress);
                });
            }
        },
        reports);
}

void PostGameIconReady(int game_id)
{
    PostThreadTask(
        [](int id) {
            ForEachListener([id](IMyLudoraListener *listener) { listener->OnGameIconReady(id); });
        },
        game_id);
}

void PostGameListNotice(int game_id, bool removed)
{
    PostThreadTask(
        [](int id, bool was_removed) {
            ForEachListener([id, was_removed](IMyLudoraListener *listener) {
                if (was_removed)
                    listener->OnGameRemoved(id);
                else
                    listener->OnGameAdded(id);
            });
        },
        game_id, removed);
}

void PostOpenGameNotice()
{
    PostThreadTask(
        [](MyLudora *ludora) {
            // The host is checked when the task runs, not when it is posted; with no host the
            // notice is dropped.
            if (!ludora->host())
                return;
            OutputDebugStringW(L"OnOpenGame\r\n");
            ludora->host()->OnOpenGame();
        },
        MyLudora::Instance());
}

void TraceGameListNotice()
{
    // The two trace texts differ, and only the non-empty one ends with a line break.
    OutputDebugStringW(MyLudora::Instance()->listeners().empty() ? L"NotifyGameAdd size =0"
                                                                 : L"NotifyGameAdd size>0\r\n");
}
