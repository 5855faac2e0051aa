// Test controls and a host without a native window for the control-tree tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/ui_caret.h"
#include "ui/ui_control.h"
#include "ui/ui_focus.h"
#include "ui/ui_host_interface.h"

// A control whose focus behaviour is set by the test and that records what it receives.
class TestControl : public UIControl {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    explicit TestControl(const std::wstring& id = L"", bool focusable = false) {
        id_ = id;
        SetConfig2(UI_CFG2_FOCUSABLE, focusable);
    }
    ~TestControl() override {
        if (on_destroyed)
            on_destroyed(this);
    }

    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        received.push_back({message, wParam, lParam});
        if (on_message && on_message(this, message))
            return true;
        return UIControl::HandleMessage(message, wParam, lParam, result);
    }
    void OnStateChanged(int old_state, int new_state) override {
        state_changes.push_back({old_state, new_state});
    }
    void Arrange() override {
        ++arranges;
        UIControl::Arrange();
    }
    bool IsFocusGroup() override { return focus_group; }
    int GetDialogCode() override { return dialog_code; }
    UIControl* GetFocusDelegate() override { return delegate; }

    int Count(UINT message) const {
        int count = 0;
        for (const Received& r : received)
            count += r.message == message;
        return count;
    }
    const Received* Last(UINT message) const {
        for (auto r = received.rbegin(); r != received.rend(); ++r) {
            if (r->message == message)
                return &*r;
        }
        return nullptr;
    }

    bool focus_group = false;
    int dialog_code = 0;
    int arranges = 0;
    UIControl* delegate = nullptr;
    std::vector<Received> received;
    std::vector<std::pair<int, int>> state_changes;
    // Runs before the base handling; true ends the delivery as handled.
    std::function<bool(TestControl*, UINT)> on_message;
    std::function<void(TestControl*)> on_destroyed;
};

// The root of a test tree: records the invalidations that reach it.
class RootControl : public TestControl {
public:
    RootControl() : TestControl(L"root") {}
    void Invalidate(const RECT* rect) override {
        invalidated.push_back(rect ? *rect : UIControlBounds(*this));
    }
    std::vector<RECT> invalidated;
};

// A host without a native window: capture, focus (a real FocusManager), notifications,
// fonts none, and window timers kept in a table.
class FakeHost : public IUIContainer, public UICaretSite {
public:
    explicit FakeHost(UIControl* root) : focus(root), root_(root) {}

    struct Note {
        UIControl* sender;
        std::string name;
        int wParam;
        int lParam;
    };

    bool RegisterDropTarget(int, IDropTarget*) override { return false; }
    bool RevokeDropTarget(int) override { return false; }
    HWND GetHWND() override { return nullptr; }
    bool IsLayered() override { return true; }
    bool WheelToHovered() override { return true; }
    void GetHostClientRect(RECT* rect) override { *rect = UIControlBounds(*root_); }
    int GetCapture() override { return capture; }
    bool ReleaseCapture() override {
        capture = 0;
        ++capture_releases;
        return true;
    }
    int SetCapture(int serial) override;
    void SetFocus(int serial) override { focus.SetFocus(serial, 0); }
    int GetHover() override { return hover; }
    int GetFocus() override { return focus.Focused(); }
    bool CreateCaret(int serial, HBITMAP bitmap, int width, int height) override {
        return caret.Create(serial, bitmap, width, height);
    }
    bool ShowCaret(bool show) override { return caret.Show(show); }
    bool SetCaretPos(int x, int y) override { return caret.SetPos(x, y); }
    void AfterMouseRouting() override {}
    bool AddMouseTracker(int) override { return false; }
    bool RemoveMouseTracker(int) override { return false; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    Gdiplus::Font* GetFont(const std::wstring&) override { return nullptr; }
    LRESULT Notify(UIControl* sender, const char* name, int wParam, int lParam) override {
        notes.push_back({sender, name, wParam, lParam});
        return 1;
    }
    LRESULT RouteMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(int) override {}
    void GetMinTrackSize(int* width, int* height) override { *width = *height = 500; }
    void GetMaxMargins(RECT* margins) override { *margins = RECT{}; }
    void GetResizeBorders(RECT* borders) override { *borders = RECT{6, 6, 6, 6}; }
    void PaintTree(Gdiplus::Graphics&) override {}
    void OnLayoutLoaded() override {}

    // UICaretSite
    HWND CaretWindow() override { return nullptr; }
    HDC CaretCanvasDC() override { return canvas_dc; }
    int CaretRootSerial() override { return root_->Serial(); }
    void InvalidateCaretRect(const RECT& rect) override { caret_invalidated.push_back(rect); }
    void StartCaretTimer(UINT_PTR id, UINT milliseconds) override { timers[id] = milliseconds; }
    void StopCaretTimer(UINT_PTR id) override { timers.erase(id); }

    // Fires the window timer as the host window would: the blink timer of the root control.
    void FireTimer(UINT_PTR id);

    FocusManager focus;
    int capture = 0;
    int capture_releases = 0;
    int hover = 0;
    std::vector<Note> notes;
    std::map<UINT_PTR, UINT> timers;
    std::vector<RECT> caret_invalidated;
    HDC canvas_dc = nullptr;
    UICaretController caret{this};

private:
    UIControl* root_;
};

// Holds the keyboard state of the thread so that GetKeyState sees the given modifiers.
class HeldKeys {
public:
    HeldKeys(bool shift, bool control);
    ~HeldKeys();

private:
    BYTE saved_[256];
};

// The rectangle as "l,t,r,b" for readable failures.
std::string RectText(const RECT& rect);
