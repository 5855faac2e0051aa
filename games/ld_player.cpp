#include "games/ld_player.h"

#include "foundation/global_config.h"

// Only the console's presence is looked at in this build: no install, launch, uninstall,
// query or component download reaches the emulator.

std::wstring LdConsolePath()
{
    const std::wstring game_dir = GetGameDir();
    if (game_dir.empty())
        return std::wstring();
    std::wstring console = game_dir + L"Leidian\\ldconsole.exe";
    return GetFileAttributesW(console.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : console;
}

bool LdStartInstallApk(const std::wstring &, const std::wstring &)
{
    return false;
}

void LdUninstallApp(const std::wstring &)
{
}

bool LdIsAppInstalled(const std::wstring &)
{
    return false;
}

void LdDownloadComponent()
{
}

void LdLaunchApp(const std::wstring &)
{
}

UINT_PTR LdComponentTimerId()
{
    return 0;
}

void LdKillComponentTimer()
{
}
