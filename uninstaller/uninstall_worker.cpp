#include "uninstaller/uninstall_worker.h"

#include <memory>
#include <new>
#include <vector>

#include <json/json.h>

#include "foundation/json_helpers.h"
#include "foundation/report.h"
#include "foundation/setting.h"
#include "foundation/strings.h"
#include "ui/resource_pack.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/no_follow.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/script_folder_deletion.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_app.h"

namespace {

const WORD kManifestResourceId = 131;
const wchar_t kInstalledUninstaller[] = L"UnInstall.exe";
const int kFinalIndex = 9999;
const int kFinalTotal = 10000;

Setting<WorkerLimits> g_limits;
Setting<WorkerThreadStarter> g_thread_starter(nullptr);

// The manifest's entries: the text of each string entry, or nothing for another kind.
struct ManifestEntry {
    bool usable = false;
    std::string text;
};

std::vector<ManifestEntry> ReadManifest(const std::string &manifest)
{
    std::vector<ManifestEntry> entries;
    Json::Value root;
    if (manifest.empty() || !ParseJsonText(manifest.c_str(), root) || !root.isMember("file"))
        return entries;
    const Json::Value &files = root["file"];
    if (!files.isArray())
        return entries;
    entries.resize(files.size());
    for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
        if (!files[i].isString())
            continue;
        entries[i].text = files[i].asString();
        entries[i].usable = IsSafeManifestEntry(entries[i].text);
        if (!entries[i].usable)
            OutputDebugStringW((L"manifest entry left alone: " + Utf8ToWide(entries[i].text)).c_str());
    }
    return entries;
}

void ReportThreadProc(const UninstallJob &job)
{
    SendUninstallReportWithIds(job.union_id, job.union_id2);
}

// The report runs beside the deletion: a slow or silent service must not hold the files.
OwnedHandle StartReport(const UninstallJob &job)
{
    std::unique_ptr<UninstallJob> copy(new (std::nothrow) UninstallJob(job));
    return StartOwningThread<ReportThreadProc>(std::move(copy));
}

// What the first walk left of a file entry.
enum class FileState : char { kPending, kGone, kQueuedAtRestart };

// The install folder, opened where it really lies for the whole walk: an installation moved
// elsewhere and left behind a folder link is uninstalled there. Each entry is opened inside it by
// its relative path, and an entry reached through a link within the installation (a folder of
// the install folder replaced by a junction, say) is not where it is listed: it is left alone.
class InstallFolder {
public:
    explicit InstallFolder(const std::wstring &path)
        : folder_(OpenFolderFollowingLinks(NormalisePath(path)))
    {
        if (folder_.kind == EntryKind::kFolder)
            verdict_ = CheckInstallLocation(path, folder_);
    }

    // Whether its files may go: not when it really lies in a refused place, or is not the
    // folder found there at start-up.
    TreeDeletion Verdict() const { return verdict_; }

    HeldEntry Open(const std::string &entry)
    {
        if (folder_.kind != EntryKind::kFolder)
            return Absent(folder_);
        std::wstring name = Utf8ToWide(entry);
        for (wchar_t &ch : name) {
            if (ch == L'/')
                ch = L'\\';
        }
        const size_t slash = name.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return OpenEntry(folder_, name, EntryAccess::kDelete);
        const HeldEntry &parent = Parent(name.substr(0, slash));
        if (parent.kind == EntryKind::kFolder)
            return OpenEntry(parent, name.substr(slash + 1), EntryAccess::kDelete);
        if (parent.kind == EntryKind::kMissing)
            return Absent(parent);
        // Below a link: opened through it only to tell a folder from a file; it is elsewhere.
        return OpenEntry(folder_, name, EntryAccess::kDelete);
    }

private:
    // What lies below a folder that is missing, or that cannot be opened or is not where it is
    // listed.
    static HeldEntry Absent(const HeldEntry &folder)
    {
        HeldEntry none;
        none.kind = folder.kind == EntryKind::kMissing ? EntryKind::kMissing : EntryKind::kElsewhere;
        return none;
    }

    // The folder of an entry, by its relative path. The last one is kept for the entries that
    // follow it in the same folder, so that each folder is placed once, not each file.
    const HeldEntry &Parent(const std::wstring &relative)
    {
        if (relative != parent_name_) {
            parent_ = OpenEntry(folder_, relative, EntryAccess::kPass);
            parent_name_ = relative;
        }
        return parent_;
    }

    HeldEntry folder_;
    TreeDeletion verdict_ = TreeDeletion::kAllowed;
    std::wstring parent_name_;
    HeldEntry parent_;
};

