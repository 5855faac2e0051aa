// The engine: call-ins and the values they carry, script errors, argument checks.
#include <gtest/gtest.h>

#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/uninstall_app.h"

namespace {

const char kRecorder[] = R"(
function OnUnInstall(dir, uni) got_dir = dir; dir_type = type(dir); uni_type = type(uni) end
function OnInitWnd(id) init_id = id end
progress = {}
function OnUnInstallProgress(szF, ind, total)
    progress[#progress + 1] = string.format("%s|%s|%s|%s|%s", szF, math.type(ind), ind, math.type(total), total)
end
function OnUnInstallRet() ret_count = (ret_count or 0) + 1 end
)";

TEST(ScriptEngine, CallInsCarryStringsIntegersAndNil)
{
    ScriptState script(kRecorder);
    ASSERT_EQ("", script.LoadError());
    LuaEngine::CallOnUnInstall(L"C:\\Program Files\\Velmora 浏览器");
    EXPECT_EQ("C:\\Program Files\\Velmora \xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8", script.String("got_dir"));
    EXPECT_EQ("string", script.String("dir_type"));
    EXPECT_EQ("nil", script.String("uni_type"));
    LuaEngine::OnInitWnd(L"mainwnd");
    EXPECT_EQ("mainwnd", script.String("init_id"));
    LuaEngine::OnUnInstallProgress(L"C:\\x\\a.dll", 3, 216);
    LuaEngine::OnUnInstallProgress(L"", 9999, 10000);
    LuaEngine::OnUnInstallRet();
    ASSERT_EQ("", script.Run("p1, p2, n = progress[1], progress[2], #progress"));
    EXPECT_EQ("C:\\x\\a.dll|integer|3|integer|216", script.String("p1"));
    EXPECT_EQ("|integer|9999|integer|10000", script.String("p2")) << "an empty name is a string, not nil";
    EXPECT_EQ(1, script.Integer("ret_count"));
}

TEST(ScriptEngine, FailingAndMissingCallInsAreIgnored)
{
    ScriptState script("function OnUnInstallProgress() error('progress failed') end\n"
                       "function OnInitWnd() local t = nil; return t.x end\n"
                       "after = 1");
    ASSERT_EQ("", script.LoadError());
    LuaEngine::OnUnInstallProgress(L"f", 1, 2);
    LuaEngine::OnInitWnd(L"mainwnd");
    LuaEngine::OnUnInstallRet();   // not defined
    LuaEngine::CallOnUnInstall(L"C:\\x");
    EXPECT_EQ(0, lua_gettop(script.L())) << "error values are taken off the stack";
    EXPECT_EQ(1, script.Integer("after"));
}

TEST(ScriptEngine, ScriptErrorsNameTheChunkAndKeepWhatWasDefined)
{
    ScriptState broken("function OnUnInstall( end");
    EXPECT_NE(std::string::npos, broken.LoadError().find("uninstall.lua:1:")) << broken.LoadError();
    EXPECT_TRUE(broken.IsNil("OnUnInstall"));

    ScriptState half("first = 1\nerror('stop here')\nsecond = 2");
    EXPECT_NE(std::string::npos, half.LoadError().find("uninstall.lua:2: stop here")) << half.LoadError();
    EXPECT_EQ(1, half.Integer("first"));
    EXPECT_TRUE(half.IsNil("second"));
}

TEST(ScriptEngine, AllFortySixPrimitivesAreGlobals)
{
    ScriptState script(R"(
        names = {}
        for name, value in pairs(_G) do
            if name:sub(1, 4) == "lua_" and type(value) == "function" then names[#names + 1] = name end
        end
        count = #names)");
    EXPECT_EQ(46, script.Integer("count"));
    for (const char *name : {"lua_Excute", "lua_ExcuteAndWait", "lua_CreateStartMenuShortcurt",
                             "lua_GetUinonByFileName", "lua_getPathFileName", "lua_getCurDate",
                             "lua_StartUnInstall", "lua_FeedBack"})
        EXPECT_FALSE(script.IsNil(name)) << name;
}

// Each primitive checks its arguments' types: a wrong one is a script error, never a crash.
TEST(ScriptEngine, ArgumentsOfTheWrongTypeAreScriptErrors)
{
    ScriptState script("");
    struct Case {
        const char *call;
        const char *error;   // empty: the call is accepted
    } cases[] = {
        {"lua_Print({})", "string expected, got table"},
        {"lua_Print(print)", "string expected, got function"},
        {"lua_Print(true)", "string expected, got boolean"},
        {"lua_Print(42)", ""},
        {"lua_Print(nil)", ""},
        {"lua_Print()", ""},
        {"lua_ShowCtrl('mainwnd', 'page2', 1)", "boolean expected, got number"},
        {"lua_ShowCtrl('mainwnd', 'page2')", ""},
        {"lua_SetTimer(1.5, 2)", "integer"},
        {"lua_SetTimer('12', 3)", ""},
        {"lua_SetTimer('x', 3)", "integer"},
        {"lua_SetTimer({}, 3)", "integer expected, got table"},
        {"lua_QueryRegStr('HKCU', {}, 'x')", "bad argument #2"},
        {"lua_AddReg('HKCU', 'Software\\\\VelmoraArgs', 'v', 'REG_DWORD', 'twelve', true)", "bad argument #5"},
        {"lua_AddReg('HKCU', 'Software\\\\VelmoraArgs', 'v', 'REG_SZ', {}, true)", "bad argument #5"},
        {"lua_ReportUDP('s', '1.0', 0, 10000, 9000, 2, false, nil)", ""},
        {"lua_ReportUDP('s', '1.0', 0, 10000, 9000, 2, 'no', 0)", "boolean expected"},
        {"lua_FeedBack('{FeedBack}', 'app', '1.0', 10000, 'x')", "integer"},
    };
    for (const Case &c : cases) {
        std::string error = script.Run(std::string("local ok, err = pcall(function() ") + c.call +
                                       " end) if not ok then error(err, 0) end");
        if (*c.error)
            EXPECT_NE(std::string::npos, error.find(c.error)) << c.call << " -> " << error;
        else
            EXPECT_EQ("", error) << c.call;
    }
    script.Run("lua_DelRegKey('HKCU', 'Software', 'VelmoraArgs')");
}

TEST(ScriptEngine, RunScriptEndsAfterOnUnInstallAndClosesTheState)
{
    const std::string script = "function OnUnInstall(dir) ran = dir end";
    TheUninstallApp().installDir = L"C:\\Velmora";
    LuaEngine::RunScript(script.data(), script.size());
    EXPECT_EQ(nullptr, LuaEngine::State());
    // Call-ins after the end do nothing.
    LuaEngine::OnUnInstallProgress(L"late", 1, 1);
    LuaEngine::OnUnInstallRet();
}

} // namespace
