// The engine: call-ins and the values they carry, script errors, argument conversions.
#include <gtest/gtest.h>

#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/uninstall_app.h"

namespace {

// Tests the script engine by loading small Lua scripts through ScriptState, calling LuaEngine's
// call-ins or running chunks from C++, and reading back the globals the scripts set. The recorder
// script stores the arguments and Lua types that four of the call-ins receive, so the tests can
// compare plain text. The conversion test runs each expression inside an anonymous function and
// compares the tostring of its first result. Its registry cases work under one key of the current
// user's hive, which is removed before and after. The last test runs a whole script through
// RunScript and checks that no state is left afterwards.
const char kRecorder[] = R"(
function OnUnInstall(dir, uni) got_dir = dir; dir_type = type(dir); uni_type = type(uni) end
function OnInitWnd(id) init_id = id end
progress = {}
function OnUnInstallProgress(szF, ind, total)
    progress[#progress + 1] = string.format("%s|%s|%s|%s|%s", szF, math.type(ind), ind, math.type(total), total)
end
rets = ""
function OnUnInstallRet(ran) rets = rets .. type(ran) .. ":" .. tostring(ran) .. ";" end
)";

TEST(ScriptEngine, CallInsCarryStringsIntegersAndNil)
{
    ScriptState script(kRecorder);
    ASSERT_EQ("", script.LoadError());
    LuaEngine::CallOnUnInstall(L"C:\\Program Files\\Velmora 浏览器");
    // The wide path reaches the script as the bytes of its UTF-8 form, written here as escapes, so
    // the non-ASCII folder name must survive the conversion unchanged.
    EXPECT_EQ("C:\\Program Files\\Velmora \xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8", script.String("got_dir"));
    EXPECT_EQ("string", script.String("dir_type"));
    EXPECT_EQ("nil", script.String("uni_type"));
    LuaEngine::OnInitWnd(L"mainwnd");
    EXPECT_EQ("mainwnd", script.String("init_id"));
    LuaEngine::OnUnInstallProgress(L"C:\\x\\a.dll", 3, 216);
    LuaEngine::OnUnInstallProgress(L"", 9999, 10000);
    LuaEngine::OnUnInstallRet(true);
    LuaEngine::OnUnInstallRet(false);
    // The progress entries sit in a table, so this chunk copies the first two, and the count, into
    // globals that String can read.
    ASSERT_EQ("", script.Run("p1, p2, n = progress[1], progress[2], #progress"));
    EXPECT_EQ("C:\\x\\a.dll|integer|3|integer|216", script.String("p1"));
    EXPECT_EQ("|integer|9999|integer|10000", script.String("p2")) << "an empty name is a string, not nil";
    EXPECT_EQ("boolean:true;boolean:false;", script.String("rets")) << "whether the uninstall ran";
}

TEST(ScriptEngine, FailingAndMissingCallInsAreIgnored)
{
    // Each call-in fails in its own way: one raises an error, one indexes nil, and OnUnInstallRet
    // and OnUnInstall are never defined. None of these may abort the test or leave values on the
    // stack.
    ScriptState script("function OnUnInstallProgress() error('progress failed') end\n"
                       "function OnInitWnd() local t = nil; return t.x end\n"
                       "after = 1");
    ASSERT_EQ("", script.LoadError());
    LuaEngine::OnUnInstallProgress(L"f", 1, 2);
    LuaEngine::OnInitWnd(L"mainwnd");
    LuaEngine::OnUnInstallRet(true);   // not defined
    LuaEngine::CallOnUnInstall(L"C:\\x");
    EXPECT_EQ(0, lua_gettop(script.L())) << "error values are taken off the stack";
    // The chunk kept running past the function definitions, so the globals set after them are
    // still there.
    EXPECT_EQ(1, script.Integer("after"));
}

TEST(ScriptEngine, ScriptErrorsNameTheChunkAndKeepWhatWasDefined)
{
    ScriptState broken("function OnUnInstall( end");
    // A syntax error is reported with the chunk name and line, and nothing from the chunk is
    // defined.
    EXPECT_NE(std::string::npos, broken.LoadError().find("uninstall.lua:1:")) << broken.LoadError();
    EXPECT_TRUE(broken.IsNil("OnUnInstall"));

    ScriptState half("first = 1\nerror('stop here')\nsecond = 2");
    EXPECT_NE(std::string::npos, half.LoadError().find("uninstall.lua:2: stop here")) << half.LoadError();
    EXPECT_EQ(1, half.Integer("first"));
    EXPECT_TRUE(half.IsNil("second"));
}

TEST(ScriptEngine, AllFortySixPrimitivesAreGlobals)
{
    // Counts every global function whose name begins with "lua_"; exactly 46 must exist.
    ScriptState script(R"(
        names = {}
        for name, value in pairs(_G) do
            if name:sub(1, 4) == "lua_" and type(value) == "function" then names[#names + 1] = name end
        end
        count = #names)");
    EXPECT_EQ(46, script.Integer("count"));
    // These names are checked exactly as spelled, because scripts look them up by these spellings.
    for (const char *name : {"lua_Excute", "lua_ExcuteAndWait", "lua_CreateStartMenuShortcurt",
                             "lua_GetUinonByFileName", "lua_getPathFileName", "lua_getCurDate",
                             "lua_StartUnInstall", "lua_FeedBack"})
        EXPECT_FALSE(script.IsNil(name)) << name;
}

// Arguments are converted, never checked: a text reads a number as its text and anything else
// as empty, an integer is 0 unless the value is (or converts to) an integral number, a boolean
// is false only for false, nil or nothing. No call raises a script error.
TEST(ScriptEngine, PrimitivesConvertTheirArgumentsAndNeverRaise)
{
    const wchar_t key[] = L"Software\\VelmoraArgs";
    // Clears values left by an earlier run, so each case sees only what it writes itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    // dword and text first write a known value, so the query shows what the second write stored.
    // For example, dword(1.5) reads 0, not 5: the conversion gave 0, and that 0 replaced the
    // earlier 5.
    ScriptState script(R"(
        K = 'Software\\VelmoraArgs'
        T = setmetatable({}, {__tostring = function() return 'table' end})
        -- the integer lua_AddReg writes for v, over an earlier 5
        function dword(v)
            lua_AddReg('HKCU', K, 'd', 'REG_DWORD', 5, true)
            lua_AddReg('HKCU', K, 'd', 'REG_DWORD', v, true)
            return lua_QueryRegDword('HKCU', K, 'd')
        end
        -- the text lua_AddReg writes for v, over an earlier one
        function text(v)
            lua_AddReg('HKCU', K, 's', 'REG_SZ', 'old', true)
            lua_AddReg('HKCU', K, 's', 'REG_SZ', v, true)
            return lua_QueryRegStr('HKCU', K, 's')
        end
        -- whether lua_AddReg's overwrite argument (possibly missing) replaced a text
        function overwrites(...)
            lua_AddReg('HKCU', K, 's', 'REG_SZ', 'old', true)
            lua_AddReg('HKCU', K, 's', 'REG_SZ', 'new', ...)
            return lua_QueryRegStr('HKCU', K, 's') == 'new'
        end)");
    ASSERT_EQ("", script.LoadError());
    struct Case {
        const char *expression;
        // An answer of nil, such as from a row that returns nothing, appears as the text "nil".
        const char *expected;   // tostring of the answer
    } cases[] = {
        // Texts.
        {"lua_getPathFileName('C:\\\\a\\\\b.txt')", "b.txt"},
        {"lua_getPathFileName(42)", "42"},
        {"lua_getPathFileName(2.5)", "2.5"},
        {"lua_getPathFileName({})", ""},
        {"lua_getPathFileName(T)", ""},
        {"lua_getPathFileName(true)", ""},
        {"lua_getPathFileName(print)", ""},
        {"lua_getPathFileName(nil)", ""},
        {"lua_getPathFileName()", ""},
        {"lua_Environment(7)", "7"},
        {"lua_Environment(coroutine.create(print))", ""},
        {"text(12)", "12"},
        {"text({})", ""},
        {"text(false)", ""},
        {"lua_AddReg('HKCU', K, 7, 'REG_SZ', 'seven', true); return lua_QueryRegStr('HKCU', K, '7')", "seven"},
        // Integers.
        {"dword(12)", "12"},
        {"dword(12.0)", "12"},
        {"dword('12')", "12"},
        {"dword(' 0x10 ')", "16"},
        {"dword('3.0')", "3"},
        {"dword(-1)", "-1"},
        {"dword(1.5)", "0"},
        {"dword(2^63)", "0"},
        {"dword('twelve')", "0"},
        {"dword({})", "0"},
        {"dword(true)", "0"},
        {"dword(nil)", "0"},
        // Any type other than the text REG_SZ writes an integer.
        {"lua_AddReg('HKCU', K, 'x', {}, '9', true); return lua_QueryRegDword('HKCU', K, 'x')", "9"},
        // Booleans.
        {"overwrites(true)", "true"},
        {"overwrites(0)", "true"},
        {"overwrites('')", "true"},
        {"overwrites({})", "true"},
        {"overwrites(false)", "false"},
        {"overwrites(nil)", "false"},
        {"overwrites()", "false"},
        // A key name that reads as empty deletes nothing, whatever its type.
        {"lua_AddReg('HKCU', K .. '\\\\Child', 'c', 'REG_SZ', 'child', true); lua_DelRegKey('HKCU', K, {});"
         "return lua_QueryRegStr('HKCU', K .. '\\\\Child', 'c')", "child"},
        {"lua_DelRegKey('HKCU', K, nil); return lua_QueryRegStr('HKCU', K .. '\\\\Child', 'c')", "child"},
        // Other primitives with arguments of every other type: no error, and the empty answer.
        {"lua_Print({}); lua_Print(print); lua_Print(true);", "nil"},
        {"lua_KillProcessByName({}); lua_DeleteFile(true); lua_DeleteDir({}); lua_DeleteLocalUserDir(print);", "nil"},
        {"lua_CheckCreateDir({})", "false"},
        {"lua_ShowWnd({}, {}, {})", ""},
        {"lua_EndWnd({}, print); lua_ShowCtrl('mainwnd', 'page2', 1); lua_ShowCtrl('mainwnd', 'page2');", "nil"},
        {"lua_SetText({}, true, {}); lua_EnableCtrl(1, {}, 'x'); lua_LayoutCtrl(print, nil);", "nil"},
        {"lua_SetChecked({}, {}, {}); lua_SetCtrlAttr(true, {}, {}, {});", "nil"},
        {"lua_IsChecked({}, true)", "false"},
        {"lua_SetTimer(1.5, {}); lua_KillTimer('x');", "nil"},
        {"lua_ReportUDP('s', '1.0', 0, 10000, 9000, 2, 'no', {})", "nil"},
        {"lua_FeedBack({}, {}, {}, 'x', {})", "nil"},
        {"lua_QueryRegStr('HKCU', {}, {})", ""},
        {"lua_QueryRegDword('HKCU', K, {})", "0"},
    };
    for (const Case &c : cases) {
        // A row of several statements ends the function without a result or with its own return.
        std::string chunk = c.expression;
        // A row without a semicolon is a single expression, so it gets a return. For example,
        // "dword(12)" becomes "return dword(12)".
        if (chunk.find(';') == std::string::npos)
            chunk = "return " + chunk;
        // The extra parentheses around the call keep only its first result. For example,
        // "lua_CheckCreateDir({})" runs as answer = tostring(((function() return
        // lua_CheckCreateDir({}) end)())), giving "false".
        ASSERT_EQ("", script.Run("answer = tostring(((function() " + chunk + " end)()))")) << c.expression;
        EXPECT_EQ(c.expected, script.String("answer")) << c.expression;
    }
    // RegDeleteTreeW removes the key's subkeys and values but not the key itself; RegDeleteKeyW
    // then removes the empty key.
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

TEST(ScriptEngine, RunScriptEndsAfterOnUnInstallAndClosesTheState)
{
    const std::string script = "function OnUnInstall(dir) ran = dir end";
    // Gives the app an install folder before the script runs.
    TheUninstallApp().installDir = L"C:\\Velmora";
    LuaEngine::RunScript(script.data(), script.size());
    // The Lua state is already closed by the time RunScript returns.
    EXPECT_EQ(nullptr, LuaEngine::State());
    // Call-ins after the end do nothing.
    LuaEngine::OnUnInstallProgress(L"late", 1, 1);
    // With no state left, these late call-ins must return without doing anything; the test passes
    // if they return without crashing.
    LuaEngine::OnUnInstallRet(true);
}

} // namespace
