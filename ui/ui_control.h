// UIControl: the base of every element of a window.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include "ui/ui_event.h"
#include "ui/ui_refobj.h"

class IUIContainer;
class UILayout;
class UIRender;

// State bits (UIControl::State).
constexpr int kUIStateHover = 0x01;
constexpr int kUIStatePressed = 0x02;
constexpr int kUIStateHidden = 0x08;
constexpr int kUIStateDisabled = 0x10;

// Configuration bits (UIControl::Config).
constexpr BYTE UI_CFG_SELECTED = 0x01;
constexpr BYTE UI_CFG_FILL_PARENT = 0x02;   // "pos" "parent"
constexpr BYTE UI_CFG_VISIBLE = 0x04;
constexpr BYTE UI_CFG_ENABLED = 0x08;
constexpr BYTE UI_CFG_HITTEST = 0x10;
constexpr BYTE UI_CFG_FLOAT = 0x40;   // layouts skip it

// Second configuration bits (UIControl::Config2).
constexpr BYTE UI_CFG2_ADJ = 0x01;         // shares left-over space in a layout
constexpr BYTE UI_CFG2_CONTAINER = 0x02;   // children fill the client area
constexpr BYTE UI_CFG2_NEEDS_ARRANGE = 0x04;
constexpr BYTE UI_CFG2_WIDTH_PARENT = 0x08;
constexpr BYTE UI_CFG2_HEIGHT_PARENT = 0x10;
constexpr BYTE UI_CFG2_FOCUSABLE = 0x20;

// GetDialogCode bits.
constexpr int UI_DLGC_WANTTAB = 0x02;
constexpr int UI_DLGC_WANTSYSKEYS = 0x04;

// Messages the container sends when the mouse enters and leaves a control.
constexpr UINT UI_WM_MOUSEHOVER = WM_MOUSEHOVER;   // 673
constexpr UINT UI_WM_MOUSELEAVE = WM_MOUSELEAVE;   // 675

// GetRelative kinds.
constexpr int UI_REL_FIRST_CHILD = 0;
constexpr int UI_REL_LAST_CHILD = 1;
constexpr int UI_REL_PREV_SIBLING = 2;
constexpr int UI_REL_NEXT_SIBLING = 3;
constexpr int UI_REL_PARENT = 4;

// A rectangle in its parent with owned children, a text, an id, state and configuration bits,
// an optional background renderer and layout, and the host through which it reaches the
// native window. Created with one reference; a parent holds one reference per child.
class UIControl : public UIRefObj {
public:
    UIControl();
    ~UIControl() override;
    // Leaves the registry before any part of the object is destroyed, then deletes it.
    void Destroy() override;

    virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
    virtual LRESULT OnCreate(LPARAM lparam);
    virtual bool HandleControlMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
    virtual void OnStateChanged(int old_state, int new_state);
    virtual bool RepaintOnHover();
    virtual void OnRButtonUp(int x, int y);
    virtual const char *GetClassName();
    virtual bool SetAttribute(const std::wstring &name, const std::wstring &value);
    virtual void Paint(Gdiplus::Graphics &graphics);
    virtual void ClipToShape(Gdiplus::Graphics &graphics);
    virtual void GetDesiredSize(int *width, int *height);
    virtual LRESULT OnEvent(UIEvent *event);
    virtual void GetPadding(RECT *padding);
    virtual void GetClientRect(RECT *rect);
    virtual void Arrange();
    // rect is in this control's coordinates; null means the whole control.
    virtual void Invalidate(const RECT *rect);
    virtual LRESULT OnNotify(UINotify *notify);
    virtual void SyncNativeWindow();
    virtual void OnMoved();
    virtual void GetTips(std::wstring *tips);
    virtual int GetDialogCode();
    virtual bool IsFocusGroup();
    virtual bool IsFocusable();
    virtual UIControl *GetFocusDelegate();
    // point is in host client coordinates.
    virtual bool HitTest(POINT point);
    virtual bool OnSetCursor(int x, int y);

