#include "ui/ui_container.h"

#include <algorithm>

#include "ui/ui_registry.h"

namespace {

bool KeyHeld(int virtual_key)
{
    return ::GetKeyState(virtual_key) < 0;
}

bool IsImeMessage(UINT message)
{
    return message == WM_IME_STARTCOMPOSITION || message == WM_IME_ENDCOMPOSITION ||
           message == WM_IME_COMPOSITION || message == WM_IME_CHAR;
}

// Controls that the mouse messages from 0x201 to 0x20E go to by point or capture.
bool IsMouseButtonMessage(UINT message)
{
    return message >= WM_LBUTTONDOWN && message <= 0x20E && message != WM_MOUSEWHEEL &&
           message != WM_MOUSEHWHEEL;
}

}   // namespace

UIContainer::UIContainer() : focus_(this), drop_targets_(17)
{
    host_ = this;
}

UIContainer::~UIContainer()
{
    RevokeAllDropTargets();
}

void UIContainer::RevokeAllDropTargets()
{
    // A target's Release may revoke others; the table is emptied before any is released.
    std::unordered_map<int, IDropTarget *> targets;
    targets.swap(drop_targets_);
    for (auto &entry : targets)
        entry.second->Release();
}

bool UIContainer::RegisterDropTarget(int serial, IDropTarget *target)
{
    if (!target || drop_targets_.count(serial))
        return false;
    target->AddRef();
    drop_targets_[serial] = target;
    return true;
}

bool UIContainer::RevokeDropTarget(int serial)
{
    auto found = drop_targets_.find(serial);
    if (found == drop_targets_.end())
        return false;
    IDropTarget *target = found->second;
    drop_targets_.erase(found);
    target->Release();
    return true;
}

IDropTarget *UIContainer::FindDropTarget(int serial) const
{
    auto found = drop_targets_.find(serial);
    return found == drop_targets_.end() ? nullptr : found->second;
}

int UIContainer::GetCapture()
{
    return capture_;
}

bool UIContainer::ReleaseCapture()
{
    EndCapture(nullptr);
    return true;
}

void UIContainer::EndCapture(HWND gaining)
{
    const int held = capture_;
    capture_ = 0;
    // Cleared before the native release, so that the window's WM_CAPTURECHANGED, which comes
    // during it, finds nothing left to tell.
    HWND window = GetHWND();
    if (window && gaining != window && ::GetCapture() == window)
        ::ReleaseCapture();
    if (UIControl *holder = ResolveControl(held))
        holder->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gaining));
}

UIControl *UIContainer::CaptureHolder()
{
    if (capture_ == 0)
        return nullptr;
    UIControl *holder = ResolveControl(capture_);
    if (holder && holder->Host() == this && holder->ReachableByMouse() &&
        !holder->HasState(kUIStateDisabled | kUIStateHidden))
        return holder;
    EndCapture(nullptr);
    return nullptr;
}

int UIContainer::SetCapture(int serial)
{
    UIControl *control = ResolveControl(serial);
    if (!control || control->HasState(kUIStateDisabled))
        return 0;
    const int previous = capture_;
    // A control that loses the capture to another one hears it, as it does when another window
    // takes the capture: its press is over and its release will not come. The window keeps
    // the native capture.
    if (previous != 0 && previous != serial)
        EndCapture(GetHWND());
    capture_ = serial;
    return previous;
}

void UIContainer::SetFocus(int serial)
{
    HWND window = GetHWND();
    if (serial != 0 && window && ::GetFocus() != window &&
        !(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        ::SetFocus(window);
    focus_.SetFocus(serial, 0);
}

int UIContainer::GetHover()
{
    return hover_;
}

int UIContainer::GetFocus()
{
    return focus_.Focused();
}

bool UIContainer::AddMouseTracker(int serial)
{
    if (std::find(trackers_.begin(), trackers_.end(), serial) != trackers_.end())
        return false;
    trackers_.push_back(serial);
    return true;
}

bool UIContainer::RemoveMouseTracker(int serial)
{
    auto found = std::find(trackers_.begin(), trackers_.end(), serial);
    if (found == trackers_.end())
        return false;
    trackers_.erase(found);
    return true;
}

void UIContainer::BeginUpdate()
{
    updating_ = 1;
}

void UIContainer::EndUpdate()
{
    updating_ = 0;
}

UIControl *UIContainer::ControlAt(LPARAM lparam)
{
    POINT point = PointFromLParam(lparam);
    return ChildFromPoint(point.x, point.y);
}

LRESULT UIContainer::DeliverTo(UIControl *control, UINT message, WPARAM wparam, LPARAM lparam)
{
    bool handled = false;
    LRESULT result = control->SendMessage(message, wparam, lparam, &handled);
    SetHandled(handled);
    return result;
}

LRESULT UIContainer::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    UIRefGuard hold(this);
    SetHandled(true);
    switch (message) {
    case WM_ACTIVATE:
        ChangeFocus(LOWORD(wparam));
        return 0;
    case WM_SETFOCUS:
        ChangeFocus(1);
        return 0;
    case WM_KILLFOCUS:
        ChangeFocus(0);
        return 0;
    case WM_ACTIVATEAPP:
        BroadcastMessage(WM_ACTIVATEAPP, wparam, lparam);
        return 0;
    case WM_SETCURSOR:
        return RouteSetCursor(lparam);
    case WM_MOUSEMOVE:
        return RouteMouseMove(wparam, lparam);
    case WM_MOUSELEAVE:
        return RouteMouseLeave();
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return RouteWheel(message, wparam, lparam);
    case WM_MOUSEHOVER:
        return RouteMouseButton(message, wparam, lparam);
    default:
        break;
    }
    if (IsMouseButtonMessage(message))
        return RouteMouseButton(message, wparam, lparam);
    if ((message >= WM_KEYDOWN && message <= WM_UNICHAR) || IsImeMessage(message))
        return RouteKey(message, wparam, lparam);
    SetHandled(false);
    return 0;
}

// The capture, else the control under the mouse unless it is disabled, chooses the cursor.
// A control that does not choose it itself shows the cursor of its "cursor" attribute (the
// hand over buttons); with no control the arrow.
LRESULT UIContainer::RouteSetCursor(LPARAM lparam)
{
    POINT point = PointFromLParam(lparam);
    UIControl *target = CaptureHolder();
    if (!target) {
        target = ResolveControl(hover_);
        if (target && target->HasState(kUIStateDisabled))
            target = nullptr;
    }
    if (target) {
        UIRefGuard hold(target);
        if (target->OnSetCursor(point.x, point.y))
            return 1;
    }
    int cursor = target ? target->Cursor() : 32512;   // IDC_ARROW
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor)));
    return 0;
}

