// The uninstaller's own script and pack images: the steps of an uninstall, the window's end when
// the worker cannot start, and the sizes of the page backgrounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/thread_task.h"
#include "tests/uninstaller/script_test_support.h"
#include "ui/image.h"
#include "ui/resource_pack.h"
#include "ui/ui_control.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/uninstall_app.h"
#include "uninstaller/uninstall_worker.h"

namespace {

// This program carries the shipped script as the uninstaller does (resource LUA 130).
std::string ShippedScript()
{
    const BYTE *data = nullptr;
    DWORD size = 0;
    if (!FindModuleResource(nullptr, L"LUA", 130, &data, &size))
        return std::string();
    return std::string(reinterpret_cast<const char *>(data), size);
}

// Replaces the primitives that reach beyond the window with recorders: each call appends
// "name(arg, arg, ...)" to the global `calls`. `names` is a Lua list of names.
std::string RecordCalls(const std::string &names)
{
    return R"(
calls = {}
for _, name in ipairs()" + names + R"() do
    _G[name] = function(...)
        local args = {}
        for i = 1, select('#', ...) do args[i] = tostring((select(i, ...))) end
        calls[#calls + 1] = name .. '(' .. table.concat(args, ', ') .. ')'
    end
end)";
}

const char kOutsideWindow[] =
    "{'lua_KillProcessByName', 'lua_DelRegKey', 'lua_AddReg', 'lua_DeleteDesktopShortcut',"
    " 'lua_DeleteTaskBarShortcut', 'lua_CreateDesktopLnk', 'lua_CreateTaskBarLnk',"
    " 'lua_CreateStartMenuShortcurt', 'lua_DeleteFile', 'lua_DeleteDir', 'lua_DeleteLocalUserDir',"
    " 'lua_CheckCreateDir', 'lua_Excute', 'lua_ExcuteAndWait', 'lua_ReportUDP', 'lua_FeedBack'";

std::vector<std::string> Calls(ScriptState &script)
{
    std::vector<std::string> calls;
    lua_getglobal(script.L(), "calls");
    for (lua_Integer i = 1; lua_rawgeti(script.L(), -1, i) == LUA_TSTRING; ++i) {
        calls.push_back(lua_tostring(script.L(), -1));
        lua_pop(script.L(), 1);
    }
    lua_pop(script.L(), 2);
    return calls;
}

// The confirmed uninstall ends processes, deletes the product's keys, its desktop links and
// taskbar pins (never a Start menu or Quick Launch link), starts the worker and deletes the
// folders, in this order.
TEST(ShippedScript, UninstallStepsInOrder)
{
    const std::string script_text = ShippedScript();
    ASSERT_FALSE(script_text.empty());
    ScriptState script(script_text);
    ASSERT_EQ("", script.LoadError());
    ASSERT_EQ("", script.Run(RecordCalls(std::string(kOutsideWindow) + ", 'lua_StartUnInstall'}")));
    ASSERT_EQ("", script.Run("g_undir = 'C:\\\\Inst'; startUnInstall()"));

    std::vector<std::string> expected = {
        "lua_KillProcessByName(velmora.exe)",
        "lua_KillProcessByName(VelmoraUpdate.exe)",
        "lua_DelRegKey(HKLM, SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall, Velmora)",
        "lua_DelRegKey(HKCU, SOFTWARE, Velmora)",
    };
    for (const char *name : {u8"Velmora浏览器", u8"Quillet摸拟器", u8"Velmora云电脑"}) {
        expected.push_back(std::string("lua_DeleteDesktopShortcut(") + name + ")");
        expected.push_back(std::string("lua_DeleteTaskBarShortcut(") + name + ")");
    }
    expected.push_back("lua_StartUnInstall()");
    for (const char *folder : {"\\MiniTP", "\\6.0.2.8\\resources", "\\6.0.2.8", "\\6.2.6.10\\resources",
                               "\\6.2.6.10", ""})
        expected.push_back(std::string("lua_DeleteDir(C:\\Inst") + folder + ")");
    expected.push_back("lua_DeleteLocalUserDir(velmora)");
    EXPECT_EQ(expected, Calls(script));
}

// What the window shows when the script hears the end of the uninstall.
struct EndState {
    std::string heard;   // the argument of OnUnInstallRet
    bool page2_visible = false;
    bool page3_visible = false;
    bool close_enabled = false;
    std::wstring info;
};

EndState g_end;
bool g_timed_out = false;
bool g_click_armed = false;
std::string g_click_error;

HANDLE NoThread(LPTHREAD_START_ROUTINE, LPVOID)
{
    return nullptr;
}

void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    g_timed_out = true;
    GetLuaApp()->EndWnd(L"mainwnd", L"timeout");
}

