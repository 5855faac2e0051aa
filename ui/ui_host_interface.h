// IUIContainer: what a control reaches through its host pointer. The host window implements it
// (the container keeps capture, hover, focus, trackers and drop targets; the window part adds
// the native window, fonts, the caret and painting).
#pragma once

#include <string>

#include "ui/ui_windows.h"

#include <gdiplus.h>
#include <ole2.h>

class UIControl;

class IUIContainer {
public:
    // OLE drop targets of controls, by serial; each registered target holds one reference.
    virtual bool RegisterDropTarget(int serial, IDropTarget *target) = 0;
    virtual bool RevokeDropTarget(int serial) = 0;

    virtual HWND GetHWND() = 0;
    virtual bool IsLayered() = 0;
    // True: wheel messages go to the control under the mouse, not to the focused one.
    virtual bool WheelToHovered() = 0;
    // The native window's client rectangle. (Named apart from UIControl::GetClientRect,
    // because the host window is both.)
    virtual void GetHostClientRect(RECT *rect) = 0;

    // Capture, hover and focus are serials; 0 means none.
    virtual int GetCapture() = 0;
    virtual bool ReleaseCapture() = 0;
    // Refused (0 returned, nothing changed) for a serial that names no live control or a
    // disabled one; otherwise returns the previous capture serial.
    virtual int SetCapture(int serial) = 0;
    virtual void SetFocus(int serial) = 0;
    virtual int GetHover() = 0;
    virtual int GetFocus() = 0;

    // The framework's own caret, drawn into the window's bitmap for a text control.
    virtual bool CreateCaret(int serial, HBITMAP bitmap, int width, int height) = 0;
    virtual bool ShowCaret(bool show) = 0;
    virtual bool SetCaretPos(int x, int y) = 0;

    // Called after every routed mouse message.
    virtual void AfterMouseRouting() = 0;

    // Controls that receive enter and leave messages by hit test wherever the mouse is.
    virtual bool AddMouseTracker(int serial) = 0;
    virtual bool RemoveMouseTracker(int serial) = 0;

    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

    // Cached font for a key: face, '_', size in pixels and style letters b/i/u/s. The host owns
    // it; it stays valid until the window's next paint has ended.
    virtual Gdiplus::Font *GetFont(const std::wstring &key) = 0;
    // Builds a UINotify and hands it to the host window's notification handler.
    virtual LRESULT Notify(UIControl *sender, const char *name, int wparam, int lparam) = 0;
    // The one entry for native-window input: routes it to the control that should get it.
    virtual LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Timers of the host's own root control (other than the caret blink).
    virtual void OnTimer(int number) = 0;

    virtual void GetMinTrackSize(int *width, int *height) = 0;
    virtual void GetMaxMargins(RECT *margins) = 0;
    virtual void GetResizeBorders(RECT *borders) = 0;
    virtual void PaintTree(Gdiplus::Graphics &graphics) = 0;
    // Called after the window's layout has been built.
    virtual void OnLayoutLoaded() = 0;

protected:
    ~IUIContainer() = default;
};
