#pragma once
// Controller of the Tencent Android emulator: whether its pieces are installed (its registry
// keys under HKEY_LOCAL_MACHINE, 32-bit view), its app market for removing games, and the
// game installers that set the emulator up with a game.
#include <windows.h>

#include <string>
#include <vector>

// A value of HKEY_LOCAL_MACHINE\`key` (32-bit view) as text, at most 2048 bytes, up to its
// first NUL; empty when the key or value cannot be read.
std::wstring ReadHklmString(const std::wstring &key, const std::wstring &value_name);
// "InstallPath" of the app market's key + "\AppMarket.exe" when that file exists; else empty.
std::wstring AppMarketExePath();
// The data folder + `name` when that file exists; else empty.
std::wstring DataDirFile(const wchar_t *name);
// Starts `program` with `arguments` in the program's folder, without waiting. The same
// command line started less than two seconds ago is not started again (true).
bool RunCommand(const wchar_t *program, const wchar_t *arguments);

// The code-signer name that a game installer must carry to be run; empty: any valid signature.
void SetTencentInstallerSigner(const std::wstring &name);
std::wstring TencentInstallerSigner();

class TencentEmulator {
public:
    static TencentEmulator &Instance();

    // Ids passed to the emulator's installer; each is cut to its 200-character field.
    void SetSupplyId(const wchar_t *id);
    void SetFromId(const wchar_t *id);
    const wchar_t *SupplyId() const { return supply_id_; }
    const wchar_t *FromId() const { return from_id_; }

    // Whether some piece of the emulator is missing on this machine.
    bool NeedsInstall();
    // Signals the emulator's window about a package; no window is ever registered: false.
    bool SignalPackageWindow(const std::wstring &package);
    // Asks the app market to uninstall a package; true when it was started.
    bool Uninstall(const std::wstring &package);

    // How a game installer run ended.
    enum class InstallerRun { kStarted, kDownloading, kRefused };
    // Runs the game's installer from the data folder when it carries a valid signature (and
    // the configured signer), or first downloads it through the engine under `download_id`.
    InstallerRun InstallRootfs(unsigned download_id, const wchar_t *link, const wchar_t *installer_name);
    // Starts the installer's download, unless it runs already, and the 1000 ms timer that
    // watches the downloading installers for their files.
    void DownloadInstaller(unsigned download_id, const wchar_t *link, const wchar_t *target);
    // The installer timer, 0 when no installer is downloading. When it finds a downloaded
    // installer it runs it through InstallRootfs and tells the observer, if one is set, how
    // that went.
    UINT_PTR InstallerTimerId() const { return installer_timer_; }
    using InstallerObserver = void (*)(unsigned download_id, InstallerRun run);
    void SetInstallerObserver(InstallerObserver observer) { installer_done_ = observer; }

private:
    TencentEmulator() = default;
    static void CALLBACK InstallerTimer(HWND window, UINT message, UINT_PTR timer_id, DWORD time);

    struct PendingInstaller {
        unsigned download_id;
        std::wstring url;
        std::wstring name;   // in the data folder
    };

    wchar_t supply_id_[200] = {};
    wchar_t from_id_[200] = {};
    UINT_PTR installer_timer_ = 0;
    std::vector<PendingInstaller> installers_;   // UI thread
    InstallerObserver installer_done_ = nullptr;
};
