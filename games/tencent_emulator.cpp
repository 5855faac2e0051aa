/*
 * Tracks whether the emulator's pieces are installed through their registry keys under
 * HKEY_LOCAL_MACHINE (32-bit view), removes games through the app market, and runs game installers
 * from the data folder. InstallRootfs starts an installer that is already present once its
 * signature passes; otherwise it hands the download to DownloadInstaller. DownloadInstaller
 * records each pending download and starts a one-second thread timer. The timer callback picks up
 * installers whose files have appeared, passes each back through InstallRootfs and reports the
 * outcome to the observer. RunCommand keeps a record of its last start so that an identical
 * command line is not started twice within two seconds.
 */
#include <windows.h>
#include <shellapi.h>

#include "games/tencent_emulator.h"

#include <cwchar>

#include "foundation/captured_run.h"
#include "foundation/file_handle.h"
#include "foundation/global_config.h"
#include "foundation/process.h"
#include "foundation/signature.h"
#include "foundation/strings.h"
#include "games/down_wrapper.h"
#include "games/download_link.h"
#include "games/package_name.h"

namespace {

const wchar_t kUiKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\UI";
const wchar_t kAppMarketKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\AppMarket";
// RootfsInstalled counts this key as installed only when its InstallDone value reads 1.
const wchar_t kRootfsKey[] = L"SOFTWARE\\Tencent\\MobileGamePC\\Aow_Rootfs_0";
// RunCommand cuts command lines to this length, both for the repeat check and for the process it
// starts.
const size_t kCommandLineChars = 1000;
const DWORD kRepeatMs = 2000;

// The emulator's keys are those of its 32-bit programs, in both builds of the library.
const REGSAM kReadAccess = KEY_READ | KEY_WOW64_32KEY;

// Set only after CreateProcessW succeeds; the tick is the GetTickCount of that start.
std::wstring g_last_command;   // UI thread
DWORD g_last_command_tick;
// Empty means InstallRootfs accepts any valid signature.
std::wstring g_installer_signer;

bool FileExists(const std::wstring &path)
{
    // An empty path counts as missing without asking the file system; a directory also counts as
    // existing.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program exists where the key's install path says.
bool InstalledProgram(const wchar_t *key, const wchar_t *program)
{
    // Without the emptiness check the path would become "\program", a path relative to the drive
    // root.
    const std::wstring folder = ReadHklmString(key, L"InstallPath");
    return !folder.empty() && FileExists(folder + L"\\" + program);
}

bool RootfsInstalled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootfsKey, 0, kReadAccess, &key) != ERROR_SUCCESS)
        return false;
    // Preset to a value other than 1, so a missing value or a failed read never counts as
    // installed.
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
    // SEE_MASK_NOASYNC makes the call finish before it returns, so the path and parameter strings
    // only need to live for the call; SEE_MASK_FLAG_NO_UI suppresses error dialogs.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace

std::wstring ReadHklmString(const std::wstring &key_name, const std::wstring &value_name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, kReadAccess, &key) != ERROR_SUCCESS)
        return std::wstring();
    // One character beyond the 1024 read, zero-filled, so a value stored without a terminating NUL
    // still ends. A longer value fails the query (ERROR_MORE_DATA) and yields empty.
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
    return FileExists(path) ? path : std::wstring();
}

std::wstring DataDirFile(const wchar_t *name)
{
    const std::wstring data_dir = GetDataDir();
    // The name must pass IsSafeFileName before it is appended to the data folder.
    if (!name || data_dir.empty() || !IsSafeFileName(name))
        return std::wstring();
    const std::wstring path = data_dir + name;
    return FileExists(path) ? path : std::wstring();
}

