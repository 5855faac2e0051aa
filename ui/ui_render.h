// Renderers: small reference-counted drawing objects that a control owns and asks to paint
// itself into the control's area ("back" and the controls' per-state pieces).
#pragma once

#include <string>

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include "ui/ui_refobj.h"

class UIControl;

class UIRender : public UIRefObj {
public:
    // A renderer from a descriptor: a kind prefix ("img:", "txt:", "clr:") followed by
    // "|"-separated name=value pairs. Null for an unknown prefix. The result has one reference.
    static UIRender* CreateFromString(const std::wstring& descriptor);

    // Draws in the control's own coordinates (the graphics is already translated).
    virtual void Draw(UIControl* control, Gdiplus::Graphics& graphics) = 0;
    virtual void SetAttribute(const std::wstring& name, const std::wstring& value) = 0;
    virtual void SetDestRect(const RECT& rect) = 0;

    // Applies "|"-separated name=value pairs in order; a "css" pair applies the named style.
    void ApplyAttributes(const std::wstring& pairs);
};