    // Synchronous delivery; the control is kept alive for the call.
    LRESULT SendMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled = nullptr);
    // SendMessage to this control and then to every descendant, depth first.
    void BroadcastMessage(UINT message, WPARAM wparam, LPARAM lparam);
    // Hands the event to the bound callback, then to the host. Receivers see wparam 0.
    int FireEvent(const char *name, WPARAM wparam, LPARAM lparam);
    void SetEventCallback(void *receiver, UIEventCallback callback);

    // Takes over the caller's reference to child.
    void AddChild(UIControl *child);
    // WM_DESTROY to each child, then detaches and releases it.
    void DestroyChildren();
    // Takes a child out of the list (no WM_DESTROY), clears its parent and host, and releases
    // the reference the list held. Nothing when it is no child of this control.
    void RemoveChild(UIControl *child);
    void SetHost(IUIContainer *host);
    UIControl *GetRelative(int kind);
    UIControl *GetRoot();
    UIControl *FindById(const std::wstring &id);
    // x, y in the parent's coordinates. A control that is not OpenToMouse refuses the point
    // for itself and its whole subtree.
    UIControl *ChildFromPoint(int x, int y);
    // The hit-test rule of one control: its visible and enabled configuration bits are set.
    bool OpenToMouse() const { return HasConfig(UI_CFG_VISIBLE) && HasConfig(UI_CFG_ENABLED); }
    // This control and every ancestor are OpenToMouse: hit-testing can reach it.
    bool ReachableByMouse() const;
    void SetPos(int x, int y, int width, int height);
    void MoveTo(int x, int y, int width, int height);
    void SetVisible(bool show, bool from_parent);

    int Serial() const { return serial_; }
    UIControl *Parent() const { return parent_; }
    IUIContainer *Host() const { return host_; }
    const std::vector<UIControl *> &Children() const { return children_; }
    const RECT &Position() const { return position_; }
    int Width() const { return position_.right - position_.left; }
    int Height() const { return position_.bottom - position_.top; }
    const std::wstring &Text() const { return text_; }
    const std::wstring &Id() const { return id_; }
    const std::wstring &Tips() const { return tips_; }
    UILayout *Layout() const { return layout_; }
    UIRender *Background() const { return background_; }
    UIEvent *CurrentEvent() const { return current_event_; }
    int CornerRadius() const { return corner_radius_; }
    int Cursor() const { return cursor_; }

    int State() const { return state_; }
    bool HasState(int bits) const { return (state_ & bits) != 0; }
    BYTE Config() const { return config_; }
    bool HasConfig(BYTE bits) const { return (config_ & bits) != 0; }
    void SetConfig(BYTE bits, bool on);
    BYTE Config2() const { return config2_; }
    bool HasConfig2(BYTE bits) const { return (config2_ & bits) != 0; }
    void SetConfig2(BYTE bits, bool on);

    // The handled flag of the delivery in progress; a handler clears it to pass a message on.
    bool IsHandled() const { return handled_ != 0; }
    void SetHandled(bool handled) { handled_ = handled ? 1 : 0; }

protected:
    // Removes the control from the registry; from then on its serial resolves to null. Called
    // by Destroy; a class whose objects are deleted directly calls it first in its destructor.
    void LeaveRegistry();
    // Changes the state bits and calls OnStateChanged when they changed; true when changed.
    bool ChangeState(int set_bits, int clear_bits);

    int handled_ = 0;
    int serial_ = 0;
    RECT position_ = {};
    RECT padding_ = {};
    std::wstring text_;
    std::wstring tips_;
    UIControl *parent_ = nullptr;
    UILayout *layout_ = nullptr;
    UIRender *background_ = nullptr;
    IUIContainer *host_ = nullptr;
    UIEvent *current_event_ = nullptr;
    void *callback_receiver_ = nullptr;
    UIEventCallback callback_ = nullptr;
    int corner_radius_ = 0;
    int state_ = 0;
    BYTE config_ = UI_CFG_VISIBLE | UI_CFG_ENABLED | UI_CFG_HITTEST;
    BYTE config2_ = UI_CFG2_NEEDS_ARRANGE;
    int cursor_ = 32512;   // IDC_ARROW
    std::wstring id_;
    std::vector<UIControl *> children_;

private:
    bool registered_ = false;
    bool destroying_children_ = false;
    bool HandleBaseMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
    void OnEnable(bool enable, bool from_parent);
    // Lets go of the host's capture when this control holds it; the host tells the control.
    void LetGoOfCapture();
    void OnMouseEnter();
    void OnMouseLeave();
    void SetSizeAttribute(bool width, const std::wstring &value);
};

// A view of a control's rectangle from (0, 0).
inline RECT UIControlBounds(const UIControl &control)
{
    return RECT{0, 0, control.Width(), control.Height()};
}
