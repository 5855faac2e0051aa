// UIControl: the child list, the host, look-ups, geometry and visibility.
#include "ui/ui_control.h"

#include <algorithm>

#include "ui/ui_host_interface.h"
#include "ui/ui_layout.h"

void UIControl::AddChild(UIControl *child)
{
    if (!child)
        return;
    children_.push_back(child);
    child->parent_ = this;
    if (host_)
        child->SetHost(host_);
}

void UIControl::DestroyChildren()
{
    // A handler that asks for the teardown again while it runs leaves it to the one under way.
    if (destroying_children_)
        return;
    destroying_children_ = true;
    // Every child hears WM_DESTROY while the tree is still whole (a handler may look up its
    // siblings or reach the host through its parent); the walk goes over a copy that holds
    // them all. A child that goes gives back the drop target registered for it.
    {
        UIRefListGuard<UIControl> children(children_);
        for (UIControl *child : children) {
            child->SendMessage(WM_DESTROY, 0, 0);
            if (host_)
                host_->RevokeDropTarget(child->Serial());
        }
    }
    std::vector<UIControl *> released;
    released.swap(children_);
    for (UIControl *child : released) {
        // A child that outlives its parent (someone else holds a reference) keeps no
        // pointer to the torn-down tree.
        child->parent_ = nullptr;
        child->SetHost(nullptr);
        child->Release();
    }
    destroying_children_ = false;
}

void UIControl::RemoveChild(UIControl *child)
{
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end())
        return;
    children_.erase(found);
    child->parent_ = nullptr;
    child->SetHost(nullptr);
    child->Release();
}

void UIControl::SetHost(IUIContainer *host)
{
    if (host_ == host)
        return;
    // A control that leaves its window (taken out of the tree, or the tree torn down) lets go
    // of the capture it holds there, and hears so while it still lives.
    LetGoOfCapture();
    host_ = host;
    if (children_.empty())
        return;
    UIRefListGuard<UIControl> children(children_);
    for (UIControl *child : children)
        child->SetHost(host);
}

UIControl *UIControl::GetRelative(int kind)
{
    switch (kind) {
    case UI_REL_FIRST_CHILD:
        return children_.empty() ? nullptr : children_.front();
    case UI_REL_LAST_CHILD:
        return children_.empty() ? nullptr : children_.back();
    case UI_REL_PREV_SIBLING:
    case UI_REL_NEXT_SIBLING: {
        if (!parent_)
            return nullptr;
        const std::vector<UIControl *> &siblings = parent_->children_;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] != this)
                continue;
            if (kind == UI_REL_PREV_SIBLING)
                return i > 0 ? siblings[i - 1] : nullptr;
            return i + 1 < siblings.size() ? siblings[i + 1] : nullptr;
        }
        return nullptr;
    }
    case UI_REL_PARENT:
        return parent_;
    default:
        return nullptr;
    }
}

UIControl *UIControl::GetRoot()
{
    UIControl *control = this;
    while (control->parent_)
        control = control->parent_;
    return control;
}

UIControl *UIControl::FindById(const std::wstring &id)
{
    if (id_ == id)
        return this;
    for (UIControl *child : children_) {
        if (UIControl *found = child->FindById(id))
            return found;
    }
    return nullptr;
}

UIControl *UIControl::ChildFromPoint(int x, int y)
{
    if (!OpenToMouse())
        return nullptr;
    POINT point = {x, y};
    if (!::PtInRect(&position_, point))
        return nullptr;
    int local_x = x - position_.left;
    int local_y = y - position_.top;
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        if (UIControl *hit = (*child)->ChildFromPoint(local_x, local_y))
            return hit;
    }
    return HasConfig(UI_CFG_HITTEST) ? this : nullptr;
}

bool UIControl::ReachableByMouse() const
{
    for (const UIControl *control = this; control; control = control->parent_) {
        if (!control->OpenToMouse())
            return false;
    }
    return true;
}

bool UIControl::HitTest(POINT point)
{
    for (UIControl *control = this; control; control = control->parent_) {
        point.x -= control->position_.left;
        point.y -= control->position_.top;
    }
    return point.x >= 0 && point.y >= 0 && point.x < Width() && point.y < Height();
}

