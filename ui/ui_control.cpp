// UIControl: construction, message delivery, state handling and events.
#include "ui/ui_control.h"

#include "ui/draw_shapes.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_layout.h"
#include "ui/ui_registry.h"
#include "ui/ui_render.h"

UIControl::UIControl()
{
    // The serial the registry returns is how the host names this control for capture, hover, focus
    // and drop targets. registered_ lets LeaveRegistry unregister it at most once.
    serial_ = UIControlRegistry::Instance().Register(this);
    registered_ = true;
}

UIControl::~UIControl()
{
    // The serial stops resolving before any member is torn down. When Destroy already left the
    // registry, registered_ is false and this does nothing.
    LeaveRegistry();
    UIReleaseAndClear(layout_);
    UIReleaseAndClear(background_);
    // Children are normally released on WM_DESTROY; a control destroyed without it still
    // gives up the references it holds.
    std::vector<UIControl *> children;
    // The swap empties children_ before any child is released, so nothing reached during a release
    // still finds them in this list.
    children.swap(children_);
    for (UIControl *child : children) {
        child->parent_ = nullptr;
        // SetHost(nullptr) makes a child that holds the capture let go of it while the child still
        // lives.
        child->SetHost(nullptr);
        child->Release();
    }
}

void UIControl::Destroy()
{
    // This runs while the whole object still exists, before the destructor chain starts, so the
    // registry never hands out a partly destroyed control.
    LeaveRegistry();
    delete this;
}

void UIControl::LeaveRegistry()
{
    if (registered_) {
        registered_ = false;
        UIControlRegistry::Instance().Unregister(serial_);
    }
}

bool UIControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    // A handler of a base message may clear handled to pass the message on.
    if (HandleBaseMessage(message, wparam, lparam, result) && handled_)
        return true;
    return HandleControlMessage(message, wparam, lparam, result);
}

// The messages every control handles itself; false for all others.
bool UIControl::HandleBaseMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    switch (message) {
    // Each base case sets handled_ before its work, so the work it calls can clear the flag and
    // let the message reach HandleControlMessage.
    case WM_CREATE:
        handled_ = 1;
        *result = OnCreate(lparam);
        return true;
    case WM_DESTROY:
        handled_ = 1;
        // Each child's own WM_DESTROY runs DestroyChildren again, so one WM_DESTROY tears down the
        // whole subtree.
        DestroyChildren();
        *result = 0;
        return true;
    case WM_SIZE:
        handled_ = 1;
        Arrange();
        *result = 0;
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        handled_ = 1;
        // The whole control is repainted on gaining or losing focus, so any focus look is drawn or
        // removed.
        Invalidate(nullptr);
        *result = 0;
        return true;
    case WM_ENABLE:
        handled_ = 1;
        // lparam 1 marks a WM_ENABLE sent down by a parent (OnEnable sends it so); 0 means the
        // control's own enabled bit changes.
        OnEnable(wparam != 0, lparam == 1);
        *result = 0;
        return true;
    case WM_SETTEXT: {
        handled_ = 1;
        const wchar_t *text = reinterpret_cast<const wchar_t *>(lparam);
        // A null text becomes empty, and the result is the new length in characters.
        text_ = text ? text : L"";
        Invalidate(nullptr);
        *result = static_cast<LRESULT>(text_.size());
        return true;
    }
    case WM_SHOWWINDOW:
        handled_ = 1;
        // As with WM_ENABLE, lparam 1 means the parent passed the change down and the own visible
        // bit is kept.
        SetVisible(wparam != 0, lparam == 1);
        *result = 0;
        return true;
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
        // Both are marked handled with no action, so they stop here and never reach
        // HandleControlMessage.
        handled_ = 1;
        *result = 0;
        return true;
    case WM_RBUTTONUP:
        handled_ = 1;
        // The words are sign-extended, so a point left of or above the control stays negative.
        OnRButtonUp(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
        *result = 0;
        return true;
    case WM_MOUSEWHEEL:
        handled_ = 1;
        *result = parent_ ? parent_->SendMessage(message, wparam, lparam) : 0;
        return true;
    case UI_WM_MOUSEHOVER:
        handled_ = 1;
        OnMouseEnter();
        *result = 0;
        return true;
    case UI_WM_MOUSELEAVE:
        handled_ = 1;
        OnMouseLeave();
        *result = 0;
        return true;
    default:
        return false;
    }
}