LRESULT UIContainer::RouteMouseMove(WPARAM wparam, LPARAM lparam)
{
    UIControl *target = CaptureHolder();
    if (!target)
        target = ControlAt(lparam);
    UIRefGuard hold(target);
    ChangeHover(target);
    LRESULT result = 0;
    if (target)
        result = DeliverTo(target, WM_MOUSEMOVE, wparam, lparam);
    else
        SetHandled(false);

    POINT point = PointFromLParam(lparam);
    std::vector<int> trackers = trackers_;
    for (int serial : trackers) {
        UIControl *tracker = ResolveControl(serial);
        if (!tracker) {
            RemoveMouseTracker(serial);
            continue;
        }
        if (tracker->HasState(kUIStateHidden))
            continue;
        bool inside = tracker->HitTest(point);
        bool hovered = tracker->HasState(kUIStateHover);
        if (inside && !hovered)
            tracker->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
        else if (!inside && hovered)
            tracker->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    }
    return result;
}

LRESULT UIContainer::RouteMouseLeave()
{
    if (UIControl *captured = CaptureHolder())
        captured->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    ChangeHover(nullptr);
    std::vector<int> trackers = trackers_;
    for (int serial : trackers) {
        UIControl *tracker = ResolveControl(serial);
        if (!tracker) {
            RemoveMouseTracker(serial);
            continue;
        }
        if (!tracker->HasState(kUIStateHidden) && tracker->HasState(kUIStateHover))
            tracker->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    }
    hover_ = 0;
    return 0;
}

// Buttons, double-clicks and the other mouse messages: the capture, else the control at the
// point, which becomes the hover without enter or leave messages.
LRESULT UIContainer::RouteMouseButton(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (UIControl *captured = CaptureHolder())
        return DeliverTo(captured, message, wparam, lparam);
    UIControl *target = ControlAt(lparam);
    hover_ = target ? target->Serial() : 0;
    if (!target || target->HasState(kUIStateDisabled)) {
        SetHandled(false);
        return 0;
    }
    return DeliverTo(target, message, wparam, lparam);
}

// Wheel messages go to the capture, else to the control under the mouse (or, for a host whose
// wheel goes to the focus, to the focused control); a control that does not handle one passes
// it to its parent.
LRESULT UIContainer::RouteWheel(UINT message, WPARAM wparam, LPARAM lparam)
{
    UIControl *target = CaptureHolder();
    if (!target) {
        if (WheelToHovered()) {
            target = ControlAt(lparam);
            hover_ = target ? target->Serial() : 0;
        } else {
            target = ResolveControl(focus_.Focused());
        }
    }
    if (!target || target->HasState(kUIStateDisabled)) {
        SetHandled(false);
        return 0;
    }
    return DeliverTo(target, message, wparam, lparam);
}

LRESULT UIContainer::RouteKey(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (IsImeMessage(message))
        ::OutputDebugStringA("UIContainer::WM_IME_CHAR");
    if (message == WM_KEYDOWN) {
        if (focus_.OnKeyDown(wparam))
            return 0;
    } else if (KeyHeld(VK_MENU)) {
        WPARAM key = wparam;
        if (key >= 'a' && key <= 'z')
            key -= 'a' - 'A';
        if (focus_.OnKeyDown(key))
            return 0;
    }
    UIControl *focused = ResolveControl(focus_.Focused());
    if (!focused) {
        SetHandled(false);
        return 0;
    }
    return DeliverTo(focused, message, wparam, lparam);
}

// 0: the window lost the keyboard focus; 1: it got it back; 2: activated by a click.
void UIContainer::ChangeFocus(int how)
{
    if (how == 0) {
        int focused = focus_.Focused();
        UIControl *control = ResolveControl(focused);
        focus_.SetRestore(focused);
        focus_.SetFocused(0);
        if (control)
            control->SendMessage(WM_KILLFOCUS, 0, 0);
        else
            focus_.SetRestore(-1);
    } else if (how == 1) {
        UIControl *control = ResolveControl(focus_.Restore());
        int restore = focus_.Restore();
        focus_.SetRestore(0);
        if (control && !control->HasState(kUIStateDisabled | kUIStateHidden)) {
            focus_.SetFocused(restore);
            control->SendMessage(WM_SETFOCUS, 0, 2);
        }
    }
}

void UIContainer::ChangeHover(UIControl *control)
{
    int serial = control ? control->Serial() : 0;
    if (serial == hover_)
        return;
    int previous = hover_;
    hover_ = serial;
    if (UIControl *left = ResolveControl(previous))
        left->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    if (control)
        control->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
}