bool RunCommand(const wchar_t *program, const wchar_t *arguments)
{
    if (!program || !*program)
        return false;
    std::wstring command_line = QuotePath(program);
    if (arguments && *arguments)
        command_line += std::wstring(L" ") + arguments;
    if (command_line.size() > kCommandLineChars)
        command_line.resize(kCommandLineChars);
    const DWORD now = GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: a last tick of 0xFFFFFF00 and a
    // current one of 0x100 give 0x200, which is 512 ms, so the call still counts as a repeat. A
    // repeat returns true without starting anything.
    if (command_line == g_last_command && now - g_last_command_tick < kRepeatMs)
        return true;

    // The child runs in the program's folder; an empty folder leaves it in the caller's current
    // directory.
    const std::wstring folder = FolderOfPath(program);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command-line buffer, so it gets a copy and command_line
    // stays intact for the record.
    std::wstring buffer = command_line;
    if (!CreateProcessW(program, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return false;
    // Both handles are closed at once; the process keeps running and is never waited on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    g_last_command = command_line;
    g_last_command_tick = now;
    return true;
}

void SetTencentInstallerSigner(const std::wstring &name)
{
    g_installer_signer = name;
}

std::wstring TencentInstallerSigner()
{
    return g_installer_signer;
}

TencentEmulator &TencentEmulator::Instance()
{
    // Never deleted, so the instance outlives static destruction and the timer callback can always
    // reach it.
    static TencentEmulator *instance = new TencentEmulator;
    return *instance;
}

static void CopyField(wchar_t (&field)[200], const wchar_t *value)
{
    // wcsncpy leaves no terminator when the value has 199 or more characters, so index 199 is set
    // explicitly. A 250-character id keeps its first 199.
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
    // Evaluation stops at the first missing piece: program file, version, then InstallDone, for
    // each key in turn.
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
    // The package name is validated before it is formatted into the command line.
    if (app_market.empty() || !IsValidPackageName(package))
        return false;
    const std::wstring arguments = FormatWide(L"-uninstall %s -msgwnd %d -launchservice", package.c_str(), 0);
    return RunCommand(app_market.c_str(), arguments.c_str());
}

TencentEmulator::InstallerRun TencentEmulator::InstallRootfs(unsigned download_id, const wchar_t *link,
                                                             const wchar_t *installer_name)
{
    const std::wstring installer = DataDirFile(installer_name);
    if (installer.empty()) {
        // No installer present: the download target is derived from the link inside the data
        // folder, and an empty target refuses.
        const std::wstring target = FilePathForUrl(GetDataDir(), link ? link : L"");
        if (target.empty())
            return InstallerRun::kRefused;
        DownloadInstaller(download_id, link, target.c_str());
        // Reported even when DownloadInstaller returned without starting anything, for instance
        // because the same download id is already pending.
        return InstallerRun::kDownloading;
    }
    // Downloaded code: it runs only with a valid signature of the expected signer, and the
    // file is held against writes from the check until the shell has started it.
    FileHandle held(CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    // With read sharing only, opening also fails while another process has the file open for
    // writing; the handle stays open until the function returns, after the start.
    if (!held.valid())
        return InstallerRun::kRefused;
    const SignatureCheck check = CheckFileSignature(held.handle, installer);
    if (!check.valid || (!g_installer_signer.empty() && check.signer != g_installer_signer))
        return InstallerRun::kRefused;
    const std::wstring parameters = FormatWide(L" -from %s -install_aow_rootfs -supplyid %s -msgwnd %d -launchservice",
                                               from_id_, supply_id_, 0);
    StartInstaller(installer, parameters);
    return InstallerRun::kStarted;
}

void TencentEmulator::DownloadInstaller(unsigned download_id, const wchar_t *link, const wchar_t *target)
{
    // An installer file already at the target is not downloaded again.
    if (!link || !target || FileExists(target))
        return;
    // One entry per download id; a repeated id is ignored.
    for (const PendingInstaller &pending : installers_) {
        if (pending.download_id == download_id)
            return;
    }
    const std::wstring url = link;
    if (!CDownWrapper::FitsRequest(url, target))
        return;
    CDownWrapper::Instance().PostCreate(DownloadKind::kEmulatorInstaller, static_cast<int>(download_id), url,
                                        target);
    // Every game's installer is watched: a second game opened while the first one's installer
    // downloads gets its own.
    installers_.push_back({download_id, url, FileNameFromUrl(url)});
    if (!installer_timer_)
        installer_timer_ = SetTimer(nullptr, 0, 1000, InstallerTimer);
}

void CALLBACK TencentEmulator::InstallerTimer(HWND, UINT, UINT_PTR, DWORD)
{
    TencentEmulator &emulator = Instance();
    std::vector<PendingInstaller> finished;
    for (size_t i = 0; i < emulator.installers_.size();) {
        // i advances only when an entry stays, because erasing shifts the next entry into slot i.
        if (DataDirFile(emulator.installers_[i].name.c_str()).empty()) {
            ++i;
            continue;
        }
        // Finished entries are copied out first, so the loop below works on its own list while
        // InstallRootfs may add to installers_.
        finished.push_back(emulator.installers_[i]);
        emulator.installers_.erase(emulator.installers_.begin() + i);
    }
    // The timer stops once nothing is pending; a later DownloadInstaller call starts a new one.
    if (emulator.installers_.empty() && emulator.installer_timer_) {
        KillTimer(nullptr, emulator.installer_timer_);
        emulator.installer_timer_ = 0;
    }
    // A finished installer is run at once: nothing else would run it with its arguments.
    for (const PendingInstaller &installer : finished) {
        const InstallerRun run = emulator.InstallRootfs(installer.download_id, installer.url.c_str(),
                                                        installer.name.c_str());
        if (emulator.installer_done_)
            emulator.installer_done_(installer.download_id, run);
    }
}
