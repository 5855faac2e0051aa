// The task manager's one-second pass, its start-up sync and the progress store.
//
// A pass takes copies of the tasks under the lock and then works without it: starting tasks,
// asking the engine worker for progress and starting installs may take a while, and worker
// threads that change a task must not wait for that. Every change is made under the lock to
// the task found again by its game id, and only while it is still in the state it was seen in.
#include <windows.h>

#include "games/tasks/android_task.h"

#include <unordered_map>

#include "foundation/global_config.h"
#include "foundation/path_exists.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/game_info_list.h"
#include "games/catalogue/user_game_list.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_link.h"
#include "games/downloads/download_records.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/local_apk.h"
#include "games/emulators/tencent_emulator.h"
#include "games/reason_log.h"

namespace {

const wchar_t kLdPlayer[] = L"leidian";
const wchar_t kTencent[] = L"tencent";
const wchar_t kPlaceholderPackage[] = L"pc6package_";
const int kPassesPerSave = 60;

int g_pass_counter;   // timer thread only

// Fills an LDPlayer task from its "Download.xml" item; false for an item without a file.
// The item is read back from a file that anything could have written: a path outside the
// game folder is neither looked at nor handed on, and the item stays as it is (the task
// fails, 10, and keeps the item's id only, so that removing the game drops it).
bool ApplyDownloadItem(const DownloadItem &item, int game_id, s_AndroidGAMETASK &task)
{
    if (item.file_path.empty())
        return false;
    task.download_item_id = item.id;
    task.game_id = game_id;
    if (!IsGameFolderTarget(item.file_path)) {
        LogReason(FormatWide(L"game %d: download item %d refused, its file lies outside the game folder: %s",
                             game_id, item.id, item.file_path.c_str()));
        task.state = kTaskInstallFailed;
        return false;
    }
    task.link = item.url;
    task.apk_path = item.file_path;
    if (PathExists(task.apk_path))
        task.progress = 1.0f;
    else if (PathExists(task.apk_path + L".td"))
        task.progress = item.progress / 100.0f;
    return true;
}

// What the start-up sync asks about LDPlayer games: their "Download.xml" items and LDPlayer's
// package list. Each file is read once for all games, when the first LDPlayer game needs it,
// so a long game list costs no more than one read of each.
class LdPlayerFiles {
public:
    const DownloadItem *ItemOf(int game_id)
    {
        Load();
        auto found = first_items_.find(game_id);
        return found == first_items_.end() ? nullptr : &found->second;
    }
    bool IsInstalled(const std::wstring &package)
    {
        Load();
        return IsPackageListed(apps_text_, package);
    }

private:
    void Load()
    {
        if (loaded_)
            return;
        loaded_ = true;
        std::vector<DownloadItem> items;
        CDownloadXml::LoadItems(items, true);
        for (const DownloadItem &item : items)
            first_items_.emplace(item.game_id, item);   // a later item of the game is not looked at
        apps_text_ = LdReadAppsText();
    }

    bool loaded_ = false;
    std::unordered_map<int, DownloadItem> first_items_;
    std::string apps_text_;
};

int Percent(float progress)
{
    if (!(progress >= 0.0f))
        return 0;   // NaN or negative
    if (progress > 1.0f)
        return 100;
    return static_cast<int>(progress * 100.0f);
}

// The value stored for a task (Download.xml "progress" or downloader.ini).
int StoredProgress(const s_AndroidGAMETASK &task)
{
    switch (task.state) {
    case kTaskDownloading:
    case kTaskPaused:
        return Percent(task.progress);
    case kTaskInstalling:
        return 100;
    case kTaskInstallFailed:
        // A download that failed keeps what it had; the next run resumes from there.
        if (!task.apk_path.empty() && !PathExists(task.apk_path))
            return Percent(task.progress);
        return 100;
    case kTaskInstalled:
        return task.apk_path.empty() ? 100 : 200;
    default:
        return -1;
    }
}

} // namespace

void CALLBACK CAndroidTaskMgr::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    Instance().OnTimer();
}

bool CAndroidTaskMgr::ChangeState(int game_id, int from, int to)
{
    SectionLock lock(lock_);
    int index = FindIndex(game_id);
    if (index < 0 || tasks_[index].state != from)
        return false;
    tasks_[index].state = to;
    return true;
}

