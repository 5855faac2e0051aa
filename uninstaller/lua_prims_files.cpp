// Script primitives: files, folders, links, taskbar pins and the uninstall worker.
#include "uninstaller/lua_primitives.h"

#include <shlobj.h>

#include "foundation/global_config.h"
#include "uninstaller/lua_args.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/script_folder_deletion.h"
#include "uninstaller/shortcuts.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_worker.h"

namespace {

// How long the primitive waits after asking for an unpin before it returns to the script.
const DWORD kPauseAfterUnpinMs = 200;

std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    // Empty when the shell cannot give the folder.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::wstring();
    return folder;
}

} // namespace

int lua_CheckCreateDir(lua_State *L)
{
    // With AnswerFalse, an exception reads to the script as a failed creation.
    return RunPrimitive(L, [](lua_State *L) {
        lua_pushboolean(L, CreateDirectoryTree(LuaArgToWide(L, 1)));
        return 1;
    }, AnswerFalse);
}

int lua_CreateDesktopLnk(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        CreateShortcut(LuaArgToWide(L, 1), ShellFolder(CSIDL_DESKTOP), LuaArgToWide(L, 2),
                       LuaArgToWide(L, 3));
        return 0;
    });
}

int lua_CreateTaskBarLnk(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        CreateTaskBarShortcut(LuaArgToWide(L, 1), LuaArgToWide(L, 2), LuaArgToWide(L, 3));
        return 0;
    });
}

int lua_CreateStartMenuShortcurt(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        // Argument 1 names a subfolder of the common Programs folder. A CreateDirectoryW failure,
        // such as the folder already existing, is ignored, and the shortcut is still created
        // there.
        std::wstring folder = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + LuaArgToWide(L, 1);
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateShortcut(LuaArgToWide(L, 2), folder, LuaArgToWide(L, 3), LuaArgToWide(L, 4));
        return 0;
    });
}

int lua_DeleteDesktopShortcut(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        // Argument 1 is a link name without extension; the same link is removed from both the
        // user's and the common desktop.
        std::wstring link = L"\\" + LuaArgToWide(L, 1) + L".lnk";
        DeleteLinkFile(ShellFolder(CSIDL_DESKTOP) + link);
        DeleteLinkFile(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + link);
        return 0;
    });
}

int lua_DeleteTaskBarShortcut(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        // The pinned link is named by argument 1 inside the quick launch folder's User
        // Pinned\TaskBar subfolder.
        PinToTaskBar(false, GetQuickLaunchDir() + L"\\User Pinned\\TaskBar\\" + LuaArgToWide(L, 1) +
                                L".lnk");
        Sleep(kPauseAfterUnpinMs);
        return 0;
    });
}

int lua_DeleteFile(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring path = LuaArgToWide(L, 1);
        // An empty or non-text argument is skipped; a failed deletion is not reported to the
        // script.
        if (!path.empty())
            DeleteFileW(path.c_str());
        return 0;
    });
}

int lua_DeleteDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        // Folder trees are removed only through DeleteTreeIfAllowed, here and in
        // lua_DeleteLocalUserDir.
        std::wstring path = LuaArgToWide(L, 1);
        if (!path.empty())
            DeleteTreeIfAllowed(path);
        return 0;
    });
}

int lua_DeleteLocalUserDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring name = LuaArgToWide(L, 1);
        // Argument 1 is a folder name under the local application data folder.
        if (!name.empty())
            DeleteTreeIfAllowed(GetLocalAppDataDir() + L"\\" + name);
        return 0;
    });
}

int lua_StartUnInstall(lua_State *L)
{
    // The job is built and handed to the worker in one step; an exception from either leads to the
    // fallback below.
    return RunPrimitive(L, [](lua_State *) {
        StartUninstallJob(MakeUninstallJob());
        return 0;
    }, [](lua_State *) {
        // No job, so no worker: the script must still hear the end.
        RelayCompletion(false);
        return 0;
    });
}
