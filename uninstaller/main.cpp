#include <windows.h>

#include <string>

#include "uninstaller/delete_guard.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/startup.h"
#include "uninstaller/uninstall_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    LimitDllSearchToSystemFolder();
    if (RelaunchFromTemp())
        return 0;
    std::wstring install_folder;
    if (!ParseInstallDirSwitch(GetCommandLineW(), &install_folder))
        return 0;
    TheUninstallApp().installDir = install_folder;
    RecordInstallFolder(install_folder);
    ApplyInstallSettings(install_folder);
    InitUninstallerProcess();
    LuaEngine::Run();
    return 0;
}
