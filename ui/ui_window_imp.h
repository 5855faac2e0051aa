// Binds one object to one native window: registers the class, creates the window with the
// object as creation parameter, finds the object again for every message through a window
// property, and tells it once, after the last message, that its window is gone.
#pragma once

#include "ui/ui_windows.h"

// One message in progress, on the stack of the static window procedure.
struct UIMessageFrame {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    UIMessageFrame *previous;   // the enclosing message, null for the outermost
};

class UIWindowImp {
public:
    UIWindowImp() = default;
    // The object must outlive its window; should it not, the window is unbound and destroyed
    // here so that no later message reaches a deleted object.
    virtual ~UIWindowImp();
    UIWindowImp(const UIWindowImp &) = delete;
    UIWindowImp &operator=(const UIWindowImp &) = delete;

    virtual void GetWindowClass(WNDCLASSEXW *window_class);
    // The window class name ("UIWidget"). Named apart from UIControl::GetClassName, because
    // the host window is both a control and a native window.
    virtual const wchar_t *GetWindowClassName();
    virtual UINT GetClassStyle();
    // The object's window procedure: true when it handled the message and put the result.
    virtual bool WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result,
                            int reserved);
    // The last call for a window, after the outermost message that destroyed it has returned.
    // An application window may delete itself here.
    virtual void OnFinalMessage(HWND hwnd);

    // A layered window (WS_EX_LAYERED) of this class; null when it cannot be created.
    HWND Create(DWORD style, int x, int y, int width, int height, HWND owner);
    // Centres on the parent, owner or active window, else in the work area of its monitor.
    void CenterWindow();

    HWND Handle() const { return hwnd_; }
    // The innermost message in progress, null when none.
    const UIMessageFrame *CurrentFrame() const { return current_frame_; }

    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    // Unbinds the object from its window (no further message reaches it) and destroys the
    // window when it still exists. For destructors of objects that outlive no window.
    void DetachAndDestroyWindow();

    HWND hwnd_ = nullptr;
    UIMessageFrame *current_frame_ = nullptr;
    int destroyed_ = 0;
    // The handled flag of a derived window procedure; it saves and restores it around each
    // call so that nested messages do not disturb it. (Named apart from UIControl's handled
    // flag, which the host window also has.)
    int msg_handled_ = 0;
};
