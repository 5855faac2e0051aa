#pragma once
// Controller of the Tencent Android emulator: detection, game installer runs and requests to
// the emulator's window.
#include <windows.h>

#include <string>

class TencentEmulator {
public:
    static TencentEmulator &Instance();

    // Ids passed to the emulator's installer; each is cut to its 200-character field.
    void SetSupplyId(const wchar_t *id);
    void SetFromId(const wchar_t *id);
    const wchar_t *SupplyId() const { return supply_id_; }
    const wchar_t *FromId() const { return from_id_; }

    // Whether some part of the emulator is missing on this machine.
    bool NeedsInstall();
    // Signals the emulator's window about a package; true when the window was reached.
    bool SignalPackageWindow(const std::wstring &package);
    // Asks the emulator to uninstall a package; true when the request was made.
    bool Uninstall(const std::wstring &package);
    // Runs the game's installer from the data folder, or first downloads it through the engine
    // under `download_id`.
    void InstallRootfs(unsigned download_id, const wchar_t *link, const wchar_t *installer_name);

private:
    TencentEmulator() = default;

    wchar_t supply_id_[200] = {};
    wchar_t from_id_[200] = {};
};
