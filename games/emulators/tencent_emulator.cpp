/*
 * Drives an Android emulator from its registry keys. It decides whether its three parts need
 * installing, uninstalls packages through its app-market program, and fetches and runs the rootfs
 * installer. InstallRootfs checks the installer link, then either runs an installer already in the
 * data folder's "installers" folder or passes the download to DownloadInstaller. That queues it
 * with the download engine and keeps one pending entry per file listing every game waiting on it.
 * A one-second timer calls WatchInstallers, which asks EndedInstallers which files arrived or
 * failed, drops those entries, kills the timer when none remain, runs each arrived installer once
 * and reports the outcome to every waiting game through installer_done_.
 */
#include <windows.h>
#include <shellapi.h>

#include "games/emulators/tencent_emulator.h"

#include <algorithm>
#include <cwchar>

#include "foundation/captured_run.h"
#include "foundation/global_config.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/process.h"
#include "foundation/strings.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_link.h"
#include "games/emulators/installer_check.h"
#include "games/emulators/package_name.h"
#include "games/reason_log.h"

namespace {

const wchar_t kUiKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\UI";
const wchar_t kAppMarketKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\AppMarket";
const wchar_t kRootfsKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\Aow_Rootfs_0";
// Command lines are cut to 1000 characters before being compared with the last one and started.
const size_t kCommandLineChars = 1000;
// A command line equal to the last one started within this many milliseconds is not started again,
// yet RunCommand still reports success.
const DWORD kRepeatMs = 2000;
const wchar_t kInstallerFolder[] = L"installers\\";
const wchar_t kInstallerExtension[] = L".exe";
const size_t kLinkCharsLogged = 300;

// The emulator's keys are those of its 32-bit programs, in both builds of the library.
const REGSAM kReadAccess = KEY_READ | KEY_WOW64_32KEY;

std::wstring g_last_command;   // UI thread
// Both this and g_last_command change only after CreateProcessW succeeds, so a failed start never
// suppresses a retry.
DWORD g_last_command_tick;

// The program exists where the key's install path says.
bool InstalledProgram(const wchar_t *key, const wchar_t *program)
{
    const std::wstring folder = ReadHklmString(key, L"InstallPath");
    return !folder.empty() && PathExists(folder + L"\\" + program);
}

bool RootfsInstalled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootfsKey, 0, kReadAccess, &key) != ERROR_SUCCESS)
        return false;
    // Starts at -1 and falls back to it when the value is missing or unreadable, so only a stored
    // 1 counts as installed.
    DWORD done = static_cast<DWORD>(-1);
    DWORD size = sizeof done;
    if (RegQueryValueExW(key, L"InstallDone", nullptr, nullptr, reinterpret_cast<BYTE *>(&done),
                         &size) != ERROR_SUCCESS)
        done = static_cast<DWORD>(-1);
    RegCloseKey(key);
    return done == 1;
}

// Starts a downloaded installer through the shell, hidden; the call returns once it started.
bool StartInstaller(const std::wstring &path, const std::wstring &parameters)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // FLAG_NO_UI keeps the shell from showing its own error dialogs; a failure shows only as
    // false.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    return ShellExecuteExW(&info) != FALSE;
}

