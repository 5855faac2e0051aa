#include "uninstaller/uninstall_app.h"

#include "foundation/strings.h"
#include "uninstaller/lua_engine.h"

namespace {

const wchar_t kDefaultLayout[] = L"xml\\main.xml";
const DWORD kScriptWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

UninstallApp g_app;
LuaApp *const g_lua_app = &g_app;

} // namespace

LuaApp *GetLuaApp()
{
    return g_lua_app;
}

UninstallApp &TheUninstallApp()
{
    return g_app;
}

SetupWnd *UninstallApp::FindWnd(const std::wstring &window_id)
{
    for (SetupWnd *window : windows) {
        if (window->wndId == window_id)
            return window;
    }
    return nullptr;
}

HWND UninstallApp::TopWindowHandle()
{
    return windows.empty() ? nullptr : windows.back()->Handle();
}

std::wstring UninstallApp::ShowWnd(const std::wstring &window_id, const std::wstring &layout,
                                   const std::wstring &title)
{
    HWND owner = TopWindowHandle();
    auto *window = new SetupWnd();
    window->title = title;
    window->wndId = window_id;
    windows.push_back(window);
    std::wstring result = window->ShowModal(layout, owner);
    windows.pop_back();
    window->Release();
    return result;
}

void UninstallApp::EndWnd(const std::wstring &window_id, const std::wstring &reason)
{
    SetupWnd *window = FindWnd(window_id);
    if (!window)
        return;
    window->endResult = reason;
    window->endRequested = true;
    window->EndModalLoop(0);
    if (HWND handle = window->Handle())
        ::PostMessageW(handle, WM_NULL, 0, 0);
}

void UninstallApp::SetTimer(int, int) {}

void UninstallApp::KillTimer(int) {}

SetupWnd::SetupWnd() : UIHostWnd(kDefaultLayout) {}

SetupWnd::~SetupWnd() = default;

std::wstring SetupWnd::ShowModal(const std::wstring &layout, HWND owner)
{
    SetLayoutName(layout);
    SetFlags(kFlagLayered);
    HWND handle = Create(kScriptWindowStyle, 0, 0, 100, 100, owner);
    // Without its layout the window would show nothing and wait for ever.
    if (!handle || !Content()) {
        if (handle)
            ::DestroyWindow(handle);
        return endResult;
    }
    UIControl *root = GetRoot();
    root->BroadcastMessage(0, 0, 0);
    root->Invalidate(nullptr);
    CenterWindow();
    ::ShowWindow(handle, SW_SHOW);
    root->Invalidate(nullptr);
    LuaEngine::OnInitWnd(wndId);
    // A window the script ended in OnInitWnd does not start its modal run.
    if (endRequested) {
        if (HWND still = Handle()) {
            ::ShowWindow(still, SW_HIDE);
            ::DestroyWindow(still);
        }
        return endResult;
    }
    RunModalLoop(owner);
    return endResult;
}

LRESULT SetupWnd::OnNotify(UINotify *notify)
{
    LuaEngine::OnNotify(wndId, notify->sender_id, AnsiToWide(notify->name));
    return UIHostWnd::OnNotify(notify);
}

bool SetupWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result,
                          int reserved)
{
    // The low four bits of the command are the system's own.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        *result = 1;
        return true;
    }
    return UIHostWnd::WindowProc(hwnd, message, wParam, lParam, result, reserved);
}