void CAndroidTaskMgr::OnTimer()
{
    struct Visit {
        int game_id;
        int state;
        bool tencent;
        std::wstring apk_path;
        std::wstring package;
    };
    std::vector<Visit> visits;
    {
        SectionLock lock(lock_);
        visits.reserve(tasks_.size());
        for (const s_AndroidGAMETASK &task : tasks_) {
            Visit visit{task.game_id, task.state, task.platform == kTencent, {}, {}};
            if (task.state == kTaskDownloading || task.state == kTaskWaitingConsole) {
                visit.apk_path = task.apk_path;
                visit.package = task.package;
            }
            visits.push_back(std::move(visit));
        }
    }

    bool store_now = false;
    std::vector<Download> downloading;
    for (Visit &visit : visits) {
        switch (visit.state) {
        case kTaskReady:
            StartTask(visit.game_id);
            break;
        case kTaskDownloading:
            if (!visit.apk_path.empty())
                downloading.push_back({visit.game_id, std::move(visit.apk_path), std::move(visit.package)});
            break;
        case kTaskWaitingConsole:
            if (PathExists(visit.apk_path) && !LdConsolePath().empty() &&
                ChangeState(visit.game_id, kTaskWaitingConsole, kTaskInstalling))
                StartInstall(visit.game_id, visit.apk_path, visit.package);
            break;
        case kTaskInstalled:
            if (visit.tencent)
                store_now = true;
            break;
        default:
            break;
        }
    }
    for (const Download &complete : FollowDownloads(downloading))
        CompleteDownload(complete.game_id, complete.apk_path, complete.package);
    ReportAll();

    // While a Tencent game is installed, progress is stored in every pass.
    if (store_now) {
        SaveProgress();
        g_pass_counter = 0;
    }
    if (++g_pass_counter % kPassesPerSave == 0) {
        g_pass_counter = 0;
        SaveProgress();
    }
}

// The APK file of a downloading task is complete: install it, or wait for the console.
void CAndroidTaskMgr::CompleteDownload(int game_id, std::wstring apk_path, std::wstring package)
{
    const bool console = !LdConsolePath().empty();
    {
        SectionLock lock(lock_);
        int index = FindIndex(game_id);
        if (index < 0 || tasks_[index].state != kTaskDownloading)
            return;
        tasks_[index].state = console ? kTaskInstalling : kTaskWaitingConsole;
        tasks_[index].progress = 1.0f;
    }
    if (package.find(kPlaceholderPackage) != std::wstring::npos)
        InspectPlaceholderApk(game_id, apk_path, package);
    if (console)
        StartInstall(game_id, apk_path, package);
}

// Starts the LDPlayer install of a task in state 8. An install that cannot start (the file
// went, or the package is no valid name) fails at once instead of leaving the task installing.
void CAndroidTaskMgr::StartInstall(int game_id, const std::wstring &apk_path, const std::wstring &package)
{
    if (!LdStartInstallApk(apk_path, package))
        ChangeState(game_id, kTaskInstalling, kTaskInstallFailed);
}

// A placeholder package: the APK itself says what the game is. The file takes the real
// package's name, and the task and the catalogue take the package.
void CAndroidTaskMgr::InspectPlaceholderApk(int game_id, std::wstring &apk_path, std::wstring &package)
{
    AndroidGameRecord record;
    if (!ImportLocalApk(apk_path.c_str(), record))
        return;
    record.id = game_id;
    const size_t slash = apk_path.rfind(L'\\');
    const std::wstring new_name = record.package + L".apk";
    const bool renamed = slash != std::wstring::npos && IsSafeFileName(new_name);
    const std::wstring new_path = renamed ? apk_path.substr(0, slash + 1) + new_name : apk_path;
    if (renamed && PathExists(apk_path))
        MoveFileExW(apk_path.c_str(), new_path.c_str(), MOVEFILE_COPY_ALLOWED);
    ApplyGameInfo(game_id, record);
    if (renamed) {
        SectionLock lock(lock_);
        int index = FindIndex(game_id);
        if (index >= 0)
            tasks_[index].apk_path = new_path;
    }
    CAndroidGameInfo::Instance().StorePackage(record);
    apk_path = new_path;
    package = record.package;
}

// Follows the downloads in one question to the engine worker and returns those whose APK file
// is complete. The engine renames its partial file to the APK only when it finishes, so the
// disk is looked at only for downloads that the engine does not report running. A download
// that the engine gave up on, or that has no engine to run in, ends in state 10.
std::vector<CAndroidTaskMgr::Download> CAndroidTaskMgr::FollowDownloads(const std::vector<Download> &downloads)
{
    std::vector<Download> complete;
    if (downloads.empty())
        return complete;
    CDownWrapper &engine = CDownWrapper::Instance();
    const bool engine_failed = engine.HasFailed();
    XlTaskStatus unknown;
    unknown.status = 0;   // left so for downloads the worker does not know
    std::vector<XlTaskStatus> statuses(downloads.size(), unknown);
    std::vector<char> usable(downloads.size(), 0);
    if (!engine_failed && engine.IsReady()) {
        std::vector<DownloadKey> keys;
        keys.reserve(downloads.size());
        for (const Download &download : downloads)
            keys.push_back({DownloadKind::kGameApk, download.game_id});
        if (!engine.QueryStatuses(keys, statuses, usable))
            return complete;   // the worker is busy: nothing is known this time
    }

    std::vector<char> failed(downloads.size(), 0);
    for (size_t i = 0; i < downloads.size(); ++i) {
        const int status = statuses[i].status;
        if (status == kXlStatusRunning || status == kXlStatusStopped)
            continue;
        if (PathExists(downloads[i].apk_path))
            complete.push_back(downloads[i]);
        else
            failed[i] = engine_failed || status == kXlStatusError;
    }

    SectionLock lock(lock_);
    std::unordered_map<int, size_t> index_of;
    for (size_t i = tasks_.size(); i-- > 0;)
        index_of[tasks_[i].game_id] = i;   // the first task of each game id wins
    for (size_t i = 0; i < downloads.size(); ++i) {
        auto found = index_of.find(downloads[i].game_id);
        if (found == index_of.end())
            continue;
        s_AndroidGAMETASK &task = tasks_[found->second];
        if (task.state != kTaskDownloading)
            continue;
        if (failed[i])
            task.state = kTaskInstallFailed;
        else if (usable[i])
            task.progress = statuses[i].fraction;
    }
    return complete;
}

