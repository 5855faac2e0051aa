// The script's program functions, registered in this order; lua_StartUnInstall and
// lua_FeedBack follow them (LuaEngine::Open).
#include "uninstaller/lua_engine.h"
#include "uninstaller/lua_primitives.h"

namespace {

const luaL_Reg kPrimitives[] = {
    {"lua_Print", lua_Print},
    {"lua_KillProcessByName", lua_KillProcessByName},
    {"lua_Environment", lua_Environment},
    {"lua_LocalDataDir", lua_LocalDataDir},
    {"lua_ProgramDir", lua_ProgramDir},
    {"lua_ProgramDir64", lua_ProgramDir64},
    {"lua_TempDir", lua_TempDir},
    {"lua_Wow64", lua_Wow64},
    {"lua_ShowWnd", lua_ShowWnd},
    {"lua_SelectDir", lua_SelectDir},
    {"lua_EndWnd", lua_EndWnd},
    {"lua_ShowCtrl", lua_ShowCtrl},
    {"lua_LayoutCtrl", lua_LayoutCtrl},
    {"lua_Excute", lua_Excute},
    {"lua_ExcuteAndWait", lua_ExcuteAndWait},
    {"lua_SetText", lua_SetText},
    {"lua_EnableCtrl", lua_EnableCtrl},
    {"lua_IsChecked", lua_IsChecked},
    {"lua_SetChecked", lua_SetChecked},
    {"lua_CheckCreateDir", lua_CheckCreateDir},
    {"lua_SetCtrlAttr", lua_SetCtrlAttr},
    {"lua_CreateDesktopLnk", lua_CreateDesktopLnk},
    {"lua_CreateTaskBarLnk", lua_CreateTaskBarLnk},
    {"lua_CreateStartMenuShortcurt", lua_CreateStartMenuShortcurt},
    {"lua_AddReg", lua_AddReg},
    {"lua_getPathFileName", lua_getPathFileName},
    {"lua_QueryRegStr", lua_QueryRegStr},
    {"lua_QueryRegDword", lua_QueryRegDword},
    {"lua_getExeFileName", lua_getExeFileName},
    {"lua_GetOsVer", lua_GetOsVer},
    {"lua_GetCmdLine", lua_GetCmdLine},
    {"lua_GetUinonByFileName", lua_GetUinonByFileName},
    {"lua_IsUpdateMode", lua_IsUpdateMode},
    {"lua_IsSilentByFileName", lua_IsSilentByFileName},
    {"lua_ReportUDP", lua_ReportUDP},
    {"lua_DeleteDesktopShortcut", lua_DeleteDesktopShortcut},
    {"lua_DeleteTaskBarShortcut", lua_DeleteTaskBarShortcut},
    {"lua_DelRegKey", lua_DelRegKey},
    {"lua_getCurDate", lua_getCurDate},
    {"lua_DeleteFile", lua_DeleteFile},
    {"lua_DeleteDir", lua_DeleteDir},
    {"lua_DeleteLocalUserDir", lua_DeleteLocalUserDir},
    {"lua_SetTimer", lua_SetTimer},
    {"lua_KillTimer", lua_KillTimer},
};

} // namespace

void RegisterLuaFunctions(lua_State *state)
{
    for (const luaL_Reg &primitive : kPrimitives) {
        lua_pushcfunction(state, primitive.func);
        lua_setglobal(state, primitive.name);
    }
}
