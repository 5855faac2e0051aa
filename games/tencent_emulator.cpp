#include "games/tencent_emulator.h"

#include <cwchar>

// Emulator detection and control are not part of this build: nothing is reported missing
// and no request reaches the emulator.

TencentEmulator &TencentEmulator::Instance()
{
    static TencentEmulator *instance = new TencentEmulator;
    return *instance;
}

static void CopyField(wchar_t (&field)[200], const wchar_t *value)
{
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
    return false;
}

bool TencentEmulator::SignalPackageWindow(const std::wstring &)
{
    return false;
}

bool TencentEmulator::Uninstall(const std::wstring &)
{
    return false;
}

void TencentEmulator::InstallRootfs(unsigned, const wchar_t *, const wchar_t *)
{
}
