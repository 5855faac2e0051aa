#include <windows.h>

#include "games/emulators/ld_player.h"

#include <atomic>
#include <memory>
#include <new>

#include "foundation/captured_run.h"
#include "foundation/detached_thread.h"
#include "foundation/global_config.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/process.h"
#include "foundation/signature.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/emulators/folder_tree.h"
#include "games/emulators/package_name.h"
#include "games/emulators/rar_extract.h"

namespace {

const UINT kComponentTickMs = 300;
const int kInstallChecks = 5;
const size_t kConsoleOutputMaxBytes = 1u << 20;
const wchar_t kConsoleInGameDir[] = L"Leidian\\ldconsole.exe";

std::atomic<void (*)(unsigned, long)> g_status_sink{nullptr};
std::atomic<void (*)(unsigned, const std::wstring &)> g_package_status_sink{nullptr};
volatile LONG g_busy;          // a component download or unpack runs
UINT_PTR g_component_timer;    // UI thread
volatile LONG g_installs;      // console install commands running

std::wstring ComponentArchivePath()
{
    const std::wstring game_dir = GetGameDir();
    return game_dir.empty() ? std::wstring() : game_dir + L"Leidian.rar";
}

std::wstring AppsTextPath()
{
    const std::wstring game_dir = GetGameDir();
    return game_dir.empty() ? std::wstring() : game_dir + L"Leidian\\data\\apps.text";
}

bool IsPackageCharacter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '.' || ch == '_' || ch == '-';
}

// The console inside the unpacked component, named relative to the game folder.
bool IsConsole(const std::wstring &relative)
{
    return CompareStringOrdinal(relative.c_str(), static_cast<int>(relative.size()), kConsoleInGameDir, -1, TRUE) ==
           CSTR_EQUAL;
}

void EndComponent(bool installed)
{
    InterlockedExchange(&g_busy, 0);
    LdPostStatus(installed ? 1228 : 1229, 0);
}

void CALLBACK LdComponentTimer(HWND, UINT, UINT_PTR, DWORD);

DWORD WINAPI UnpackThread(LPVOID)
{
    LdUnpackComponent();
    return 0;
}

void StopComponentTimer()
{
    if (g_component_timer) {
        KillTimer(nullptr, g_component_timer);
        g_component_timer = 0;
    }
}

// The component download has ended one way or the other.
void CALLBACK LdComponentTimer(HWND, UINT, UINT_PTR, DWORD)
{
    const std::wstring archive = ComponentArchivePath();
    if (FileExists(archive)) {
        StopComponentTimer();
        if (!StartDetachedThread(UnpackThread, nullptr))
            EndComponent(false);
        return;
    }
    CDownWrapper &engine = CDownWrapper::Instance();
    XlTaskStatus status;
    status.status = kXlStatusStopped;
    if (engine.QueryStatus(DownloadKind::kEmulatorComponent, kLdComponentDownloadId, status)) {
        LdPostStatus(1226, static_cast<long>(status.fraction * 100.0f));
        return;
    }
    // An engine that gave up on the download, or that cannot run at all, ends the component
    // as failed rather than leaving every LDPlayer game waiting for it.
    if (engine.HasFailed() || status.status == kXlStatusError) {
        StopComponentTimer();
        if (engine.IsReady())
            engine.PostStop(DownloadKind::kEmulatorComponent, kLdComponentDownloadId, true);
        EndComponent(false);
    }
}

struct InstallJob {
    std::wstring apk_path;
    std::wstring package;
};

void InstallThread(const InstallJob &job)
{
    LdInstallApk(job.apk_path, job.package);
}

// One install command at a time: waits its turn, runs, and gives the turn back.
LdConsoleEnd RunInstallCommand(const std::wstring &console, const std::wstring &apk_path)
{
    while (InterlockedCompareExchange(&g_installs, 1, 0) != 0)
        Sleep(GetLdLimits().install_turn_ms);
    LdConsoleEnd end = LdConsoleEnd::kRefused;
    LdConsoleRun(console, LdInstallArguments(apk_path), GetLdLimits().install_ms, &end);
    InterlockedExchange(&g_installs, 0);
    return end;
}

} // namespace

std::wstring LdConsolePath()
{
    if (g_busy)
        return std::wstring();
    const std::wstring game_dir = GetGameDir();
    if (game_dir.empty())
        return std::wstring();
    const std::wstring console = game_dir + kConsoleInGameDir;
    return FileExists(console) ? console : std::wstring();
}

void LdDownloadComponent()
{
    const std::wstring archive = ComponentArchivePath();
    if (archive.empty() || InterlockedCompareExchange(&g_busy, 1, 0) != 0)
        return;
    CDownWrapper &engine = CDownWrapper::Instance();
    if (!FileExists(archive)) {
        const std::wstring url = GameBoxServiceBase() + L"/redirect/leidian/";
        if (engine.HasFailed() || !CDownWrapper::FitsRequest(url, archive)) {
            LdPostStatus(1225, 0);
            EndComponent(false);
            return;
        }
        engine.PostCreate(DownloadKind::kEmulatorComponent, kLdComponentDownloadId, url, archive);
    }
    LdPostStatus(1225, 0);
    g_component_timer = SetTimer(nullptr, 0, kComponentTickMs, LdComponentTimer);
    if (!g_component_timer)
        EndComponent(false);
}

UINT_PTR LdComponentTimerId()
{
    return g_component_timer;
}

void LdKillComponentTimer()
{
    StopComponentTimer();
}

