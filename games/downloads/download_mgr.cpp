/*
 * Keeps the download manager's plain-file downloads and drives them through the shared engine
 * worker as DownloadKind::kPlainFile. The first Instance call loads the tasks from "Download.xml"
 * items and starts a one-second watch timer. AddTask adds an item, starts it and arms a one-shot
 * save of every task's progress. On each tick, downloads whose file exists complete, and the rest
 * get engine statuses in one round trip. File checks, engine calls and sounds run outside lock_,
 * so each locked step finds its task again by id and rechecks its state.
 */
#include "games/downloads/download_mgr.h"

#include <mmsystem.h>

#include <map>

#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/section_lock.h"
#include "foundation/strings.h"
#include "games/downloads/download_link.h"
#include "games/downloads/download_records.h"
#include "games/reason_log.h"

namespace {

CDownloadMgr *g_download_manager;   // created on first use, never destroyed
std::map<UINT_PTR, CDownloadMgr *> g_save_timers;   // touched on the timer thread only

// SND_NODEFAULT keeps the default system sound from standing in when the file cannot be played.
void PlayCompletionSound(const std::wstring &path)
{
    if (!path.empty())
        PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

CDownloadMgr::SoundPlayer g_sound_player = PlayCompletionSound;

// Returns 0 whenever the file cannot be opened or its size cannot be read.
uint64_t ReadFileSize(const std::wstring &path)
{
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size))
        return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

std::wstring NameOf(const std::wstring &target)
{
    size_t slash = target.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : target.substr(slash + 1);
}

// Stores a whole percent, truncated: a fraction of 0.456 stores 45. Other states store -1.
int StoredProgress(const DownloadTask &task)
{
    switch (task.state) {
    case DL_DOWNLOADING:
    case DL_PAUSED:
    case DL_FAILED:   // what has arrived stays known for the next run
        return static_cast<int>(task.status.fraction * 100.0f);
    case DL_COMPLETE:
        return 100;
    default:
        return -1;
    }
}

} // namespace

CDownloadMgr &CDownloadMgr::Instance()
{
    if (!g_download_manager) {
        g_download_manager = new CDownloadMgr(CDownWrapper::Instance());
        // A windowless timer, served by the message loop of the calling thread.
        g_download_manager->watch_timer_ = SetTimer(nullptr, 0, 1000, WatchTimerProc);
        g_download_manager->LoadTasks();
    }
    return *g_download_manager;
}

CDownloadMgr::CDownloadMgr(CDownWrapper &engine) : engine_(engine)
{
}

CDownloadMgr::~CDownloadMgr()
{
    // A save timer left running would call this manager after its end.
    for (auto timer = g_save_timers.begin(); timer != g_save_timers.end();) {
        if (timer->second == this) {
            KillTimer(nullptr, timer->first);
            timer = g_save_timers.erase(timer);
        } else {
            ++timer;
        }
    }
    if (watch_timer_)
        KillTimer(nullptr, watch_timer_);
}

void CDownloadMgr::SetSoundPlayer(SoundPlayer player)
{
    g_sound_player = player ? player : PlayCompletionSound;
}

void CALLBACK CDownloadMgr::WatchTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    Instance().OnTimer();
}

void CALLBACK CDownloadMgr::SaveTimerProc(HWND, UINT, UINT_PTR timer_id, DWORD)
{
    // The timer is one-shot: it is killed before anything else, and an id no longer in
    // g_save_timers does nothing.
    KillTimer(nullptr, timer_id);
    auto found = g_save_timers.find(timer_id);
    if (found == g_save_timers.end())
        return;
    CDownloadMgr *manager = found->second;
    g_save_timers.erase(found);
    // Cleared only when it names this timer; earlier timers from other AddTask calls still save
    // when they fire.
    if (manager->save_timer_ == timer_id)
        manager->save_timer_ = 0;
    manager->SaveProgress();
}

