// Script primitives: files, folders, links, taskbar pins and the uninstall worker.
#include "uninstaller/lua_primitives.h"

#include <shlobj.h>

#include "foundation/global_config.h"
#include "foundation/path_exists.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/lua_args.h"
#include "uninstaller/no_follow.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/shortcuts.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/tree_delete.h"
#include "uninstaller/uninstall_worker.h"

namespace {

const DWORD kPauseAfterUnpinMs = 200;

std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::wstring();
    return folder;
}

void ReportLeftInPlace(TreeDeletion verdict, const std::wstring &path)
{
    std::string reason = TreeDeletionText(verdict);
    OutputDebugStringW((L"folder left in place (" + std::wstring(reason.begin(), reason.end()) +
                        L"): " + path).c_str());
}

// After the install folder's files were deleted where it really lies: the folder link left at
// the path it was given as goes too, as a link, once the folder it led to is gone.
void RemoveLinkToInstallFolder(const std::wstring &checked)
{
    const InstallFolderPlaces install = RecordedInstallFolder();
    if (!SamePath(checked, install.real) || SamePath(install.given, install.real) ||
        PathExists(install.real))
        return;
    HeldEntry link = OpenEntryAt(install.given, EntryAccess::kDelete);
    if (link.kind == EntryKind::kLink)
        DeleteThroughHandle(link);
}

// Deletes a folder tree when the guard allows it, and says why when it does not. What is
// deleted is the path the guard checked, and the folder found there is checked once more at
// its real location, through the handle that then deletes it.
void DeleteTreeIfAllowed(const std::wstring &path)
{
    std::wstring checked;
    TreeDeletion verdict = CheckTreeDeletion(path, &checked);
    if (verdict != TreeDeletion::kAllowed) {
        ReportLeftInPlace(verdict, path);
        return;
    }
    DeleteDirectoryTree(checked, [](const HeldEntry &top, const std::wstring &real_path) {
        TreeDeletion real_verdict = CheckOpenedTree(top, real_path);
        if (real_verdict != TreeDeletion::kAllowed)
            ReportLeftInPlace(real_verdict, real_path);
        return real_verdict == TreeDeletion::kAllowed;
    });
    RemoveLinkToInstallFolder(checked);
}

} // namespace

int lua_CheckCreateDir(lua_State *L)
{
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
        std::wstring folder = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + LuaArgToWide(L, 1);
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateShortcut(LuaArgToWide(L, 2), folder, LuaArgToWide(L, 3), LuaArgToWide(L, 4));
        return 0;
    });
}

int lua_DeleteDesktopShortcut(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring link = L"\\" + LuaArgToWide(L, 1) + L".lnk";
        DeleteFileW((ShellFolder(CSIDL_DESKTOP) + link).c_str());
        DeleteFileW((ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + link).c_str());
        return 0;
    });
}

int lua_DeleteTaskBarShortcut(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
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
        if (!path.empty())
            DeleteFileW(path.c_str());
        return 0;
    });
}

int lua_DeleteDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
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
        if (!name.empty())
            DeleteTreeIfAllowed(GetLocalAppDataDir() + L"\\" + name);
        return 0;
    });
}

int lua_StartUnInstall(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *) {
        StartUninstallJob(MakeUninstallJob());
        return 0;
    }, [](lua_State *) {
        // No job, so no worker: the script must still hear the end.
        RelayCompletion(false);
        return 0;
    });
}