LRESULT UIControl::OnCreate(LPARAM)
{
    return 0;
}

bool UIControl::HandleControlMessage(UINT message, WPARAM, LPARAM, LRESULT *)
{
    // The base hook arranges on WM_SIZE but still returns false, leaving *result as it was.
    if (message == WM_SIZE)
        Arrange();
    return false;
}

void UIControl::OnStateChanged(int, int) {}

bool UIControl::RepaintOnHover()
{
    return true;
}

void UIControl::OnRButtonUp(int, int) {}

const char *UIControl::GetClassName()
{
    return "UIControl";
}

void UIControl::Paint(Gdiplus::Graphics &graphics)
{
    if (background_)
        background_->Draw(this, graphics);
}

void UIControl::ClipToShape(Gdiplus::Graphics &graphics)
{
    // A radius of 0 or less leaves the clip untouched.
    if (corner_radius_ <= 0)
        return;
    Gdiplus::GraphicsPath path;
    // The path starts at the origin, so the graphics must already be translated to this control.
    // For example, radius 6 on a 100x30 control intersects the clip with a rounded 100x30
    // rectangle.
    AddRoundRectPath(&path, 0, 0, Width(), Height(), corner_radius_);
    graphics.SetClip(&path, Gdiplus::CombineModeIntersect);
}

LRESULT UIControl::OnEvent(UIEvent *event)
{
    LRESULT result = 0;
    // HandleMessage's return value is dropped here; whether the message was taken lives in
    // handled_. The result is also stored on the event.
    HandleMessage(event->message, event->wParam, event->lParam, &result);
    event->result = result;
    return result;
}

LRESULT UIControl::OnNotify(UINotify *)
{
    return 0;
}

void UIControl::SyncNativeWindow() {}

void UIControl::OnMoved() {}

void UIControl::GetTips(std::wstring *tips)
{
    *tips = tips_;
}

int UIControl::GetDialogCode()
{
    return 0;
}

bool UIControl::IsFocusGroup()
{
    return false;
}

bool UIControl::IsFocusable()
{
    return HasConfig2(UI_CFG2_FOCUSABLE);
}

UIControl *UIControl::GetFocusDelegate()
{
    return nullptr;
}

bool UIControl::OnSetCursor(int, int)
{
    return false;
}

LRESULT UIControl::SendMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled)
{
    UIEvent event;
    event.hwnd = host_ ? host_->GetHWND() : nullptr;
    event.message = message;
    event.wParam = wparam;
    event.lParam = lparam;
    // Every message fills x and y from lparam, but they only mean a point for mouse messages.
    event.x = static_cast<short>(LOWORD(lparam));
    event.y = static_cast<short>(HIWORD(lparam));

    // CurrentEvent always points at the innermost delivery, and the outer one is restored
    // afterwards.
    UIEvent *previous_event = current_event_;
    current_event_ = &event;
    // A delivery nested in another one to this control keeps the outer handled flag.
    int outer_handled = handled_;
    // The reference keeps the control alive even when its handler releases the last other one.
    // After the Release below, only locals are used.
    AddRef();
    handled_ = 0;
    LRESULT result = OnEvent(&event);
    if (handled)
        *handled = handled_ != 0;
    handled_ = outer_handled;
    current_event_ = previous_event;
    Release();   // may destroy the control
    return result;
}

