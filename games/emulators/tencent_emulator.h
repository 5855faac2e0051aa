#pragma once
// Controller of the Tencent Android emulator: whether its pieces are installed (its registry
// keys under HKEY_LOCAL_MACHINE, 32-bit view), its app market for removing games, and the
// game installers that set the emulator up with a game.
#include <windows.h>

#include <string>
#include <vector>

#include "games/ludora_settings.h"   // TencentInstallerSigner

class CDownWrapper;

// A value of HKEY_LOCAL_MACHINE\`key` (32-bit view) as text, at most 2048 bytes, up to its
// first NUL; empty when the key or value cannot be read.
std::wstring ReadHklmString(const std::wstring &key, const std::wstring &value_name);
// "InstallPath" of the app market's key + "\AppMarket.exe" when that file exists; else empty.
std::wstring AppMarketExePath();
// The installers' folder: the data folder + "installers\". It holds the downloaded game
// installers and nothing else. Empty while the data folder is unknown.
std::wstring TencentInstallerDir();
// The file name of the installer that a game's download link names: the link's last segment
// when it is a plain file name ending in ".exe" (one that FileNameFromUrl leaves as it is,
// without "..", at most kMaxInstallerNameChars characters). Anything else is refused: empty,
// and `reason` says why.
const size_t kMaxInstallerNameChars = 100;
std::wstring TencentInstallerName(const std::wstring &link, std::wstring *reason = nullptr);
// The installers' folder + TencentInstallerName(link); empty when that is refused.
std::wstring TencentInstallerPath(const std::wstring &link, std::wstring *reason = nullptr);
// Starts `program` with `arguments` in the program's folder, without waiting. The same
// command line started less than two seconds ago is not started again (true).
bool RunCommand(const wchar_t *program, const wchar_t *arguments);

class TencentEmulator {
public:
    static TencentEmulator &Instance();

    // Ids passed to the emulator's installer; each is cut to its 200-character field.
    void SetSupplyId(const wchar_t *id);
    void SetFromId(const wchar_t *id);

    // Whether some piece of the emulator is missing on this machine.
    bool NeedsInstall();
    // Signals the emulator's window about a package; no window is ever registered: false.
    bool SignalPackageWindow(const std::wstring &package);
    // Asks the app market to uninstall a package; true when it was started.
    bool Uninstall(const std::wstring &package);

    // How a game installer run ended.
    enum class InstallerRun {
        kStarted,       // the installer was started
        kNotStarted,    // the installer passed its check, but the shell could not start it
        kDownloading,   // the game waits for the installer's download
        kRefused,       // the link or the installer was refused: nothing was fetched or started,
                        // a refused installer file was removed
        kFailed,        // the download ended without the installer
    };
    // Runs the game's installer from the installers' folder when it passes RunCheckedInstaller
    // (installer_check.h), or first downloads it through the engine under `download_id`.
    // `installer_name` must be TencentInstallerName(link).
    InstallerRun InstallRootfs(unsigned download_id, const wchar_t *link, const wchar_t *installer_name);
    // Starts the download of the installer `target` (inside the installers' folder) for the
    // game `download_id`, and the 1000 ms timer that watches the downloads. There is one
    // download per file: a game whose installer is being fetched already waits for that one.
    // False when nothing was started (the target lies elsewhere, the engine cannot run or
    // refuses the request); the reason is logged.
    bool DownloadInstaller(unsigned download_id, const wchar_t *link, const wchar_t *target);
    // Whether the installer of that name is being fetched.
    bool InstallerPending(const std::wstring &installer_name) const;
    // The installer timer, 0 when no installer is downloading. Each tick runs a downloaded
    // installer once through InstallRootfs, and ends a download that the engine gave up on
    // or cannot run; the observer, if one is set, hears the outcome for every waiting game.
    UINT_PTR InstallerTimerId() const { return installer_timer_; }
    using InstallerObserver = void (*)(unsigned download_id, InstallerRun run);
    void SetInstallerObserver(InstallerObserver observer) { installer_done_ = observer; }
    // The engine worker that installers are fetched through; null: the process-wide one.
    void SetEngine(CDownWrapper *engine) { engine_ = engine; }

private:
    TencentEmulator() = default;
    static void CALLBACK InstallerTimer(HWND window, UINT message, UINT_PTR timer_id, DWORD time);
    void WatchInstallers();
    InstallerRun StartInstallerFile(const std::wstring &installer);
    CDownWrapper &Engine();

    struct PendingInstaller {
        unsigned engine_id;            // the engine download's id: the first waiting game's
        std::wstring url;
        std::wstring name;             // in the installers' folder
        std::vector<unsigned> games;   // every game waiting for this file
    };
    static const size_t kNotPending = static_cast<size_t>(-1);
    size_t FindPending(const std::wstring &name) const;   // index in installers_, or kNotPending
    struct EndedInstaller {
        PendingInstaller installer;
        std::wstring failure;   // empty: the file is there
    };
    std::vector<EndedInstaller> EndedInstallers();

    wchar_t supply_id_[200] = {};
    wchar_t from_id_[200] = {};
    UINT_PTR installer_timer_ = 0;
    std::vector<PendingInstaller> installers_;   // UI thread
    InstallerObserver installer_done_ = nullptr;
    CDownWrapper *engine_ = nullptr;
};
