#include "games/ld_player.h"

// The LDPlayer console is not driven by this build: it is never found, so no install,
// uninstall or query reaches it.

std::wstring LdConsolePath()
{
    return std::wstring();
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