void UIControl::BroadcastMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    // The guard holds this control through the whole broadcast. Children are walked over a copy
    // that holds them, so a handler that removes children does not break the loop.
    UIRefGuard hold(this);
    SendMessage(message, wparam, lparam);
    UIRefListGuard<UIControl> children(children_);
    for (UIControl *child : children)
        child->BroadcastMessage(message, wparam, lparam);
}

int UIControl::FireEvent(const char *name, WPARAM, LPARAM lparam)
{
    UINotify notify;
    notify.sender = this;
    notify.name = name;
    notify.sender_id = id_;
    notify.wParam = 0;
    // wparam never reaches receivers, and lparam is narrowed to int.
    notify.lParam = static_cast<int>(lparam);
    UIRefGuard hold(this);
    // Only the callback sees notify and can set its result; the host gets plain arguments, and its
    // return value is not used.
    if (callback_)
        callback_(callback_receiver_, &notify);
    if (host_)
        host_->Notify(this, name, 0, static_cast<int>(lparam));
    return notify.result;
}

void UIControl::SetEventCallback(void *receiver, UIEventCallback callback)
{
    callback_receiver_ = receiver;
    callback_ = callback;
}

void UIControl::SetConfig(BYTE bits, bool on)
{
    // For example, config_ 0x0C with SetConfig(0x04, false) becomes 0x08.
    config_ = on ? (config_ | bits) : (config_ & ~bits);
}

void UIControl::SetConfig2(BYTE bits, bool on)
{
    config2_ = on ? (config2_ | bits) : (config2_ & ~bits);
}

bool UIControl::ChangeState(int set_bits, int clear_bits)
{
    int old_state = state_;
    // Setting comes first, so clearing wins for a bit named in both. For example, state 0x01 with
    // ChangeState(0x10, 0x01) becomes 0x10.
    int new_state = (state_ | set_bits) & ~clear_bits;
    if (new_state == old_state)
        return false;
    state_ = new_state;
    OnStateChanged(old_state, new_state);
    return true;
}

void UIControl::OnEnable(bool enable, bool from_parent)
{
    // Only a direct call changes the control's own bit; a change passed down by a parent leaves it
    // as it was.
    if (!from_parent)
        SetConfig(UI_CFG_ENABLED, enable);
    // For example, a control with its own bit set whose parent is disabled stays disabled on
    // WM_ENABLE(1, 1).
    bool enabled =
        enable && HasConfig(UI_CFG_ENABLED) && (!parent_ || !parent_->HasState(kUIStateDisabled));
    if (enabled) {
        ChangeState(0, kUIStateDisabled);
    } else {
        ChangeState(kUIStateDisabled, kUIStateHover);
        // A disabled control cannot take the capture, nor keep it: its press is over.
        LetGoOfCapture();
    }
    // The children follow, as they do for visibility; their own enabled bits are kept.
    UIRefListGuard<UIControl> children(children_);
    for (UIControl *child : children)
        child->SendMessage(WM_ENABLE, enabled ? 1 : 0, 1);
}

void UIControl::LetGoOfCapture()
{
    if (host_ && host_->GetCapture() == serial_)
        host_->ReleaseCapture();
}

void UIControl::OnMouseEnter()
{
    // While this control holds the capture, the mouse coming back makes the press look resume.
    bool captured = host_ && host_->GetCapture() == serial_;
    if (captured)
        ChangeState(kUIStatePressed, 0);
    bool hover_changed = ChangeState(kUIStateHover, 0);
    if (hover_changed && RepaintOnHover())
        Invalidate(nullptr);
}

void UIControl::OnMouseLeave()
{
    // Leaving while captured drops only the pressed look; the capture stays.
    if (host_ && host_->GetCapture() == serial_)
        ChangeState(0, kUIStatePressed);
    if (ChangeState(0, kUIStateHover) && RepaintOnHover())
        Invalidate(nullptr);
}
