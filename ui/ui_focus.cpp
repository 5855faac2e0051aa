#include "ui/ui_focus.h"

#include "ui/ui_control.h"
#include "ui/ui_registry.h"

namespace {

bool KeyHeld(int virtual_key)
{
    return ::GetKeyState(virtual_key) < 0;
}

bool CanTakeFocus(UIControl *control)
{
    return control->IsFocusable() && !control->HasState(kUIStateHidden | kUIStateDisabled);
}

}   // namespace

namespace UI {

// The control that takes focus for control, or null when neither qualifies.
UIControl *FocusSearch::Candidate(UIControl *control)
{
    if (!CanTakeFocus(control))
        return nullptr;
    if (skip_group_ && control->IsFocusGroup() && control->Parent() == skip_group_)
        return nullptr;
    UIControl *delegate = control->GetFocusDelegate();
    if (!delegate)
        delegate = control;
    return CanTakeFocus(delegate) ? delegate : nullptr;
}

// Document order (pre-order) from control.
UIControl *FocusSearch::SearchNext(UIControl *control, bool check, bool may_climb)
{
    for (;;) {
        if (check) {
            if (UIControl *found = Candidate(control))
                return found;
        }
        if (UIControl *first = control->GetRelative(UI_REL_FIRST_CHILD)) {
            if (UIControl *found = SearchNext(first, true, false))
                return found;
        }
        if (UIControl *next = control->GetRelative(UI_REL_NEXT_SIBLING)) {
            if (UIControl *found = SearchNext(next, true, false))
                return found;
        }
        if (!may_climb)
            return nullptr;
        // Ancestors come before their children, so climbing goes on at the next sibling of
        // the nearest ancestor that has one.
        UIControl *next = nullptr;
        for (UIControl *ancestor = control->Parent(); ancestor; ancestor = ancestor->Parent()) {
            if (!ancestor->Parent())
                return nullptr;
            next = ancestor->GetRelative(UI_REL_NEXT_SIBLING);
            if (next)
                break;
        }
        if (!next)
            return nullptr;
        control = next;
        check = true;
    }
}

// The reverse order: children (last first) before their parent.
UIControl *FocusSearch::SearchPrevious(UIControl *control, bool check, bool may_climb,
                                       bool may_descend)
{
    for (;;) {
        if (may_descend) {
            if (UIControl *last = control->GetRelative(UI_REL_LAST_CHILD)) {
                if (UIControl *found = SearchPrevious(last, true, false, true))
                    return found;
            }
        }
        if (check) {
            if (UIControl *found = Candidate(control))
                return found;
        }
        if (UIControl *previous = control->GetRelative(UI_REL_PREV_SIBLING)) {
            control = previous;
            check = true;
            may_descend = true;
            continue;
        }
        if (may_climb && control->Parent()) {
            control = control->Parent();
            check = true;
            may_descend = false;
            continue;
        }
        return nullptr;
    }
}

UIControl *FocusSearch::FindNextFocusable(UIControl *start, bool reverse)
{
    if (!root_ || !root_->GetRelative(UI_REL_FIRST_CHILD))
        return nullptr;
    for (;;) {
        bool check_start = false;
        if (!start) {
            check_start = true;
            if (reverse) {
                start = root_;
                while (UIControl *last = start->GetRelative(UI_REL_LAST_CHILD))
                    start = last;
            } else {
                start = root_->GetRelative(UI_REL_FIRST_CHILD);
            }
        }
        // Tab leaves a focus group instead of visiting its other members.
        skip_group_ = start->IsFocusGroup() ? start->Parent() : nullptr;
        UIControl *found;
        if (reverse)
            found = SearchPrevious(start, check_start, true, !CanTakeFocus(start));
        else
            found = SearchNext(start, check_start, true);
        if (found || !wrap_)
            return found;
        wrap_ = 0;
        start = nullptr;
    }
}

}   // namespace UI

bool FocusManager::OnKeyDown(WPARAM key)
{
    if (key == VK_TAB) {
        UIControl *focused = ResolveControl(focused_);
        bool wants_tab = focused && (focused->GetDialogCode() & UI_DLGC_WANTTAB);
        if (!wants_tab && !KeyHeld(VK_CONTROL)) {
            bool reverse = KeyHeld(VK_SHIFT);
            ValidateFocus();
            UI::FocusSearch search(root_, true);
            UIControl *next = search.FindNextFocusable(ResolveControl(focused_), reverse);
            if (next)
                SetFocus(next->Serial(), 1);
            return true;
        }
    }
    return StepInGroup(key);
}

// Arrow keys (and every other key that gets here) move between the members of a focus group.
// Right and Down go to the previous member, every other key to the next; the walk wraps.
bool FocusManager::StepInGroup(WPARAM key)
{
    UIControl *focused = ResolveControl(focused_);
    if (!focused || !focused->IsFocusGroup())
        return false;
    UIControl *parent = focused->Parent();
    if (!parent)
        return true;
    bool backwards = key == VK_RIGHT || key == VK_DOWN;
    int step = backwards ? UI_REL_PREV_SIBLING : UI_REL_NEXT_SIBLING;
    for (UIControl *sibling = focused->GetRelative(step); sibling;
         sibling = sibling->GetRelative(step)) {
        if (sibling->IsFocusGroup()) {
            SetFocus(sibling->Serial(), 1);
            return true;
        }
    }
    UIControl *sibling = parent->GetRelative(backwards ? UI_REL_LAST_CHILD : UI_REL_FIRST_CHILD);
    for (; sibling; sibling = sibling->GetRelative(step)) {
        if (sibling->IsFocusGroup()) {
            SetFocus(sibling->Serial(), 1);
            break;
        }
    }
    return true;
}

void FocusManager::SetFocus(int serial, int reason)
{
    if (serial == focused_) {
        if (serial == 0 && restore_ != 0)
            restore_ = 0;
        return;
    }
    if (restore_ != 0) {
        restore_ = serial;   // the native window is inactive: remember for its activation
        return;
    }
    UIControl *old_control = ResolveControl(focused_);
    focused_ = 0;
    if (old_control)
        old_control->SendMessage(WM_KILLFOCUS, static_cast<WPARAM>(serial), 0);
    // Looked up after the old control has had its say: the kill-focus handler may have
    // destroyed the new one.
    UIControl *new_control = ResolveControl(serial);
    if (new_control && !new_control->HasState(kUIStateDisabled) && new_control->IsFocusable()) {
        focused_ = serial;
        new_control->SendMessage(WM_SETFOCUS, 0, static_cast<LPARAM>(reason));
    }
}

void FocusManager::ValidateFocus()
{
    if (focused_ == 0)
        return;
    UIControl *control = ResolveControl(focused_);
    if (!control || control->GetRoot() != root_)
        focused_ = 0;
}