bool IsSet(const wchar_t *control_id, unsigned config)
{
    UIControl *control = FindWndCtrl(L"mainwnd", control_id);
    return control && control->HasConfig(config);
}

int Inspect(lua_State *L)
{
    g_end.heard = luaL_tolstring(L, 1, nullptr);
    g_end.page2_visible = IsSet(L"page2", UI_CFG_VISIBLE);
    g_end.page3_visible = IsSet(L"page3", UI_CFG_VISIBLE);
    g_end.close_enabled = IsSet(L"closebtn", UI_CFG_ENABLED);
    UIControl *info = FindWndCtrl(L"mainwnd", L"lbUnInfo");
    g_end.info = info ? info->Text() : L"<none>";
    return 0;
}

// A worker that cannot start leaves no one to end the progress page: the script hears that the
// uninstall did not run, says so, does not show the farewell page, and the close button (the
// only way out, as Alt+F4 does nothing) works again.
TEST(ShippedScript, AWorkerThatCannotStartEndsOnAPageTheUserCanClose)
{
    const std::string script_text = ShippedScript();
    ASSERT_FALSE(script_text.empty());
    ScriptState script(script_text);
    ASSERT_EQ("", script.LoadError());
    ASSERT_EQ("", script.Run(RecordCalls(std::string(kOutsideWindow) + "}")));
    g_end = EndState();
    g_timed_out = false;
    lua_pushcfunction(script.L(), Inspect);
    lua_setglobal(script.L(), "inspect");
    // Once the script has handled the end, the user clicks the close button.
    ASSERT_EQ("", script.Run(R"(
        local heard = OnUnInstallRet
        function OnUnInstallRet(...)
            heard(...)
            inspect(...)
            ProcessMainBtnClick("closebtn")
        end)"));

    SetWorkerThreadStarter(NoThread);
    // The click on the uninstall button, once the window runs.
    g_click_armed = true;
    g_click_error = "not clicked";
    PostThreadTask([] {
        const std::string click = "ProcessMainBtnClick('UnInstallbtn')";
        if (g_click_armed)
            g_click_error = LuaEngine::Load(click.data(), click.size());
    });
    UINT_PTR give_up = SetTimer(nullptr, 0, 30000, GiveUp);
    std::string run_error = script.Run("OnUnInstall('C:\\\\NoSuchVelmoraInstall', nil)");
    KillTimer(nullptr, give_up);
    g_click_armed = false;
    SetWorkerThreadStarter(nullptr);

    EXPECT_EQ("", run_error);
    EXPECT_EQ("", g_click_error);
    EXPECT_FALSE(g_timed_out) << "the window waited for an end that never came";
    EXPECT_EQ("false", g_end.heard);
    EXPECT_TRUE(g_end.page2_visible);
    EXPECT_FALSE(g_end.page3_visible) << "the farewell page claims an uninstall that did not run";
    EXPECT_TRUE(g_end.close_enabled);
    EXPECT_EQ(L"卸载未能完成，请关闭窗口", g_end.info);
    EXPECT_TRUE(TheUninstallApp().windows.empty());
}

// The page backgrounds have the pack's own sizes; the window stretches them to its pages.
TEST(ShippedResources, PageBackgroundSizes)
{
    struct Case {
        const wchar_t *name;
        UINT width;
        UINT height;
    } cases[] = {
        {L"img\\bg_unload1.png", 763, 537},
        {L"img\\bg_unload2.png", 763, 537},
        {L"img\\bg_unload3.png", 736, 537},
    };
    for (const Case &c : cases) {
        SkinBitmap *image = GetUIResLoader()->GetImage(c.name);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.width, image->GetWidth());
        EXPECT_EQ(c.height, image->GetHeight());
    }
}

} // namespace