bool SameFileName(const std::wstring &a, const std::wstring &b)
{
    // An ordinal comparison with case ignored and no locale rules, so "Setup.EXE" and "setup.exe"
    // count as the same name.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool EndsWithExe(const std::wstring &name)
{
    const size_t length = wcslen(kInstallerExtension);
    // Requires at least one character before the extension, so ".exe" alone is refused.
    return name.size() > length && SameFileName(name.substr(name.size() - length), kInstallerExtension);
}

// A link as it may appear in a log line: outside input, so cut short.
std::wstring LoggedLink(const std::wstring &link)
{
    // Example: a 500-character link is logged as its first 300 characters followed by "...".
    return link.size() > kLinkCharsLogged ? link.substr(0, kLinkCharsLogged) + L"..." : link;
}

// Why an installer download has ended without its file; empty while it may still bring it.
std::wstring DownloadFailure(const XlTaskStatus &status)
{
    // Only an error or a finished status counts as an end. Every other status, the 0 of a download
    // the worker does not know included, means the file may still come.
    switch (status.status) {
    case kXlStatusError:
        return status.error_code == -1 ? std::wstring(L"the download engine refused the download")
                                       : FormatWide(L"the download engine gave up (error %d)", status.error_code);
    case kXlStatusFinished:   // the engine puts the file in place before it says so
        return L"the download ended without the file";
    default:
        return std::wstring();
    }
}

std::wstring GameList(const std::vector<unsigned> &games)
{
    std::wstring list;
    for (unsigned game : games)
        list += (list.empty() ? L"" : L", ") + std::to_wstring(game);
    return list;
}

} // namespace

std::wstring ReadHklmString(const std::wstring &key_name, const std::wstring &value_name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, kReadAccess, &key) != ERROR_SUCCESS)
        return std::wstring();
    // One slot more than the size given to the query, and wcsnlen stops at 1024, so a string
    // stored without a terminator still ends inside the buffer. A value longer than 1024
    // characters makes the query fail, and the result is empty.
    wchar_t value[1024 + 1] = {};
    DWORD size = 1024 * sizeof(wchar_t);
    const LONG read = RegQueryValueExW(key, value_name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return std::wstring();
    return std::wstring(value, wcsnlen(value, 1024));
}

std::wstring AppMarketExePath()
{
    const std::wstring folder = ReadHklmString(kAppMarketKey, L"InstallPath");
    if (folder.empty())
        return std::wstring();
    const std::wstring path = folder + L"\\AppMarket.exe";
    return PathExists(path) ? path : std::wstring();
}

std::wstring TencentInstallerDir()
{
    const std::wstring data_dir = GetDataDir();
    return data_dir.empty() ? std::wstring() : data_dir + kInstallerFolder;
}

std::wstring TencentInstallerName(const std::wstring &link, std::wstring *reason)
{
    std::wstring why;
    const size_t slash = link.rfind(L'/');
    const std::wstring segment = slash == std::wstring::npos ? std::wstring() : link.substr(slash + 1);
    const std::wstring name = FileNameFromUrl(link);
    if (segment.empty() || name.empty())
        why = L"the link names no file";
    else if (name != segment)
        why = L"the link's file name is no plain file name";
    else if (name.find(L"..") != std::wstring::npos || name[0] == L'.' || name[0] == L' ')
        why = L"the link's file name holds \"..\" or starts with a dot or blank";
    else if (name.size() > kMaxInstallerNameChars)
        why = L"the link's file name is longer than " + std::to_wstring(kMaxInstallerNameChars) + L" characters";
    else if (!EndsWithExe(name))
        why = L"the link's file name does not end in \".exe\"";
    // reason is written on success too, as empty, so callers such as InstallRootfs test it instead
    // of the returned name.
    if (reason)
        *reason = why;
    return why.empty() ? name : std::wstring();
}

std::wstring TencentInstallerPath(const std::wstring &link, std::wstring *reason)
{
    const std::wstring folder = TencentInstallerDir();
    if (folder.empty()) {
        if (reason)
            *reason = L"the data folder is unknown";
        return std::wstring();
    }
    const std::wstring name = TencentInstallerName(link, reason);
    return name.empty() ? std::wstring() : folder + name;
}