void LdUnpackComponent()
{
    LdPostStatus(1227, 0);
    const std::wstring archive = ComponentArchivePath();
    const std::wstring game_dir = GetGameDir();
    bool installed = false;
    if (!archive.empty()) {
        // The archive is unpacked beside its destination and put in place only when every
        // entry came out, whole or not at all, the console last: a damaged archive or a file
        // that cannot be moved leaves no console behind that looks installed.
        const std::wstring destination = game_dir.substr(0, game_dir.size() - 1);
        const std::wstring staging = destination + L"\\Leidian.unpack";
        const std::wstring aside = destination + L"\\Leidian.replaced";
        RemoveFolderTree(staging);
        installed = ExtractRar(archive, staging) != 0 && PlaceFolderContents(staging, destination, aside, IsConsole);
        RemoveFolderTree(staging);
        DeleteFileW(archive.c_str());
    }
    EndComponent(installed);
}

void LdPostStatus(unsigned status, long value)
{
    if (auto sink = g_status_sink.load())
        sink(status, value);
}

void LdPostPackageStatus(unsigned status, const std::wstring &package)
{
    if (auto sink = g_package_status_sink.load())
        sink(status, package);
}

void SetLdStatusSink(const LdStatusSink &sink)
{
    g_status_sink.store(sink.status);
    g_package_status_sink.store(sink.package_status);
}

std::string LdConsoleRun(const std::wstring &program, const std::wstring &arguments, DWORD time_ms,
                         LdConsoleEnd *end)
{
    std::string output;
    LdConsoleEnd ended = LdConsoleEnd::kRefused;
    OwnedHandle held(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (held.valid() && CheckFileSignature(held.get(), program).valid) {
        CaptureLimits limits;
        limits.time_ms = time_ms;
        limits.max_bytes = kConsoleOutputMaxBytes;
        switch (RunCaptured(program, arguments, FolderOfPath(program), limits, output)) {
        case CaptureEnd::kExited:
            ended = LdConsoleEnd::kAnswered;
            break;
        case CaptureEnd::kNotStarted:
            break;
        default:
            ended = LdConsoleEnd::kNoAnswer;
            output.clear();
            break;
        }
    }
    if (end)
        *end = ended;
    return output;
}

bool LdIsRunning()
{
    const std::wstring console = LdConsolePath();
    return !console.empty() && LdConsoleRun(console, L"isrunning --index 0", GetLdLimits().query_ms) == "running";
}

std::wstring LdInstallArguments(const std::wstring &apk_path)
{
    return L"installapk --index 0 --filename " + QuotePath(apk_path) + L" --wait --hide";
}

bool LdStartInstallApk(const std::wstring &apk_path, const std::wstring &package)
{
    if (!FileExists(apk_path) || !IsValidPackageName(package) || apk_path.find(L'"') != std::wstring::npos)
        return false;
    return StartDetachedThread<InstallThread>(
        std::unique_ptr<InstallJob>(new (std::nothrow) InstallJob{apk_path, package}));
}

void LdInstallApk(const std::wstring &apk_path, const std::wstring &package)
{
    // The APK or the console may have gone since the install was started: its task fails
    // rather than waiting in "installing" for good.
    const std::wstring console = LdConsolePath();
    if (!FileExists(apk_path) || console.empty()) {
        LdPostPackageStatus(1233, package);
        return;
    }
    LdPostPackageStatus(1231, package);
    Sleep(GetLdLimits().install_delay_ms);
    if (RunInstallCommand(console, apk_path) == LdConsoleEnd::kNoAnswer) {
        LdPostPackageStatus(1233, package);
        return;
    }
    for (int check = 0; check < kInstallChecks; ++check) {
        Sleep(GetLdLimits().check_ms);
        if (LdIsAppInstalled(package)) {
            LdPostPackageStatus(1232, package);
            return;
        }
    }
    LdPostPackageStatus(1233, package);
}

void LdLaunchApp(const std::wstring &package)
{
    const std::wstring console = LdConsolePath();
    if (console.empty() || !IsValidPackageName(package))
        return;
    LdConsoleRun(console, L"launchex --index 0 --packagename " + package, GetLdLimits().launch_ms);
}

bool LdUninstallApp(const std::wstring &package)
{
    if (!IsValidPackageName(package) || !LdIsAppInstalled(package))
        return false;
    const std::wstring console = LdConsolePath();
    if (console.empty())
        return false;
    if (!LdIsRunning())
        return true;
    LdConsoleEnd end = LdConsoleEnd::kRefused;
    LdConsoleRun(console, L"uninstallapp --index 0 --packagename " + package, GetLdLimits().uninstall_ms, &end);
    return end != LdConsoleEnd::kNoAnswer;
}

bool LdIsAppInstalled(const std::wstring &package)
{
    if (!IsValidPackageName(package))
        return false;
    return IsPackageListed(LdReadAppsText(), package);
}

std::string LdReadAppsText()
{
    const std::wstring path = AppsTextPath();
    return path.empty() ? std::string() : ReadFileToString(path);
}

bool IsPackageListed(const std::string &apps_text, const std::wstring &package)
{
    if (apps_text.empty() || !IsValidPackageName(package))
        return false;
    const std::string key = WideToAnsi(package) + "|";
    for (size_t at = apps_text.find(key); at != std::string::npos; at = apps_text.find(key, at + 1)) {
        if (at == 0 || !IsPackageCharacter(apps_text[at - 1]))
            return true;
    }
    return false;
}
