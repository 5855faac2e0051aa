// The colour renderer: a fill and a one-pixel outline per state, square or rounded.
#include "ui/ui_render.h"

#include "ui/draw_shapes.h"
#include "ui/ui_attr.h"
#include "ui/ui_control.h"

namespace {

// Which of the four states a name sets: -1 none, 4 all four.
int FillIndex(const std::wstring &name)
{
    // Each state has a letter name and a digit name: "clrh" and "clr1" both return 1, and plain
    // "clr" returns 4, so SetStates writes all four states.
    if (name == L"clr")
        return 4;
    if (name == L"clrn")
        return 0;
    if (name == L"clrh" || name == L"clr1")
        return 1;
    if (name == L"clrp" || name == L"clr2")
        return 2;
    if (name == L"clrd" || name == L"clr3")
        return 3;
    return -1;
}

// Same scheme as FillIndex, using the "border" prefix.
int BorderIndex(const std::wstring &name)
{
    if (name == L"border")
        return 4;
    if (name == L"bordern")
        return 0;
    if (name == L"borderh" || name == L"border1")
        return 1;
    if (name == L"borderp" || name == L"border2")
        return 2;
    if (name == L"borderd" || name == L"border3")
        return 3;
    return -1;
}

void SetStates(Gdiplus::ARGB (&colours)[4], int index, Gdiplus::ARGB colour)
{
    for (int i = 0; i < 4; ++i) {
        // Index 4 matches every slot, 0 to 3 match one slot, and -1 matches none.
        if (index == 4 || index == i)
            colours[i] = colour;
    }
}

}   // namespace

void UIRenderColor::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // Names are tried in order: "round" first, then fill names, then border names. Unknown names
    // are ignored.
    if (name == L"round") {
        radius_ = ClampSize(ParseInt(value));
    } else if (int fill = FillIndex(name); fill >= 0) {
        SetStates(fills_, fill, ParseColor(value));
    } else if (int border = BorderIndex(name); border >= 0) {
        SetStates(borders_, border, ParseColor(value));
    }
}

void UIRenderColor::SetDestRect(const RECT &) {}

void UIRenderColor::Draw(UIControl *control, Gdiplus::Graphics &graphics)
{
    // Colours default to 0, so a state that was never set fills with a fully transparent colour
    // and draws no outline.
    const int state = RenderStateIndex(control);
    const int width = control->Width(), height = control->Height();
    const Gdiplus::ARGB fill = fills_[state], border = borders_[state];
    // A nonzero radius uses the rounded-shape helpers and returns before the square path.
    if (radius_ != 0) {
        FillRoundRect(graphics, 0, 0, width, height, radius_, fill);
        if (border != 0)
            DrawRoundRectOutline(graphics, 0, 0, width - 1, height - 1, radius_, border);
        return;
    }
    Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
    if ((fill >> 24) == 0xFF) {
        // An opaque fill replaces what is under it: the same pixels, sooner.
        Gdiplus::CompositingMode mode = graphics.GetCompositingMode();
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        graphics.FillRectangle(&brush, 0, 0, width, height);
        // Restores the caller's mode, so later drawing on the same graphics blends again.
        graphics.SetCompositingMode(mode);
    } else {
        graphics.FillRectangle(&brush, 0, 0, width, height);
    }
    if (border != 0) {
        Gdiplus::Pen pen{Gdiplus::Color(border), 1.0f};
        // The outline spans width-1 by height-1 because a one-pixel pen on the right and bottom
        // edges would land outside the control; a 100x20 control is outlined from 0 to 99 and from
        // 0 to 19.
        graphics.DrawRectangle(&pen, 0, 0, width - 1, height - 1);
    }
}
