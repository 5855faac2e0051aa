/*
 * Keeps the process's single list of Android game tasks behind a critical section, and publishes a
 * task to its state sink from SetState, ApplyGameInfo and OnInstallerRun. Instance builds the
 * manager on first use, starts a one-second thread timer, and hooks the Tencent installer observer
 * and the catalogue fetch observer into it. RemoveTask takes a task off the list under the lock
 * and parks a copy with a serial in removing_. A detached thread then deletes files and uninstalls
 * outside the lock, and only after that drops the parked copy.
 */
#include <windows.h>

#include "games/tasks/android_task.h"

#include <atomic>
#include <memory>
#include <new>

#include "foundation/detached_thread.h"
#include "foundation/global_config.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_link.h"
#include "games/downloads/download_records.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/tencent_emulator.h"

namespace {

CAndroidTaskMgr *g_task_manager;   // created on first use, never destroyed
// Atomic so that SetDefaultSinks may swap them while a worker publishes; each manager's own sinks
// forward to whatever is stored at that moment.
std::atomic<CAndroidTaskMgr::StateSink> g_default_state_sink{nullptr};
std::atomic<CAndroidTaskMgr::ReportSink> g_default_report_sink{nullptr};

// A manager's sinks until replaced: whatever default is set when it publishes.
void TellDefaultStateSink(const s_AndroidGAMETASK &task)
{
    if (CAndroidTaskMgr::StateSink sink = g_default_state_sink.load())
        sink(task);
}

void TellDefaultReportSink(const std::vector<TaskReport> &reports)
{
    if (CAndroidTaskMgr::ReportSink sink = g_default_report_sink.load())
        sink(reports);
}


const wchar_t kLdPlayer[] = L"leidian";

} // namespace

CAndroidTaskMgr &CAndroidTaskMgr::Instance()
{
    // Created by MyLudora::Init on the host's thread before any worker can get here.
    if (!g_task_manager) {
        g_task_manager = new CAndroidTaskMgr();
        // Without a window, WM_TIMER goes to this thread's queue, so TimerProc runs about once a
        // second only while this thread pumps messages.
        g_task_manager->timer_id_ = SetTimer(nullptr, 0, 1000, TimerProc);
        // Casts the unsigned id back, then maps a started run to installed and any other run to
        // install-failed, through OnInstallerRun.
        TencentEmulator::Instance().SetInstallerObserver([](unsigned game_id, TencentEmulator::InstallerRun run) {
            g_task_manager->OnInstallerRun(static_cast<int>(game_id),
                                           run == TencentEmulator::InstallerRun::kStarted);
        });
        CAndroidGameInfo::SetFetchObserver([](int game_id, const AndroidGameRecord &record) {
            g_task_manager->ApplyGameInfo(game_id, record);
        });
        g_task_manager->SyncAtStart();
    }
    return *g_task_manager;
}

void CAndroidTaskMgr::SetDefaultSinks(StateSink state, ReportSink reports)
{
    g_default_state_sink.store(state);
    g_default_report_sink.store(reports);
}

// The defaults go through the global sinks, so a manager built before SetDefaultSinks still
// reaches sinks that are set later.
CAndroidTaskMgr::CAndroidTaskMgr() : sink_(TellDefaultStateSink), report_sink_(TellDefaultReportSink)
{
}

CAndroidTaskMgr::~CAndroidTaskMgr() = default;

// Linear scan that returns the first match, or -1. An index is only meaningful under the lock,
// since RemoveTask erases entries.
int CAndroidTaskMgr::FindIndex(int game_id) const
{
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].game_id == game_id)
            return static_cast<int>(i);
    }
    return -1;
}

void CAndroidTaskMgr::Publish(const s_AndroidGAMETASK &task)
{
    if (sink_)
        sink_(task);
}

// A new game id is appended without publishing. An existing entry is replaced whole except for a
// non-zero progress: listed 0.4 with new 0.0 keeps 0.4, while listed 0.0 with new 0.7 takes 0.7.
void CAndroidTaskMgr::AddOrUpdateTask(const s_AndroidGAMETASK &task)
{
    SectionLock lock(lock_);
    const int index = FindIndex(task.game_id);
    if (index < 0) {
        tasks_.push_back(task);
        return;
    }
    s_AndroidGAMETASK &listed = tasks_[index];
    // A task that has made progress keeps it, whatever the new record says (NaN included).
    const float kept_progress = listed.progress;
    listed = task;
    if (!(kept_progress == 0.0f))
        listed.progress = kept_progress;
}

void CAndroidTaskMgr::SetState(int game_id, int state)
{
    SectionLock lock(lock_);
    const int index = FindIndex(game_id);
    if (index < 0)
        return;
    tasks_[index].state = state;
    Publish(tasks_[index]);
}