void CAndroidTaskMgr::ReportAll()
{
    std::vector<TaskReport> reports;
    {
        SectionLock lock(lock_);
        reports.reserve(tasks_.size());
        for (const s_AndroidGAMETASK &task : tasks_) {
            if (task.game_id != 0)
                reports.push_back({task.game_id, task.state, task.progress});
        }
    }
    if (report_sink_)
        report_sink_(reports);
}

void CAndroidTaskMgr::SaveProgress()
{
    std::vector<ProgressRecord> items;
    std::vector<std::pair<int, int>> games;
    {
        SectionLock lock(lock_);
        for (const s_AndroidGAMETASK &task : tasks_) {
            const int value = StoredProgress(task);
            if (!task.apk_path.empty())
                items.push_back({task.download_item_id, value, 0});
            else
                games.push_back({task.game_id, value});
        }
    }
    CDownloadXml::SetProgressMany(items);
    for (const auto &game : games) {
        auto written = ini_progress_written_.find(game.first);
        if (written != ini_progress_written_.end() && written->second == game.second)
            continue;
        DownloadProgressIni::WriteProgress(game.first, game.second);
        ini_progress_written_[game.first] = game.second;
    }
}

void CAndroidTaskMgr::SyncAtStart()
{
    const bool emulator_incomplete = TencentEmulator::Instance().NeedsInstall();
    LdPlayerFiles ld_files;
    std::vector<int> ids;
    UserGameList::Instance().GetIds(ids);
    for (int game_id : ids) {
        s_AndroidGAMETASK task;
        task.game_id = game_id;
        AndroidGameRecord record;
        if (CAndroidGameInfo::Instance().Lookup(game_id, record)) {
            task.package = record.package;
            task.name = record.name;
            task.platform = record.platform;
            task.link = record.apk_url;
        } else if (GameInfoList::Instance().HasId(game_id)) {
            continue;
        }

        if (task.platform == kLdPlayer) {
            // An item whose file lies outside the game folder leaves the task failed (10).
            const DownloadItem *item = ld_files.ItemOf(game_id);
            if ((item && ApplyDownloadItem(*item, game_id, task)) || task.state != kTaskInstallFailed)
                task.state = ld_files.IsInstalled(task.package) ? kTaskInstalled : kTaskPaused;
        } else {
            const int stored = DownloadProgressIni::ReadProgress(game_id);
            if (stored > 0)
                task.progress = stored / 100.0f;
            // A link that names no installer has none on disk.
            const std::wstring installer = TencentInstallerPath(task.link);
            if (PathExists(installer)) {
                task.state = kTaskInstalled;
            } else if (emulator_incomplete) {
                task.progress = 0.0f;
                task.state = kTaskPaused;
            } else if (task.progress < 1.0f) {
                task.state = kTaskPaused;
            }
        }
        tasks_.push_back(task);
    }
}

void CAndroidTaskMgr::Stop()
{
    if (timer_id_) {
        KillTimer(nullptr, timer_id_);
        timer_id_ = 0;
    }
    std::vector<int> engine_stops;
    std::vector<std::wstring> packages;
    {
        SectionLock lock(lock_);
        for (const s_AndroidGAMETASK &task : tasks_) {
            if (task.state != kTaskInfoPending)
                continue;
            if (task.platform == kLdPlayer && !task.link.empty())
                engine_stops.push_back(task.game_id);
            else
                packages.push_back(task.package);
        }
    }
    CDownWrapper &engine = CDownWrapper::Instance();
    for (int game_id : engine_stops) {
        if (engine.IsReady())
            engine.PostStop(DownloadKind::kGameApk, game_id, false);
    }
    for (const std::wstring &package : packages)
        TencentEmulator::Instance().SignalPackageWindow(package);
    if (LdComponentTimerId()) {
        if (engine.IsReady())
            engine.PostStop(DownloadKind::kEmulatorComponent, kLdComponentDownloadId, false);
        LdKillComponentTimer();
    }
    SaveProgress();
}