int CDownloadMgr::FindIndex(unsigned id) const
{
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<DownloadTask> CDownloadMgr::Tasks()
{
    SectionLock lock(lock_);
    return tasks_;
}

// Returns the item's id, or 0 when the link is empty, no free target name is found or the item is
// refused.
unsigned CDownloadMgr::AddTask(const wchar_t *link)
{
    if (!link || !*link)
        return 0;
    std::wstring target = UniqueTargetPath(link);
    if (target.empty())
        return 0;
    int item_id = CDownloadXml::AddItem(link, target, 0, false);
    if (item_id <= 0)
        return 0;

    DownloadTask task;
    task.id = static_cast<unsigned>(item_id);
    task.url = link;
    task.target = target;
    task.name = NameOf(target);
    task.state = DL_DOWNLOADING;
    {
        SectionLock lock(lock_);
        int index = FindIndex(task.id);
        if (index >= 0)
            tasks_[index] = task;
        else
            tasks_.push_back(task);
    }
    // Runs after the lock is released, because StartTask takes lock_ itself and checks files
    // outside it.
    StartTask(task.id);

    UINT_PTR timer = SetTimer(nullptr, 0, save_delay_ms_, SaveTimerProc);
    if (timer) {
        g_save_timers[timer] = this;
        save_timer_ = timer;
    }
    return task.id;
}

// False only for an unknown id; a task that cannot start is marked DL_FAILED and still gives true.
bool CDownloadMgr::StartTask(unsigned id)
{
    std::wstring link, target;
    {
        SectionLock lock(lock_);
        int index = FindIndex(id);
        if (index < 0)
            return false;
        // Set before the checks, so a task whose file already exists is completed by the next
        // watch tick.
        tasks_[index].state = DL_DOWNLOADING;
        link = tasks_[index].url;
        target = tasks_[index].target;
    }
    // A target read back from "Download.xml" may lie anywhere: only the game folder is written.
    if (!IsGameFolderTarget(target)) {
        LogReason(FormatWide(L"download %u not started, its file lies outside the game folder: %s", id,
                             target.c_str()));
        SectionLock lock(lock_);
        int index = FindIndex(id);
        if (index >= 0) {
            tasks_[index].state = DL_FAILED;
            tasks_[index].outside = true;
        }
        return true;
    }
    // A file that is already there is not fetched again: the next pass completes the task.
    if (PathExists(target))
        return true;
    std::wstring url, name;
    DecodeDownloadLink(link.c_str(), url, name);
    // DL_FAILED takes the task out of the watch timer's polling.
    if (!CDownWrapper::FitsRequest(url, target) || engine_.HasFailed()) {
        SectionLock lock(lock_);
        int index = FindIndex(id);
        if (index >= 0)
            tasks_[index].state = DL_FAILED;
        return true;
    }
    // Whether the request is posted now or queued until the engine is ready, the task stays
    // DL_DOWNLOADING and the watch timer reads its status.
    engine_.PostCreate(DownloadKind::kPlainFile, static_cast<int>(id), url, target);
    return true;
}

void CDownloadMgr::LoadTasks()
{
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, false);
    SectionLock lock(lock_);
    // Items are read last to first and repeated ids are skipped, so the last item with an id wins;
    // items without a file path are left out.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->file_path.empty() || FindIndex(static_cast<unsigned>(item->id)) >= 0)
            continue;
        DownloadTask task;
        task.id = static_cast<unsigned>(item->id);
        task.game_id = static_cast<unsigned>(item->game_id);
        task.url = item->url;
        task.target = item->file_path;
        task.name = NameOf(task.target);
        task.status.total_size = item->size;
        if (!IsGameFolderTarget(task.target)) {
            // Neither looked at nor handed to the engine, and its item stays as it is.
            LogReason(FormatWide(L"download %u refused, its file lies outside the game folder: %s", task.id,
                                 task.target.c_str()));
            task.state = DL_FAILED;
            task.outside = true;
            tasks_.push_back(task);
            continue;
        }
        // A partial ".td" file restores the stored percent, so 45 becomes 0.45; with neither file,
        // nothing has arrived.
        if (PathExists(task.target))
            task.status.fraction = 1.0f;
        else if (PathExists(task.target + L".td"))
            task.status.fraction = item->progress / 100.0f;
        else
            task.status.fraction = 0.0f;
        // Nothing goes to the engine here: every unfinished task waits as DL_PAUSED until
        // StartTask.
        task.state = task.status.fraction == 1.0f ? DL_COMPLETE : DL_PAUSED;
        tasks_.push_back(task);
    }
}

