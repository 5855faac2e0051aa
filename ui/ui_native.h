// Native controls: a control of the skinned tree that wraps a real child window of the host
// window. UINativeCtrl describes the window (class, styles, text), keeps its handle, routes its
// messages through its own window procedure and keeps the window's visibility and place those
// of the control; UINativeEdit describes an EDIT box with password, multi-line and border
// options that raises "vkreturn" on Enter.
//
// Building a layout never creates the window: until CreateNativeWindow, the handle is null,
// every operation that needs it does nothing, and the control draws as a plain control. A
// child window does not show on a layered window presented with UpdateLayeredWindow.
#pragma once

#include "ui/ui_windows.h"

#include <string>

#include "ui/ui_control.h"

class UINativeCtrl : public UIControl {
public:
    ~UINativeCtrl() override;

    // The window's visibility follows the control's hidden state.
    void SyncNativeWindow() override;
    // The window follows the control when it is placed, moved or shown, and when it paints
    // (after an ancestor moved).
    void Arrange() override;
    void Paint(Gdiplus::Graphics &graphics) override;
    void OnMoved() override;
    void OnStateChanged(int old_state, int new_state) override;

    virtual const wchar_t *GetWindowClassName();
    virtual DWORD GetWindowStyle();
    virtual DWORD GetWindowExStyle();
    virtual std::wstring GetWindowText();
    // Every message of the window: on WM_NCDESTROY the window forgets the control; each
    // message goes on to the window's own procedure.
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual void AfterCreate();
    // The control's rectangle in host-window client coordinates.
    virtual void GetHostRect(RECT *rect);

    // Creates the child window in the host window at the control's place and routes its
    // messages through WindowProc; false without a host window or when creation fails.
    bool CreateNativeWindow();
    HWND NativeWindow() const { return native_; }

protected:
    // Destroys the window, which no longer reaches the control.
    void DestroyNativeWindow();
    // Puts the window at the control's place.
    void PlaceNativeWindow();

    HWND native_ = nullptr;
    WNDPROC previous_proc_ = nullptr;
    RECT placed_ = {};   // where the window was last put, host client coordinates

private:
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
};

class UINativeEdit : public UINativeCtrl {
public:
    static constexpr BYTE kPassword = 1;
    static constexpr BYTE kMultiLine = 2;
    static constexpr BYTE kBorder = 4;

    ~UINativeEdit() override;

    // "nspassword", "nsmultiline", "nsborder" (booleans); every pair then goes to UIControl.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    const wchar_t *GetWindowClassName() override;
    DWORD GetWindowStyle() override;
    // Raises "vkreturn" after an Enter character.
    LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    // Gives the window an Arial font of the font height.
    void AfterCreate() override;

    BYTE Options() const { return options_; }
    HFONT Font() const { return font_; }

private:
    int font_height_ = 0;
    HFONT font_ = nullptr;
    BYTE options_ = 0;
};
