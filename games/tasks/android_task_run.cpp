// Starting and running a game task: fetch its details, launch it, download its APK, hand it
// to the Tencent emulator controller or open the file it already has.
#include <windows.h>
#include <objbase.h>

#include "games/tasks/android_task.h"

#include <memory>
#include <new>
#include <set>

#include "foundation/detached_thread.h"
#include "foundation/global_config.h"
#include "foundation/path_exists.h"
#include "foundation/section_lock.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_link.h"
#include "games/downloads/download_records.h"
#include "games/downloads/downloaded_file.h"
#include "games/downloads/icon_downloader.h"
#include "games/emulators/installer_check.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/tencent_emulator.h"
#include "games/reason_log.h"

namespace {

const wchar_t kLdPlayer[] = L"leidian";

s_AndroidGAMETASK TaskFromRecord(const AndroidGameRecord &record, int state)
{
    s_AndroidGAMETASK task;
    task.game_id = record.id;
    task.name = record.name;
    task.package = record.package;
    task.platform = record.platform;
    task.link = record.apk_url;
    task.state = state;
    return task;
}

void LaunchThread(const std::wstring &package)
{
    LdLaunchApp(package);
}

void StartLaunch(const std::wstring &package)
{
    std::unique_ptr<std::wstring> copy(new (std::nothrow) std::wstring(package));
    StartDetachedThread<LaunchThread>(std::move(copy));
}

// Games whose details are being fetched again from the maker's service.
struct RefetchSet {
    CriticalSection lock;
    std::set<int> ids;
};

RefetchSet &Refetches()
{
    static RefetchSet *set = new RefetchSet();
    return *set;
}

class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    HRESULT result_;
};

// A task that has only its game id, although the catalogue knows the game without a package:
// the cached record can never start it, so its details come from the service again. Without
// a package there either, the game has no usable information (11).
DWORD WINAPI RefetchGameInfoThread(LPVOID param)
{
    const int game_id = static_cast<int>(reinterpret_cast<INT_PTR>(param));
    Sleep(1000);
    {
        ComApartment apartment;
        AndroidGameRecord record;
        if (CAndroidGameInfo::Instance().FetchDetail(game_id, record) && !record.package.empty()) {
            CAndroidTaskMgr::Instance().SetState(game_id, kTaskReady);
            CIconDownloader::Instance().Enqueue(record.id, record.image);
        } else {
            CAndroidTaskMgr::Instance().SetState(game_id, kTaskNoInfo);
        }
    }
    SectionLock lock(Refetches().lock);
    Refetches().ids.erase(game_id);
    return 0;
}

void StartRefetch(int game_id)
{
    {
        SectionLock lock(Refetches().lock);
        if (!Refetches().ids.insert(game_id).second)
            return;
    }
    if (!StartDetachedThread(RefetchGameInfoThread,
                             reinterpret_cast<LPVOID>(static_cast<INT_PTR>(game_id)))) {
        SectionLock lock(Refetches().lock);
        Refetches().ids.erase(game_id);
    }
}

// The game's "Download.xml" item for this link and target, added when it has none yet.
int ReuseOrAddItem(const std::wstring &link, const std::wstring &target, int game_id)
{
    DownloadItem item;
    if (CDownloadXml::GetItem(game_id, item, true) && item.url == link && item.file_path == target)
        return item.id;
    return CDownloadXml::AddItem(link, target, game_id, true);
}

} // namespace

int CAndroidTaskMgr::StartTask(int game_id)
{
    AndroidGameRecord record;
    if (CAndroidGameInfo::Instance().Lookup(game_id, record) && !record.package.empty()) {
        CIconDownloader::Instance().Enqueue(record.id, record.image);
        return RunTask(record);
    }
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = kTaskInfoPending;
    AddOrUpdateTask(task);
    if (game_id > 0)
        StartRefetch(game_id);
    return 0;
}

int CAndroidTaskMgr::RunTask(const AndroidGameRecord &record)
{
    if (record.platform == kLdPlayer && !record.apk_url.empty()) {
        if (LdConsolePath().empty()) {
            LdDownloadComponent();
        } else if (LdIsAppInstalled(record.package)) {
            StartLaunch(record.package);
            SectionLock lock(lock_);
            int index = FindIndex(record.id);
            if (index < 0 || tasks_[index].state != kTaskInstalled)
                AddOrUpdateTask(TaskFromRecord(record, kTaskInstalled));
            return 1;
        }
        return RunLdTask(record);
    }

    // The game's installer, in the installers' folder under the name its link gives. A link
    // that names anything else fetches and opens nothing.
    std::wstring reason;
    const std::wstring path = TencentInstallerPath(record.apk_url, &reason);
    if (path.empty()) {
        LogReason(FormatWide(L"game %d: no installer fetched or opened: %s", record.id, reason.c_str()));
        AddOrUpdateTask(TaskFromRecord(record, kTaskInstallFailed));
        return 0;
    }
    const std::wstring name = TencentInstallerName(record.apk_url);
    TencentEmulator &emulator = TencentEmulator::Instance();
    if (!PathExists(path) || emulator.InstallerPending(name)) {
        AddOrUpdateTask(TaskFromRecord(record, kTaskPrepared));
        const TencentEmulator::InstallerRun run =
            emulator.InstallRootfs(static_cast<unsigned>(record.id), record.apk_url.c_str(), name.c_str());
        if (run == TencentEmulator::InstallerRun::kRefused)
            ChangeState(record.id, kTaskPrepared, kTaskInstallFailed);
        return 1;
    }
    SaveProgress();
    return OpenInstaller(record, path);
}

