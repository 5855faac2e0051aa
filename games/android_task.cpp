/*
 * Keeps the list of Android game tasks behind one critical section and publishes state changes
 * through a sink. Callers add or update tasks, set states by game id or package, and fill in
 * package and name from catalogue records, which moves a task waiting for its info to ready.
 * Removal runs in two stages: RemoveTask decides under the lock whether the task goes (LD Player
 * tasks at once, others when the emulator uninstall succeeds), then a worker thread deletes the
 * files and drops the entry.
 */
#include <windows.h>

#include "games/android_task.h"

#include <new>

#include "foundation/global_config.h"
#include "games/down_wrapper.h"
#include "games/download_link.h"
#include "games/download_records.h"
#include "games/game_catalogue.h"
#include "games/ld_player.h"
#include "games/my_ludora.h"
#include "games/tencent_emulator.h"

namespace {

CAndroidTaskMgr *g_task_manager;   // created on first use, never destroyed

// Allocated by RemoveTask and handed to the removal thread, which copies it and frees it.
struct RemovalParam {
    CAndroidTaskMgr *manager;
    int game_id;
};

const wchar_t kLdPlayer[] = L"leidian";

} // namespace

CAndroidTaskMgr &CAndroidTaskMgr::Instance()
{
    // Created by MyLudora::Init on the host's thread before any worker can get here.
    if (!g_task_manager) {
        g_task_manager = new CAndroidTaskMgr();
        // A timer with no window is delivered through this thread's message queue, so TimerProc
        // runs once a second only while this thread dispatches messages.
        g_task_manager->timer_id_ = SetTimer(nullptr, 0, 1000, TimerProc);
        g_task_manager->SyncAtStart();
    }
    return *g_task_manager;
}

CAndroidTaskMgr::CAndroidTaskMgr() : sink_(PostTaskState), report_sink_(PostTaskReports)
{
    InitializeCriticalSection(&lock_);
}

CAndroidTaskMgr::~CAndroidTaskMgr()
{
    DeleteCriticalSection(&lock_);
}

int CAndroidTaskMgr::FindIndex(int game_id) const
{
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].game_id == game_id)
            return static_cast<int>(i);
    }
    // The first match is returned; AddOrUpdateTask updates an existing id instead of appending, so
    // ids stay unique.
    return -1;
}

void CAndroidTaskMgr::Publish(const s_AndroidGAMETASK &task)
{
    if (sink_)
        sink_(task);
}

void CAndroidTaskMgr::AddOrUpdateTask(const s_AndroidGAMETASK &task)
{
    ScopedLock lock(*this);
    const int index = FindIndex(task.game_id);
    if (index < 0) {
        tasks_.push_back(task);
        return;
    }
    s_AndroidGAMETASK &listed = tasks_[index];
    // A task that has made progress keeps it, whatever the new record says (NaN included).
    const float kept_progress = listed.progress;
    listed = task;
    // Only a stored progress of exactly zero lets the new value in: stored 0.4 with new 0.0 stays
    // 0.4, stored 0 with new 0.7 becomes 0.7. Nothing is published here.
    if (!(kept_progress == 0.0f))
        listed.progress = kept_progress;
}

void CAndroidTaskMgr::SetState(int game_id, int state)
{
    ScopedLock lock(*this);
    const int index = FindIndex(game_id);
    if (index < 0)
        return;
    tasks_[index].state = state;
    Publish(tasks_[index]);
}

void CAndroidTaskMgr::SetStateByPackage(const wchar_t *package, int state, float progress)
{
    if (!package)
        return;
    ScopedLock lock(*this);
    for (s_AndroidGAMETASK &task : tasks_) {
        // Every task with this package is changed, and none is published.
        if (task.package == package) {
            task.state = state;
            task.progress = progress;
        }
    }
}

void CAndroidTaskMgr::ApplyGameInfo(int game_id, const AndroidGameRecord &record)
{
    ScopedLock lock(*this);
    const int index = FindIndex(game_id);
    if (index < 0)
        return;
    s_AndroidGAMETASK &task = tasks_[index];
    task.package = record.package;
    task.name = record.name;
    // Other states keep their value; only this change is published.
    if (task.state == kTaskInfoPending) {
        task.state = kTaskReady;
        Publish(task);
    }
}

bool CAndroidTaskMgr::CopyTask(int game_id, s_AndroidGAMETASK &out)
{
    ScopedLock lock(*this);
    const int index = FindIndex(game_id);
    if (index < 0)
        return false;
    out = tasks_[index];
    return true;
}

bool CAndroidTaskMgr::RemoveTask(int game_id)
{
    bool removed = false;
    {
        ScopedLock lock(*this);
        const int index = FindIndex(game_id);
        if (index < 0)
            return false;
        s_AndroidGAMETASK &task = tasks_[index];
        // A task listed before its info arrived gets its package and platform from the catalogue,
        // so the uninstall below has a name.
        if (task.package.empty()) {
            AndroidGameRecord record;
            if (CAndroidGameInfo::Instance().Lookup(game_id, record)) {
                task.package = record.package;
                task.platform = record.platform;
            }
        }
        // LD Player tasks count as removed at once; their files and uninstall are handled by
        // FinishRemoval.
        if (task.platform == kLdPlayer) {
            removed = true;
        } else if (!task.package.empty()) {
            TencentEmulator::Instance().SignalPackageWindow(task.package);
            removed = TencentEmulator::Instance().Uninstall(task.package);
        }
    }
    if (removed) {
        RemovalParam *param = new (std::nothrow) RemovalParam{this, game_id};
        HANDLE thread =
            param ? CreateThread(nullptr, 0, TaskRemovalThread, param, 0, nullptr) : nullptr;
        // Without a thread the parameter is freed here; with one, the thread frees it.
        if (thread)
            CloseHandle(thread);
        else
            delete param;
    }
    return removed;
}

DWORD WINAPI CAndroidTaskMgr::TaskRemovalThread(LPVOID param)
{
    RemovalParam removal = *static_cast<RemovalParam *>(param);
    delete static_cast<RemovalParam *>(param);
    removal.manager->FinishRemoval(removal.game_id);
    return 0;
}

void CAndroidTaskMgr::FinishRemoval(int game_id)
{
    // The slow steps (files, engine, emulator command) run outside the lock so that the host
    // thread's timer pass is not held up; the task is found again before it is dropped.
    s_AndroidGAMETASK task;
    if (!CopyTask(game_id, task))
        return;

    // An LD Player task with no link, or any other platform, only has its entry dropped below.
    if (task.platform == kLdPlayer && !task.link.empty()) {
        CDownloadXml::RemoveItem(task.download_item_id);
        if (CDownWrapper::Instance().IsReady())
            CDownWrapper::Instance().PostStop(DownloadKind::kGameApk, game_id, true);
        // Only files of the game folder are the library's to delete.
        if (IsPathInsideFolder(task.apk_path, GetGameDir())) {
            DeleteFileW(task.apk_path.c_str());
            DeleteFileW((task.apk_path + L".td").c_str());
            DeleteFileW((task.apk_path + L".td.cfg").c_str());
        }
        LdUninstallApp(task.package);
    }

    ScopedLock lock(*this);
    // Looked up again because the list may have changed while the lock was released.
    const int index = FindIndex(game_id);
    if (index >= 0)
        tasks_.erase(tasks_.begin() + index);
}