void CDownloadMgr::OnTimer()
{
    struct Running {
        unsigned id;
        std::wstring target;
    };
    std::vector<Running> running;
    {
        SectionLock lock(lock_);
        for (const DownloadTask &task : tasks_) {
            if (task.state == DL_DOWNLOADING)
                running.push_back({task.id, task.target});
        }
    }
    if (running.empty())
        return;

    std::vector<DownloadKey> keys;
    std::vector<Running> completed;
    for (const Running &task : running) {
        // Only tasks without their file are asked of the engine; keys, statuses and usable share
        // indices.
        if (PathExists(task.target))
            completed.push_back(task);
        else
            keys.push_back({DownloadKind::kPlainFile, static_cast<int>(task.id)});
    }
    std::vector<XlTaskStatus> statuses(keys.size());
    std::vector<char> usable;
    const bool engine_failed = engine_.HasFailed();
    // Without an answer nothing is applied, and the tasks stay downloading for a later tick; a
    // failed engine instead fails every polled task.
    const bool answered = !keys.empty() && !engine_failed && engine_.QueryStatuses(keys, statuses, usable);

    std::vector<std::wstring> sounds;
    {
        SectionLock lock(lock_);
        for (size_t i = 0; i < keys.size(); ++i) {
            // The task may have gone or changed state while the lock was free; then it is skipped.
            int index = FindIndex(static_cast<unsigned>(keys[i].id));
            if (index < 0 || tasks_[index].state != DL_DOWNLOADING)
                continue;
            DownloadTask &task = tasks_[index];
            if (engine_failed) {
                task.state = DL_FAILED;
            } else if (answered && statuses[i].status == kXlStatusError) {
                task.status.status = statuses[i].status;
                task.status.error_code = statuses[i].error_code;
                task.state = DL_FAILED;
            } else if (answered && usable[i]) {
                task.status = statuses[i];
            }
        }
        for (const Running &done : completed) {
            int index = FindIndex(done.id);
            if (index < 0 || tasks_[index].state != DL_DOWNLOADING)
                continue;
            DownloadTask &task = tasks_[index];
            task.state = DL_COMPLETE;
            uint64_t size = ReadFileSize(task.target);
            task.status.fraction = 1.0f;
            task.status.downloaded_size = size;
            // A total already known from the item is kept; only a zero total takes the file's
            // size.
            if (task.status.total_size == 0)
                task.status.total_size = size;
            CDownloadXml::SetProgress(static_cast<int>(task.id), 100, size);
            // Sounds are played after the lock is released, so the player runs without lock_ held.
            sounds.push_back(engine_.SoundPath());
        }
    }
    for (const std::wstring &sound : sounds)
        g_sound_player(sound);
}

void CDownloadMgr::SaveProgress()
{
    // The records are built under the lock and written outside it. Tasks outside the game folder
    // are left out, so their items stay as they were.
    std::vector<ProgressRecord> records;
    {
        SectionLock lock(lock_);
        for (const DownloadTask &task : tasks_) {
            if (!task.outside)
                records.push_back({static_cast<int>(task.id), StoredProgress(task), task.status.total_size});
        }
    }
    CDownloadXml::SetProgressMany(records);
}
