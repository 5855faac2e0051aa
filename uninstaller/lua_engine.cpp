/*
 * Owns the single Lua state in g_state and drives the script through it. Open creates the state
 * and registers the primitives. Load runs the chunk so that its global functions exist. The
 * call-ins reach those functions by name through CallIn, which does nothing once Close has cleared
 * g_state. RunScript runs these steps in order; FindWndCtrl lets primitives reach controls of open
 * windows.
 */
#include "uninstaller/lua_engine.h"

#include <lua.hpp>

#include "foundation/strings.h"
#include "ui/resource_pack.h"
#include "ui/ui_control.h"
#include "uninstaller/lua_args.h"
#include "uninstaller/lua_primitives.h"
#include "uninstaller/uninstall_app.h"

namespace {

const WORD kScriptResourceId = 130;
// Error messages name the script this way ("uninstall.lua:12: ...").
const char kChunkName[] = "=uninstall.lua";

lua_State *g_state = nullptr;

// Fetches the global `name` and calls it with the arguments pushed by `push`; the error text
// of a failed call (the error value is removed), empty when it ran.
template <class Push>
std::string CallIn(const char *name, Push push)
{
    // g_state is read on each call, so call-ins after Close do nothing and report no error.
    lua_State *state = g_state;
    if (!state)
        return std::string();
    // A missing global pushes nil, and calling it fails inside lua_pcall, returning error text
    // like any other failure.
    lua_getglobal(state, name);
    int arguments = push(state);
    // No results are kept and no message handler is set: after success the stack is as before, and
    // after failure only the error value is on top.
    if (lua_pcall(state, arguments, 0, 0) == LUA_OK)
        return std::string();
    size_t length = 0;
    const char *text = lua_tolstring(state, -1, &length);
    std::string error = text ? std::string(text, length) : std::string("(error object is not a string)");
    lua_pop(state, 1);
    // Empty error text is replaced, because an empty return means the call ran.
    return error.empty() ? std::string("(empty error)") : error;
}

void PushUtf8(lua_State *state, const std::wstring &text)
{
    PushWide(state, text);
}

} // namespace

lua_State *LuaEngine::State()
{
    return g_state;
}

bool LuaEngine::Open()
{
    // A second Open keeps the existing state and its globals.
    if (g_state)
        return true;
    lua_State *state = luaL_newstate();
    if (!state)
        return false;
    g_state = state;
    luaL_openlibs(state);
    // RegisterLuaFunctions covers 44 primitives; the two below are registered here, completing the
    // 46.
    RegisterLuaFunctions(state);
    lua_pushcfunction(state, lua_StartUnInstall);
    lua_setglobal(state, "lua_StartUnInstall");
    lua_pushcfunction(state, lua_FeedBack);
    lua_setglobal(state, "lua_FeedBack");
    return true;
}

std::string LuaEngine::Load(const char *text, size_t size)
{
    lua_State *state = g_state;
    if (!state)
        return "no state";
    // A chunk name starting with "=" appears as is in error messages; a null mode accepts both
    // text and binary chunks.
    int status = luaL_loadbufferx(state, text, size, kChunkName, nullptr);
    if (status == LUA_OK)
        status = lua_pcall(state, 0, 0, 0);
    if (status == LUA_OK)
        return std::string();
    // lua_tostring also converts a numeric error value; other types give null.
    const char *error = lua_tostring(state, -1);
    std::string message = error ? error : "(error object is not a string)";
    lua_pop(state, 1);
    return message;
}

void LuaEngine::CallOnUnInstall(const std::wstring &install_folder)
{
    CallIn("OnUnInstall", [&](lua_State *state) {
        PushUtf8(state, install_folder);
        // The second argument is always nil.
        lua_pushnil(state);
        return 2;
    });
}

void LuaEngine::Close()
{
    if (!g_state)
        return;
    lua_State *state = g_state;
    // g_state is cleared before lua_close, so State() and the call-ins see no state from then on.
    g_state = nullptr;
    lua_close(state);
}

void LuaEngine::RunScript(const char *text, size_t size)
{
    if (!Open())
        return;
    // The chunk's error text is dropped; OnUnInstall is still called, and if the chunk never
    // defined it the failure stays inside CallIn.
    Load(text, size);
    CallOnUnInstall(TheUninstallApp().installDir);
    Close();
    OutputDebugStringW(L"OnUnInstall Quit");
}

void LuaEngine::Run()
{
    const BYTE *script = nullptr;
    DWORD size = 0;
    // A null module handle searches the executable's own resources.
    if (!FindModuleResource(nullptr, L"LUA", kScriptResourceId, &script, &size))
        ExitProcess(0);
    RunScript(reinterpret_cast<const char *>(script), size);
}

void LuaEngine::OnInitWnd(const std::wstring &window_id)
{
    CallIn("OnInitWnd", [&](lua_State *state) {
        PushUtf8(state, window_id);
        return 1;
    });
}

void LuaEngine::OnNotify(const std::wstring &window_id, const std::wstring &control_id,
                         const std::wstring &event_name)
{
    std::string error = CallIn("OnNotify", [&](lua_State *state) {
        PushUtf8(state, window_id);
        PushUtf8(state, control_id);
        PushUtf8(state, event_name);
        return 3;
    });
    if (error.empty())
        return;
    // A failing event handler leaves the uninstall in an unknown state: say why and end.
    MessageBoxW(nullptr, Utf8ToWide(error).c_str(), L"", MB_OK);
    ExitProcess(0);
}

void LuaEngine::OnUnInstallProgress(const std::wstring &file, int index, int total)
{
    CallIn("OnUnInstallProgress", [&](lua_State *state) {
        PushUtf8(state, file);
        lua_pushinteger(state, index);
        lua_pushinteger(state, total);
        return 3;
    });
}

void LuaEngine::OnUnInstallRet(bool ran)
{
    CallIn("OnUnInstallRet", [&](lua_State *state) {
        lua_pushboolean(state, ran);
        return 1;
    });
}

UIControl *FindWndCtrl(const std::wstring &window_id, const std::wstring &control_id)
{
    // A missing app or window answers null; an empty control id answers the window's root.
    LuaApp *app = GetLuaApp();
    SetupWnd *window = app ? app->FindWnd(window_id) : nullptr;
    if (!window)
        return nullptr;
    UIControl *root = window->GetRoot();
    if (!root || control_id.empty())
        return root;
    return root->FindById(control_id);
}
