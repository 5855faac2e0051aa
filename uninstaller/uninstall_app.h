#pragma once
// The application side of the script: windows named by the script's window ids, each shown
// modally from a layout of the resource pack, and every control event handed to the script.
#include "ui/ui_windows.h"

#include <string>
#include <vector>

#include "ui/ui_host_wnd.h"

class SetupWnd;

// What the script primitives reach of the application.
class LuaApp {
public:
    virtual ~LuaApp() = default;
    // The oldest open window with exactly this id; null when none.
    virtual SetupWnd *FindWnd(const std::wstring &window_id) = 0;
    // Shows the layout in a new window and runs it modally; returns the result it ended with.
    virtual std::wstring ShowWnd(const std::wstring &window_id, const std::wstring &layout,
                                 const std::wstring &title) = 0;
    // The newest open window's handle; null when none is open.
    virtual HWND TopWindowHandle() = 0;
    // Ends the window's modal run with `reason` as its result; nothing when it is not open.
    virtual void EndWnd(const std::wstring &window_id, const std::wstring &reason) = 0;
    virtual void SetTimer(int timer_id, int milliseconds) = 0;
    virtual void KillTimer(int timer_id) = 0;
};

// The process-wide application, the one UninstallApp.
LuaApp *GetLuaApp();

class UninstallApp : public LuaApp {
public:
    SetupWnd *FindWnd(const std::wstring &window_id) override;
    std::wstring ShowWnd(const std::wstring &window_id, const std::wstring &layout,
                         const std::wstring &title) override;
    HWND TopWindowHandle() override;
    void EndWnd(const std::wstring &window_id, const std::wstring &reason) override;
    // Timers have no use in the uninstaller.
    void SetTimer(int timer_id, int milliseconds) override;
    void KillTimer(int timer_id) override;

    std::vector<SetupWnd *> windows;   // open windows, oldest first; not owned
    std::wstring installDir;           // the folder the uninstaller removes, set at start-up
};

UninstallApp &TheUninstallApp();

// A script window: one layout, run modally, its events handed to the script.
class SetupWnd : public UIHostWnd {
public:
    SetupWnd();
    ~SetupWnd() override;

    // Creates the layered window for `layout` owned by `owner`, shows it centred, tells the
    // script (OnInitWnd) and runs it until it ends; returns the result EndWnd gave it.
    std::wstring ShowModal(const std::wstring &layout, HWND owner);

    // Every control event goes to the script's OnNotify, then to the host's default handling.
    LRESULT OnNotify(UINotify *notify) override;
    // The system close command (Alt+F4) never closes a script window.
    bool WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result,
                    int reserved) override;

    std::wstring title;
    std::wstring wndId;
    std::wstring endResult;
    // EndWnd came, perhaps before the modal run began (from OnInitWnd).
    bool endRequested = false;
};
