#pragma once
// The 46 program functions of the script, Lua globals named as below. Each converts its
// arguments (lua_args.h), does its work and pushes its results. None raises a script error:
// an argument of another type reads as empty, 0 or false, system failures are ignored,
// queries then answer empty, 0 or false, and control primitives do nothing when the control
// is not found.
#include <windows.h>

#include <string>

#include <lua.hpp>

// System, paths and command line (lua_prims_system.cpp).
int lua_Print(lua_State *L);
int lua_KillProcessByName(lua_State *L);
int lua_Environment(lua_State *L);
int lua_LocalDataDir(lua_State *L);
int lua_ProgramDir(lua_State *L);
int lua_ProgramDir64(lua_State *L);
int lua_TempDir(lua_State *L);
int lua_Wow64(lua_State *L);
int lua_Excute(lua_State *L);
int lua_ExcuteAndWait(lua_State *L);
int lua_getPathFileName(lua_State *L);
int lua_getExeFileName(lua_State *L);
int lua_GetOsVer(lua_State *L);
int lua_GetCmdLine(lua_State *L);
int lua_GetUinonByFileName(lua_State *L);
int lua_IsUpdateMode(lua_State *L);
int lua_IsSilentByFileName(lua_State *L);
int lua_ReportUDP(lua_State *L);
int lua_getCurDate(lua_State *L);
int lua_SetTimer(lua_State *L);
int lua_KillTimer(lua_State *L);
int lua_FeedBack(lua_State *L);

// Windows and controls (lua_prims_window.cpp).
int lua_ShowWnd(lua_State *L);
int lua_SelectDir(lua_State *L);
int lua_EndWnd(lua_State *L);
int lua_ShowCtrl(lua_State *L);
int lua_LayoutCtrl(lua_State *L);
int lua_SetText(lua_State *L);
int lua_EnableCtrl(lua_State *L);
int lua_IsChecked(lua_State *L);
int lua_SetChecked(lua_State *L);
int lua_SetCtrlAttr(lua_State *L);

// Registry (lua_prims_registry.cpp).
int lua_AddReg(lua_State *L);
int lua_QueryRegStr(lua_State *L);
int lua_QueryRegDword(lua_State *L);
int lua_DelRegKey(lua_State *L);

// Files, folders, links and the uninstall worker (lua_prims_files.cpp).
int lua_CheckCreateDir(lua_State *L);
int lua_CreateDesktopLnk(lua_State *L);
int lua_CreateTaskBarLnk(lua_State *L);
int lua_CreateStartMenuShortcurt(lua_State *L);
int lua_DeleteDesktopShortcut(lua_State *L);
int lua_DeleteTaskBarShortcut(lua_State *L);
int lua_DeleteFile(lua_State *L);
int lua_DeleteDir(lua_State *L);
int lua_DeleteLocalUserDir(lua_State *L);
int lua_StartUnInstall(lua_State *L);

// The local date as year * 10000 + month * 100 + day.
long long DateNumber(const SYSTEMTIME &date);
// The number after the first "_" of a file name (0 when none), as lua_GetUinonByFileName reads it.
long long UnionFromFileName(const std::wstring &file_name);
// Whether a command line asks for update mode, as lua_IsUpdateMode reads it.
bool IsUpdateCommandLine(const std::wstring &command_line);
// The feedback page's address as lua_FeedBack opens it.
std::wstring FeedbackUrl(const std::wstring &page, const std::wstring &app_name,
                         const std::wstring &version, long long appid, long long unionid,
                         const std::wstring &os_name);
// Whether lua_FeedBack opens an address: http and https only, never a file or program.
bool IsFeedbackAddress(const std::wstring &address);
// How long lua_ExcuteAndWait waits for the started program at most.
extern const DWORD kExecuteWaitLimitMs;
