#pragma once
// The one Lua state of the uninstaller and every call from the program into the script.
//
// The script (resource LUA 130, UTF-8) defines global functions; the program calls five of them
// by name (the call-ins): OnUnInstall (install folder, nil), OnInitWnd (window id), OnNotify
// (window id, control id, event name), OnUnInstallProgress (file, index, total) and
// OnUnInstallRet (whether the uninstall ran: false when its worker could not start). Only the
// user-interface thread uses the state. A failing call-in is ignored, except OnNotify: its
// error is shown in a message box and ends the process with 0.
#include <windows.h>

#include <string>

struct lua_State;
class UIControl;

class LuaEngine {
public:
    // Runs the embedded script to its end: the state is made, the script's OnUnInstall is
    // called with the install folder and the state is closed when it returns. Without the
    // script resource the process ends with exit code 0.
    static void Run();
    // The same with a script given as UTF-8 text.
    static void RunScript(const char *text, size_t size);

    // The steps of RunScript, for hosts that look into the state between them.
    // Open: the state with the standard libraries and the 46 primitives; false without memory.
    static bool Open();
    // Loads and runs a chunk; what it defined stays defined even when it failed later. The
    // error text of a chunk that did not load or run, empty when it ran.
    static std::string Load(const char *text, size_t size);
    static void CallOnUnInstall(const std::wstring &install_folder);
    static void Close();
    // The state, null when there is none.
    static lua_State *State();

    // Call-ins. They do nothing while there is no state.
    static void OnInitWnd(const std::wstring &window_id);
    static void OnNotify(const std::wstring &window_id, const std::wstring &control_id,
                         const std::wstring &event_name);
    static void OnUnInstallProgress(const std::wstring &file, int index, int total);
    static void OnUnInstallRet(bool ran);
};

// Registers the primitives from lua_Print to lua_KillTimer as globals (the first 44).
void RegisterLuaFunctions(lua_State *state);
// The control `control_id` of the open window `window_id` (its root for an empty id); null
// when the window is not open or has no such control.
UIControl *FindWndCtrl(const std::wstring &window_id, const std::wstring &control_id);