// Every task with that package gets the state and progress, and no sink hears of it; a null
// package changes nothing.
void CAndroidTaskMgr::SetStateByPackage(const wchar_t *package, int state, float progress)
{
    if (!package)
        return;
    SectionLock lock(lock_);
    for (s_AndroidGAMETASK &task : tasks_) {
        if (task.package == package) {
            task.state = state;
            task.progress = progress;
        }
    }
}

void CAndroidTaskMgr::ApplyGameInfo(int game_id, const AndroidGameRecord &record)
{
    SectionLock lock(lock_);
    const int index = FindIndex(game_id);
    if (index < 0)
        return;
    s_AndroidGAMETASK &task = tasks_[index];
    task.package = record.package;
    task.name = record.name;
    // Only a task waiting for its info moves on to ready and is published; any other task just
    // takes the new package and name.
    if (task.state == kTaskInfoPending) {
        task.state = kTaskReady;
        Publish(task);
    }
}

void CAndroidTaskMgr::OnInstallerRun(int game_id, bool started)
{
    SectionLock lock(lock_);
    const int index = FindIndex(game_id);
    // Notices are ignored unless the task is in the prepared state, so a late or repeated notice
    // cannot overwrite a later state.
    if (index < 0 || tasks_[index].state != kTaskPrepared)
        return;
    tasks_[index].state = started ? kTaskInstalled : kTaskInstallFailed;
    Publish(tasks_[index]);
}

bool CAndroidTaskMgr::CopyTask(int game_id, s_AndroidGAMETASK &out)
{
    SectionLock lock(lock_);
    const int index = FindIndex(game_id);
    if (index < 0)
        return false;
    out = tasks_[index];
    return true;
}

struct CAndroidTaskMgr::RemovalStart {
    CAndroidTaskMgr *manager;
    unsigned serial;
};

bool CAndroidTaskMgr::RemoveTask(int game_id)
{
    Removal removal = {0, s_AndroidGAMETASK()};
    {
        SectionLock lock(lock_);
        const int index = FindIndex(game_id);
        if (index < 0)
            return false;
        s_AndroidGAMETASK &task = tasks_[index];
        // A task listed before its record was fetched lacks package and platform; they are filled
        // in from the catalogue so that the right emulator branch is taken.
        if (task.package.empty()) {
            AndroidGameRecord record;
            if (CAndroidGameInfo::Instance().Lookup(game_id, record)) {
                task.package = record.package;
                task.platform = record.platform;
            }
        }
        bool removed = false;
        // LDPlayer tasks always count as removed, with their cleanup left to FinishRemoval. Any
        // other task needs a package and a successful Uninstall, or it stays listed and false is
        // returned.
        if (task.platform == kLdPlayer) {
            removed = true;
        } else if (!task.package.empty()) {
            TencentEmulator::Instance().SignalPackageWindow(task.package);
            removed = TencentEmulator::Instance().Uninstall(task.package);
        }
        if (!removed)
            return false;
        // The task leaves the list now, so that nothing finds it while its files go: a game
        // opened again meanwhile gets a new task, which the worker does not touch.
        removal = Removal{next_removal_serial_++, task};
        removing_.push_back(removal);
        tasks_.erase(tasks_.begin() + index);
    }
    // Only the serial crosses to the thread, which looks the parked copy up again under the lock.
    std::unique_ptr<RemovalStart> start(new (std::nothrow) RemovalStart{this, removal.serial});
    if (!StartDetachedThread<TaskRemovalThread>(std::move(start)))
        FinishRemoval(removal);   // no worker: done here rather than never
    return true;
}

size_t CAndroidTaskMgr::RemovalsPending()
{
    SectionLock lock(lock_);
    return removing_.size();
}

void CAndroidTaskMgr::TaskRemovalThread(const RemovalStart &started)
{
    CAndroidTaskMgr &manager = *started.manager;
    Removal removal = {0, s_AndroidGAMETASK()};
    {
        SectionLock lock(manager.Section());
        // When no parked removal has this serial any more, nothing is finished.
        for (const Removal &pending : manager.removing_) {
            if (pending.serial == started.serial)
                removal = pending;
        }
    }
    if (removal.serial)
        manager.FinishRemoval(removal);
}

void CAndroidTaskMgr::FinishRemoval(const Removal &removal)
{
    // The slow steps (files, engine, emulator command) run outside the lock so that the host
    // thread's timer pass is not held up.
    const s_AndroidGAMETASK &task = removal.task;
    const int game_id = task.game_id;
    // Files, engine and emulator cleanup apply only to LDPlayer tasks that had a download link;
    // other platforms were already uninstalled in RemoveTask.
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

    // The parked copy is dropped last, so RemovalsPending stays above zero until the files are
    // gone.
    SectionLock lock(lock_);
    for (size_t i = 0; i < removing_.size(); ++i) {
        if (removing_[i].serial == removal.serial) {
            removing_.erase(removing_.begin() + i);
            break;
        }
    }
}