// The game's installer, found in the installers' folder, opened under the same rule as one
// that a download has just brought; OpenDownloadedFile adds its own checks inside that hold.
int CAndroidTaskMgr::OpenInstaller(const AndroidGameRecord &record, const std::wstring &path)
{
    const CheckedInstallerRun run =
        RunCheckedInstaller(path, [&path] { return OpenDownloadedFile(path); });
    if (run == CheckedInstallerRun::kRefused) {
        // It is gone: the game's next start fetches it again.
        AddOrUpdateTask(TaskFromRecord(record, kTaskInstallFailed));
        return 0;
    }
    // A listed task leaves state 2 here, or every pass would hand the installer on again.
    const bool opened = run == CheckedInstallerRun::kStarted;
    if (!opened)
        LogReason(FormatWide(L"game %d: the installer was not opened: %s", record.id, path.c_str()));
    ChangeState(record.id, kTaskReady, opened ? kTaskInstalled : kTaskInstallFailed);
    return 1;
}

// An LDPlayer game that LDPlayer does not have yet.
int CAndroidTaskMgr::RunLdTask(const AndroidGameRecord &record)
{
    s_AndroidGAMETASK task = TaskFromRecord(record, kTaskPrepared);
    if (record.apk_path.empty()) {
        if (StartLdDownload(record.apk_url))
            return 1;
        const std::wstring target = BuildApkPath(task);
        if (target.empty()) {
            task.state = kTaskInstallFailed;
            AddOrUpdateTask(task);
            return 0;
        }
        // Starting the game again while it waits for the console keeps its one item.
        const int item_id = ReuseOrAddItem(record.apk_url, target, record.id);
        if (item_id == 0)
            return 0;
        task.download_item_id = item_id;
        task.apk_path = target;
        AddOrUpdateTask(task);
        return ApplyAndStart(task) ? 1 : 0;
    }

    // A local APK file: the next timer pass finds it complete and installs it through
    // LDPlayer. It is an APK, not an emulator installer: nothing of it is run.
    task.state = kTaskDownloading;
    const std::wstring name = FileNameFromUrl(record.apk_url);
    const std::wstring data_path = name.empty() ? std::wstring() : GetDataDir() + name;
    task.apk_path = PathExists(data_path) ? data_path : record.apk_path;
    AddOrUpdateTask(task);
    return 1;
}

bool CAndroidTaskMgr::StartLdDownload(const std::wstring &link)
{
    if (LdConsolePath().empty())
        return false;
    int game_id = 0;
    std::wstring apk_path;
    {
        SectionLock lock(lock_);
        size_t i = 0;
        while (i < tasks_.size() && tasks_[i].link != link)
            ++i;
        if (i == tasks_.size())
            return false;
        tasks_[i].state = kTaskDownloading;
        game_id = tasks_[i].game_id;
        apk_path = tasks_[i].apk_path;
    }
    // The path may come back from "Download.xml": nothing outside the game folder is looked
    // at or written.
    if (!IsGameFolderTarget(apk_path)) {
        LogReason(FormatWide(L"game %d: download not started, its file lies outside the game folder: %s", game_id,
                             apk_path.c_str()));
        ChangeState(game_id, kTaskDownloading, kTaskInstallFailed);
        return true;
    }
    if (PathExists(apk_path))
        return true;
    std::wstring url, name;
    DecodeDownloadLink(link.c_str(), url, name);
    CDownWrapper &engine = CDownWrapper::Instance();
    if (!CDownWrapper::FitsRequest(url, apk_path) || engine.HasFailed()) {
        ChangeState(game_id, kTaskDownloading, kTaskInstallFailed);
        return true;
    }
    engine.PostCreate(DownloadKind::kGameApk, game_id, url, apk_path);
    return true;
}

bool CAndroidTaskMgr::ApplyAndStart(const s_AndroidGAMETASK &task)
{
    {
        SectionLock lock(lock_);
        int index = FindIndex(task.game_id);
        if (index >= 0)
            tasks_[index] = task;
    }
    if (task.platform == kLdPlayer && !task.link.empty())
        return StartLdDownload(task.link);
    return false;
}

std::wstring CAndroidTaskMgr::BuildApkPath(const s_AndroidGAMETASK &task)
{
    // The package becomes a file name in the game folder: it must be one, unchanged.
    const std::wstring name = task.package + L".apk";
    if (task.package.empty() || !IsSafeFileName(name))
        return std::wstring();
    const std::wstring game_dir = GetGameDir();
    return game_dir.empty() ? std::wstring() : game_dir + name;
}

DWORD WINAPI FetchGameInfoThread(LPVOID param)
{
    const int game_id = static_cast<int>(reinterpret_cast<INT_PTR>(param));
    if (game_id <= 0)
        return 0;
    Sleep(1000);
    ComApartment apartment;
    AndroidGameRecord record;
    if (CAndroidGameInfo::Instance().LookupOrFetch(game_id, record)) {
        CAndroidTaskMgr::Instance().SetState(game_id, kTaskReady);
        CIconDownloader::Instance().Enqueue(record.id, record.image);
    } else {
        CAndroidTaskMgr::Instance().SetState(game_id, kTaskNoInfo);
    }
    return 0;
}
