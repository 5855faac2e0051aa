// Keyboard focus inside a host window: the focused control is a serial, moved by Tab and
// Shift+Tab over the control tree and by the arrow keys inside a focus group.
#pragma once

#include "ui/ui_windows.h"

class UIControl;

// One per container. Holds no references: controls are found by serial on every use.
class FocusManager {
public:
    explicit FocusManager(UIControl *root = nullptr) : root_(root) {}

    // True when the key was consumed by focus navigation (Tab, Shift+Tab, the group keys).
    bool OnKeyDown(WPARAM key);
    // Moves focus to the control with that serial (0 clears it); reason travels to the control
    // as lparam of WM_SETFOCUS. While the native window is inactive (restore set) the serial
    // is only recorded for later.
    void SetFocus(int serial, int reason);
    // Clears focused when the control is gone or no longer below root.
    void ValidateFocus();

    int Focused() const { return focused_; }
    void SetFocused(int serial) { focused_ = serial; }
    int Restore() const { return restore_; }
    void SetRestore(int serial) { restore_ = serial; }

private:
    bool StepInGroup(WPARAM key);

    int focused_ = 0;
    int restore_ = 0;
    UIControl *root_ = nullptr;
};

namespace UI {

// One Tab search over the tree below root, in document order (forward) or its reverse.
class FocusSearch {
public:
    FocusSearch(UIControl *root, bool wrap) : root_(root), wrap_(wrap ? 1 : 0) {}
    virtual ~FocusSearch() = default;

    // The control to focus after start (null: from the beginning or, reverse, the end).
    UIControl *FindNextFocusable(UIControl *start, bool reverse);

private:
    UIControl *Candidate(UIControl *control);
    UIControl *SearchNext(UIControl *control, bool check, bool may_climb);
    UIControl *SearchPrevious(UIControl *control, bool check, bool may_climb, bool may_descend);

    UIControl *root_;
    BYTE wrap_;
    UIControl *skip_group_ = nullptr;
};

}   // namespace UI