// A folder, a link to one, or a folder that a link on the way leads to: not a file entry.
bool IsFolderEntry(const HeldEntry &entry)
{
    return entry.kind != EntryKind::kMissing && entry.kind != EntryKind::kUnopened &&
           (entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileState DeleteListedFile(const HeldEntry &file, FileState state)
{
    switch (file.kind) {
    case EntryKind::kMissing:
        return FileState::kGone;
    case EntryKind::kLink:   // a link to a file goes as a link
        return DeleteThroughHandle(file) ? FileState::kGone : state;
    case EntryKind::kFile:
        break;
    case EntryKind::kFolder:
    case EntryKind::kElsewhere:
    case EntryKind::kUnopened:
        return state;
    }
    // One queued for deletion at restart is only tried once more.
    if (state == FileState::kQueuedAtRestart)
        return DeleteThroughHandle(file) ? FileState::kGone : state;
    switch (DeleteOpenFileOrDefer(file)) {
    case DeferOutcome::kGone:
    case DeferOutcome::kMovedAside:
        return FileState::kGone;
    case DeferOutcome::kQueuedInPlace:
        return FileState::kQueuedAtRestart;
    case DeferOutcome::kStays:
        break;
    }
    return FileState::kPending;
}

void WalkManifest(const UninstallJob &job, InstallFolder &install)
{
    std::vector<ManifestEntry> entries = ReadManifest(job.manifest);
    const int total = static_cast<int>(entries.size());
    std::vector<std::wstring> paths(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].usable)
            paths[i] = MakeInstallPath(job.install_folder, entries[i].text);
    }
    std::vector<FileState> states(entries.size(), FileState::kPending);
    for (int walk = 0; walk < 2; ++walk) {
        for (int i = 0; i < total; ++i) {
            if (!entries[i].usable)
                continue;
            FileState &state = states[i];
            // A file that went in the first walk is reported again without another look at
            // the disk.
            if (state != FileState::kGone) {
                HeldEntry entry = install.Open(entries[i].text);
                if (IsFolderEntry(entry)) {
                    // When empty; a link goes as a link, and what a link leads to stays.
                    if (walk == 1 && (entry.kind == EntryKind::kFolder || entry.kind == EntryKind::kLink))
                        DeleteThroughHandle(entry);
                    continue;
                }
                state = DeleteListedFile(entry, state);
            }
            RelayProgress(paths[i], i, total);
        }
    }
}

} // namespace

bool IsSafeManifestEntry(const std::string &entry)
{
    if (entry.empty() || entry.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = entry.find_first_of("\\/", start);
        std::string part = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::wstring MakeInstallPath(const std::wstring &install_folder, const std::string &entry)
{
    std::wstring path = install_folder;
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return path + Utf8ToWide(entry);
}

bool DeleteFileWithProgress(const std::wstring &path, int index, int total)
{
    bool gone = true;
    if (!path.empty()) {
        DeleteFileW(path.c_str());
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            gone = DeleteFileOrDefer(path) == DeferOutcome::kGone;
    }
    RelayProgress(path, index, total);
    return gone;
}

void CallOnUnInstallProgress(const std::wstring &path, int index, int total)
{
    LuaEngine::OnUnInstallProgress(path, index, total);
}

void CallOnUnInstallRet(bool ran)
{
    // A worker that walked the manifest has let go of every folder by now.
    RetryFoldersLeftBehind();
    LuaEngine::OnUnInstallRet(ran);
}

void RunUninstallJob(const UninstallJob &job)
{
    OwnedHandle report;
    ULONGLONG report_started = 0;
    {
        InstallFolder install(job.install_folder);
        if (install.Verdict() != TreeDeletion::kAllowed) {
            // Nothing is deleted, and the script hears that the uninstall did not run.
            const std::string reason = TreeDeletionText(install.Verdict());
            OutputDebugStringW((L"install folder left in place (" + Utf8ToWide(reason) + L"): " +
                                job.install_folder).c_str());
            RelayCompletion(false);
            return;
        }
        if (job.send_report)
            report = StartReport(job);
        report_started = GetTickCount64();
        WalkManifest(job, install);
        HeldEntry uninstaller = install.Open(WideToUtf8(kInstalledUninstaller));
        if (uninstaller.kind == EntryKind::kFile || uninstaller.kind == EntryKind::kLink)
            DeleteThroughHandle(uninstaller);
    }
    DeleteFileWithProgress(std::wstring(), kFinalIndex, kFinalTotal);
    if (report.valid()) {
        const DWORD limit = GetWorkerLimits().report_wait_ms;
        const ULONGLONG spent = GetTickCount64() - report_started;
        WaitForSingleObject(report.get(), spent >= limit ? 0 : static_cast<DWORD>(limit - spent));
    }
    RelayCompletion(true);
}

void UninstallThreadProc(const UninstallJob &job)
{
    RunUninstallJob(job);
}

UninstallJob MakeUninstallJob()
{
    UninstallJob job;
    job.install_folder = TheUninstallApp().installDir;
    const BYTE *data = nullptr;
    DWORD size = 0;
    if (FindModuleResource(nullptr, L"PAK", kManifestResourceId, &data, &size))
        job.manifest.assign(reinterpret_cast<const char *>(data), size);
    job.union_id = ReadUnionId(job.install_folder);
    job.union_id2 = ReadUnionId2(job.install_folder);
    return job;
}

bool StartUninstallJob(const UninstallJob &job)
{
    WatchRelay();
    std::unique_ptr<UninstallJob> copy;
    try {
        copy.reset(new (std::nothrow) UninstallJob(job));
    } catch (...) {
    }
    if (!StartDetachedThread<UninstallThreadProc>(std::move(copy), GetWorkerThreadStarter())) {
        // The script hears of it, so that its window does not wait for an end that never comes.
        OutputDebugStringW(L"the uninstall worker could not start");
        RelayCompletion(false);
        return false;
    }
    return true;
}

WorkerLimits GetWorkerLimits()
{
    return g_limits.Get();
}

void SetWorkerLimits(const WorkerLimits &limits)
{
    g_limits.Set(limits);
}

WorkerThreadStarter GetWorkerThreadStarter()
{
    const WorkerThreadStarter starter = g_thread_starter.Get();
    return starter ? starter : CreatePlainThread;
}

void SetWorkerThreadStarter(WorkerThreadStarter starter)
{
    g_thread_starter.Set(starter);
}