bool RunCommand(const wchar_t *program, const wchar_t *arguments)
{
    if (!program || !*program)
        return false;
    // The program is quoted so that a path with blanks stays one argument. The arguments follow
    // after a single blank.
    std::wstring command_line = QuotePath(program);
    if (arguments && *arguments)
        command_line += std::wstring(L" ") + arguments;
    if (command_line.size() > kCommandLineChars)
        command_line.resize(kCommandLineChars);
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps the window right across the tick counter's wrap: a last tick of
    // 0xFFFFFF00 and a now of 0x100 give 512 ms.
    if (command_line == g_last_command && now - g_last_command_tick < kRepeatMs)
        return true;

    // The program starts in its own folder; when none can be taken from the path, it inherits the
    // current one.
    const std::wstring folder = FolderOfPath(program);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command-line argument, so it gets a copy in a writable
    // string.
    std::wstring buffer = command_line;
    if (!CreateProcessW(program, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return false;
    OwnedHandle thread(process.hThread);
    OwnedHandle started(process.hProcess);
    g_last_command = command_line;
    g_last_command_tick = now;
    return true;
}

TencentEmulator &TencentEmulator::Instance()
{
    // Created on first use and never deleted, so the static timer callback can reach it at any
    // time.
    static TencentEmulator *instance = new TencentEmulator;
    return *instance;
}

static void CopyField(wchar_t (&field)[200], const wchar_t *value)
{
    // Copies at most 199 characters and always terminates; a null value stores an empty string.
    wcsncpy(field, value ? value : L"", 199);
    field[199] = L'\0';
}

void TencentEmulator::SetSupplyId(const wchar_t *id)
{
    CopyField(supply_id_, id);
}

void TencentEmulator::SetFromId(const wchar_t *id)
{
    CopyField(from_id_, id);
}

bool TencentEmulator::NeedsInstall()
{
    // Any single missing part means an install is needed: the emulator program or its version, the
    // app-market program or its version, or a rootfs not marked done or without a version.
    return !InstalledProgram(kUiKey, L"AndroidEmulator.exe") || ReadHklmString(kUiKey, L"Version").empty() ||
           !InstalledProgram(kAppMarketKey, L"AppMarket.exe") ||
           ReadHklmString(kAppMarketKey, L"Version").empty() || !RootfsInstalled() ||
           ReadHklmString(kRootfsKey, L"Version").empty();
}

bool TencentEmulator::SignalPackageWindow(const std::wstring &)
{
    return false;
}

bool TencentEmulator::Uninstall(const std::wstring &package)
{
    const std::wstring app_market = AppMarketExePath();
    // The package goes into the command line unquoted, so only a valid name, with no blanks and
    // not starting with a mark, is let through.
    if (app_market.empty() || !IsValidPackageName(package))
        return false;
    const std::wstring arguments = FormatWide(L"-uninstall %s -msgwnd %d -launchservice", package.c_str(), 0);
    return RunCommand(app_market.c_str(), arguments.c_str());
}

CDownWrapper &TencentEmulator::Engine()
{
    return engine_ ? *engine_ : CDownWrapper::Instance();
}

size_t TencentEmulator::FindPending(const std::wstring &name) const
{
    // Names are compared without case, as file names are, and the first match wins.
    for (size_t i = 0; i < installers_.size(); ++i) {
        if (SameFileName(installers_[i].name, name))
            return i;
    }
    return kNotPending;
}

bool TencentEmulator::InstallerPending(const std::wstring &installer_name) const
{
    return FindPending(installer_name) != kNotPending;
}

TencentEmulator::InstallerRun TencentEmulator::InstallRootfs(unsigned download_id, const wchar_t *link,
                                                             const wchar_t *installer_name)
{
    const std::wstring url = link ? link : L"";
    const std::wstring name = installer_name ? installer_name : L"";
    std::wstring reason;
    const std::wstring installer = TencentInstallerPath(url, &reason);
    // The given name must be the one the link itself yields, so that the name used to find a
    // pending download and the file fetched agree.
    if (reason.empty() && TencentInstallerName(url) != name)
        reason = L"the installer name does not match the link";
    if (!reason.empty()) {
        LogReason(FormatWide(L"game %u: installer link refused, nothing fetched: %s: %s", download_id,
                             reason.c_str(), LoggedLink(url).c_str()));
        return InstallerRun::kRefused;
    }
    // A file that is being fetched is run by the watch timer, once for every game waiting.
    if (!PathExists(installer) || InstallerPending(name))
        return DownloadInstaller(download_id, link, installer.c_str()) ? InstallerRun::kDownloading
                                                                       : InstallerRun::kRefused;
    // Reached only when the file exists and no download of it is pending. Otherwise
    // DownloadInstaller starts the fetch or merely adds this game to the pending entry.
    return StartInstallerFile(installer);
}

TencentEmulator::InstallerRun TencentEmulator::StartInstallerFile(const std::wstring &installer)
{
    // from_id_ and supply_id_ are at most 199 characters each, as CopyField keeps them, and go
    // into the arguments unquoted.
    const std::wstring parameters = FormatWide(L" -from %s -install_aow_rootfs -supplyid %s -msgwnd %d -launchservice",
                                               from_id_, supply_id_, 0);
    // Any result of RunCheckedInstaller other than kStarted or kNotStarted becomes kRefused.
    switch (RunCheckedInstaller(installer, [&] { return StartInstaller(installer, parameters); })) {
    case CheckedInstallerRun::kStarted:
        return InstallerRun::kStarted;
    case CheckedInstallerRun::kNotStarted:
        return InstallerRun::kNotStarted;
    default:
        return InstallerRun::kRefused;
    }
}

bool TencentEmulator::DownloadInstaller(unsigned download_id, const wchar_t *link, const wchar_t *target)
{
    if (!link || !target)
        return false;
    const std::wstring url = link;
    const std::wstring path = target;
    const std::wstring folder = TencentInstallerDir();
    // One file directly in the installers' folder, as TencentInstallerPath gives it.
    const bool direct = !folder.empty() && path.size() > folder.size() &&
                        SameFileName(path.substr(0, folder.size()), folder) &&
                        path.find(L'\\', folder.size()) == std::wstring::npos;
    // Example: with a folder of "D:\data\installers\", the path "D:\data\installers\setup.exe"
    // passes, while "D:\data\installers\sub\setup.exe" has a backslash after the prefix and is
    // refused.
    if (!direct || !IsPathInsideFolder(path, folder)) {
        LogReason(FormatWide(L"game %u: installer target outside the installers' folder, nothing fetched: %s",
                             download_id, path.c_str()));
        return false;
    }
    const std::wstring name = path.substr(folder.size());
    const size_t pending = FindPending(name);
    // A second game asking for a file already pending is added to its list once, and no second
    // download is posted.
    if (pending != kNotPending) {
        std::vector<unsigned> &games = installers_[pending].games;
        if (std::find(games.begin(), games.end(), download_id) == games.end())
            games.push_back(download_id);
        return true;
    }
    // A file that is there already needs no download; the next tick runs it.
    if (!PathExists(path)) {
        CDownWrapper &engine = Engine();
        if (engine.HasFailed()) {
            LogReason(FormatWide(L"game %u: installer not fetched, the download engine cannot run: %s", download_id,
                                 name.c_str()));
            return false;
        }
        if (!CDownWrapper::FitsRequest(url, path)) {
            LogReason(FormatWide(L"game %u: installer not fetched, the engine takes no such request: %s",
                                 download_id, LoggedLink(url).c_str()));
            return false;
        }
        // The folder is made only just before the first request that needs it.
        CreateDirectoryW(folder.c_str(), nullptr);
        engine.PostCreate(DownloadKind::kEmulatorInstaller, static_cast<int>(download_id), url, path);
    }
    // One timer serves every pending file. It is made with the first and killed by WatchInstallers
    // when none remain. Having no window, it calls InstallerTimer directly.
    if (!installer_timer_)
        installer_timer_ = SetTimer(nullptr, 0, 1000, InstallerTimer);
    if (!installer_timer_) {
        LogReason(FormatWide(L"game %u: installer not fetched, no timer to watch it: %s", download_id, name.c_str()));
        return false;
    }
    // The entry is added only once the timer exists; a request posted above is not taken back when
    // the timer cannot be made. engine_id stays the first game's id and keys the engine queries,
    // while later games only join the games list.
    installers_.push_back({download_id, url, name, {download_id}});
    return true;
}

void CALLBACK TencentEmulator::InstallerTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // A static callback with no object, so it reaches the single instance.
    Instance().WatchInstallers();
}

// The downloads that have ended since the last tick: with their file, or with a failure.
std::vector<TencentEmulator::EndedInstaller> TencentEmulator::EndedInstallers()
{
    const std::wstring folder = TencentInstallerDir();
    std::vector<EndedInstaller> ended;
    std::vector<size_t> downloading;
    for (size_t i = 0; i < installers_.size(); ++i) {
        // A file on disk counts as arrived, whatever the engine reports.
        if (PathExists(folder + installers_[i].name))
            ended.push_back({installers_[i], std::wstring()});
        else
            downloading.push_back(i);
    }
    CDownWrapper &engine = Engine();
    // When the engine cannot run, every download still without its file ends with that reason.
    if (engine.HasFailed()) {
        for (size_t i : downloading)
            ended.push_back({installers_[i], L"the download engine cannot run"});
        return ended;
    }
    // With nothing to ask, or an engine not ready, only arrivals seen on disk are reported; the
    // rest wait for a later tick.
    if (downloading.empty() || !engine.IsReady())
        return ended;
    std::vector<DownloadKey> keys;
    for (size_t i : downloading)
        keys.push_back({DownloadKind::kEmulatorInstaller, static_cast<int>(installers_[i].engine_id)});
    XlTaskStatus unknown;
    unknown.status = 0;   // left so for downloads the worker does not know
    // One status per key, each starting at 0. A key the query leaves untouched gives no failure,
    // so its entry simply waits.
    std::vector<XlTaskStatus> statuses(keys.size(), unknown);
    std::vector<char> usable;
    if (!engine.QueryStatuses(keys, statuses, usable))
        return ended;   // the worker is busy: nothing is known this time
    for (size_t k = 0; k < keys.size(); ++k) {
        const PendingInstaller &installer = installers_[downloading[k]];
        const std::wstring failure = DownloadFailure(statuses[k]);
        // Finished with the file present is an arrival. Finished without it, or an error, ends
        // with the failure text. Anything else keeps waiting.
        if (statuses[k].status == kXlStatusFinished && PathExists(folder + installer.name))
            ended.push_back({installer, std::wstring()});   // finished since it was looked for
        else if (!failure.empty())
            ended.push_back({installer, failure});
    }
    return ended;
}

void TencentEmulator::WatchInstallers()
{
    // Entries are removed before any installer runs or any game is told. A callback that calls
    // InstallRootfs again therefore finds the file no longer pending.
    const std::vector<EndedInstaller> ended = EndedInstallers();
    for (const EndedInstaller &outcome : ended) {
        const size_t pending = FindPending(outcome.installer.name);
        if (pending != kNotPending)
            installers_.erase(installers_.begin() + static_cast<std::ptrdiff_t>(pending));
    }
    // The timer stops as soon as nothing is pending; DownloadInstaller makes a new one for the
    // next file.
    if (installers_.empty() && installer_timer_) {
        KillTimer(nullptr, installer_timer_);
        installer_timer_ = 0;
    }

    CDownWrapper &engine = Engine();
    for (const EndedInstaller &outcome : ended) {
        const PendingInstaller &installer = outcome.installer;
        InstallerRun run;
        if (outcome.failure.empty()) {
            // Run once, whoever waits: nothing else would run it with its arguments.
            run = StartInstallerFile(TencentInstallerDir() + installer.name);
        } else {
            // Its partial files go, so that a later start fetches it afresh.
            if (engine.IsReady())
                engine.PostStop(DownloadKind::kEmulatorInstaller, static_cast<int>(installer.engine_id), true);
            LogReason(L"games " + GameList(installer.games) + L": installer download failed, " + outcome.failure +
                      L": " + installer.name);
            run = InstallerRun::kFailed;
        }
        // Every game in the list, the first included, gets the same outcome; a null
        // installer_done_ reports nothing.
        for (unsigned game : installer.games) {
            if (installer_done_)
                installer_done_(game, run);
        }
    }
}
