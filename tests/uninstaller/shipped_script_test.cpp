// The uninstaller's own script and pack images: the steps of an uninstall and the sizes of the
// page backgrounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/uninstaller/script_test_support.h"
#include "ui/image.h"
#include "ui/resource_pack.h"
#include "uninstaller/lua_engine.h"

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
