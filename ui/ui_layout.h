// Layout objects that place a container's children when it is arranged.
#pragma once

#include <string>

#include "ui/ui_refobj.h"

class UIControl;

// The "hzvt" overlay: every child that is not floating gets the whole client area.
// Rows and columns (UIHLayout, UIVLayout) give fixed children their desired size and share
// what is left among the "adj" children.
class UILayout : public UIRefObj {
public:
    // "horz", "vert" or "hzvt" in the first four characters; from the sixth on, "|"-separated
    // name=value pairs. Anything else gives null. The result has one reference.
    static UILayout *CreateFromString(const std::wstring &descriptor);

    virtual void Arrange(UIControl *container);
    // "h" and "v" (integers); other names are ignored.
    virtual void SetAttribute(const std::wstring &name, const std::wstring &value);

    int h() const { return h_; }
    int v() const { return v_; }

protected:
    BYTE arranging_ = 0;
    int h_ = 0;
    int v_ = 0;
};

class UIHLayout : public UILayout {
public:
    UIHLayout() { v_ = -1; }
    void Arrange(UIControl *container) override;
};

class UIVLayout : public UILayout {
public:
    UIVLayout() { h_ = -1; }
    void Arrange(UIControl *container) override;
};