void UIControl::GetPadding(RECT *padding)
{
    *padding = padding_;
}

void UIControl::GetClientRect(RECT *rect)
{
    RECT padding;
    GetPadding(&padding);
    rect->left = padding.left;
    rect->top = padding.top;
    rect->right = Width() - padding.right;
    rect->bottom = Height() - padding.bottom;
}

void UIControl::GetDesiredSize(int *width, int *height)
{
    if (HasConfig2(UI_CFG2_ADJ)) {
        *width = 0;
        *height = 0;
        return;
    }
    *width = Width();
    *height = Height();
    if (!parent_)
        return;
    RECT client;
    parent_->GetClientRect(&client);
    int client_width = client.right - client.left;
    int client_height = client.bottom - client.top;
    if (HasConfig(UI_CFG_FILL_PARENT)) {
        *width = client_width;
        *height = client_height;
    }
    if (HasConfig2(UI_CFG2_WIDTH_PARENT))
        *width = client_width;
    if (HasConfig2(UI_CFG2_HEIGHT_PARENT))
        *height = client_height;
}

void UIControl::Arrange()
{
    if (layout_) {
        UIRefGuard hold(layout_);
        layout_->Arrange(this);
    } else {
        RECT client;
        GetClientRect(&client);
        bool fill_all = HasConfig2(UI_CFG2_CONTAINER);
        UIRefListGuard<UIControl> children(children_);
        for (UIControl *child : children) {
            if (fill_all || child->HasConfig(UI_CFG_FILL_PARENT))
                child->SetPos(client.left, client.top, client.right - client.left,
                              client.bottom - client.top);
        }
    }
    Invalidate(nullptr);
}

void UIControl::Invalidate(const RECT *rect)
{
    if (!HasConfig(UI_CFG_VISIBLE))
        return;
    RECT area = rect ? *rect : UIControlBounds(*this);
    ::OffsetRect(&area, position_.left, position_.top);
    if (parent_)
        parent_->Invalidate(&area);
}

void UIControl::SetPos(int x, int y, int width, int height)
{
    RECT next = {x, y, x + width, y + height};
    if (::EqualRect(&next, &position_)) {
        Arrange();
        Invalidate(nullptr);
        return;
    }
    Invalidate(nullptr);
    position_ = next;
    SendMessage(WM_SIZE, 0, MAKELPARAM(width, height));
    Invalidate(nullptr);
}

void UIControl::MoveTo(int x, int y, int width, int height)
{
    RECT next = {x, y, x + width, y + height};
    if (::EqualRect(&next, &position_))
        return;
    bool resized = width != Width() || height != Height();
    Invalidate(nullptr);
    position_ = next;
    if (resized || HasConfig2(UI_CFG2_NEEDS_ARRANGE)) {
        SetConfig2(UI_CFG2_NEEDS_ARRANGE, false);
        Arrange();
    }
    OnMoved();
    Invalidate(nullptr);
}

void UIControl::SetVisible(bool show, bool from_parent)
{
    UIRefGuard hold(this);
    // The area is repainted while the control still counts as visible, so that hiding it
    // does not leave its last picture on the window.
    if (!show && !from_parent && HasConfig(UI_CFG_VISIBLE))
        Invalidate(nullptr);
    if (!from_parent)
        SetConfig(UI_CFG_VISIBLE, show);
    bool visible =
        show && HasConfig(UI_CFG_VISIBLE) && (!parent_ || !parent_->HasState(kUIStateHidden));
    if (visible)
        ChangeState(0, kUIStateHidden);
    else
        ChangeState(kUIStateHidden, 0);

    UIRefListGuard<UIControl> children(children_);
    for (UIControl *child : children)
        child->SendMessage(WM_SHOWWINDOW, visible ? 1 : 0, 1);
    if (!visible && host_) {
        if (host_->GetFocus() == serial_)
            host_->SetFocus(0);
        LetGoOfCapture();
    }
    Invalidate(nullptr);
}
