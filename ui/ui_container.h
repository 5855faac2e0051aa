// UIContainer: the root control of a host window and the part of the host that the controls
// see. It keeps capture, hover and focus as serials, the mouse trackers and the OLE drop
// targets, and turns the native window's input into deliveries to the right control.
#pragma once

#include "ui/ui_windows.h"

#include <unordered_map>
#include <vector>

#include "ui/ui_control.h"
#include "ui/ui_focus.h"
#include "ui/ui_host_interface.h"

class UIContainer : public IUIContainer, public UIControl {
public:
    // The root control is its own host.
    UIContainer();
    ~UIContainer() override;

    // IUIContainer: everything that does not need the native window. The host window adds
    // the rest and extends capture (UIHostWnd).
    bool RegisterDropTarget(int serial, IDropTarget *target) override;
    bool RevokeDropTarget(int serial) override;
    int GetCapture() override;
    bool ReleaseCapture() override;
    int SetCapture(int serial) override;
    void SetFocus(int serial) override;
    int GetHover() override;
    int GetFocus() override;
    bool AddMouseTracker(int serial) override;
    bool RemoveMouseTracker(int serial) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    // Mouse coordinates in lparam are client pixels. Sets the root control's handled flag to
    // what the control that took the message reported (0 when none did).
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    FocusManager &Focus() { return focus_; }
    // The drop target registered for a control's serial, or null; the window's drop-target
    // dispatcher (UIDropTargetDispatcher) finds the target under the mouse here: there is one
    // table of registrations.
    IDropTarget *FindDropTarget(int serial) const;
    // Releases every registered drop target (the window goes).
    void RevokeAllDropTargets();
    const std::vector<int> &MouseTrackers() const { return trackers_; }

protected:
    // The one way a capture ends, however it ends (the holder lets go or is hidden, disabled
    // or taken out of the window; the window is deactivated or another window takes the
    // mouse): the capture is cleared, the native capture let go unless it passes to
    // `gaining`, and then the control that held it, when it still lives, hears
    // WM_CAPTURECHANGED (lparam `gaining`), once.
    void EndCapture(HWND gaining);

    int capture_ = 0;
    int hover_ = 0;
    FocusManager focus_;

private:
    LRESULT RouteMouseMove(WPARAM wparam, LPARAM lparam);
    LRESULT RouteMouseLeave();
    LRESULT RouteMouseButton(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT RouteWheel(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT RouteKey(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT RouteSetCursor(LPARAM lparam);
    // The control that holds the capture, or null. A holder that can no longer take the mouse
    // here (hit-testing would not reach it: its enable or visible bit, or an ancestor's, was
    // cleared without a message; or it left this window) loses the capture first.
    UIControl *CaptureHolder();
    // Delivers to control and takes its handled flag as the route's.
    LRESULT DeliverTo(UIControl *control, UINT message, WPARAM wparam, LPARAM lparam);
    void ChangeFocus(int how);
    void ChangeHover(UIControl *control);
    // The control under a client point (the capture is not consulted).
    UIControl *ControlAt(LPARAM lparam);

    std::unordered_map<int, IDropTarget *> drop_targets_;
    std::vector<int> trackers_;
    int updating_ = 0;   // set by BeginUpdate, read by nothing
};

// The Win32 client point in an lparam.
inline POINT PointFromLParam(LPARAM lparam)
{
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}
