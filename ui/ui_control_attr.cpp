// UIControl: the attributes every control understands.
#include "ui/ui_control.h"

#include "ui/ui_attr.h"
#include "ui/ui_layout.h"
#include "ui/ui_render.h"

namespace {

int CursorFromName(const std::wstring &name)
{
    // Unknown names, the empty one included, fall back to the arrow.
    if (name == L"hand")
        return 32649;   // IDC_HAND
    if (name == L"cross")
        return 32515;   // IDC_CROSS
    if (name == L"wait")
        return 32514;   // IDC_WAIT
    return 32512;       // IDC_ARROW
}

}   // namespace

// "width" and "height": "parent" follows the parent's size, anything else is a number of pixels.
void UIControl::SetSizeAttribute(bool width, const std::wstring &value)
{
    if (value == L"parent") {
        SetConfig2(width ? UI_CFG2_WIDTH_PARENT : UI_CFG2_HEIGHT_PARENT, true);
        // Without a parent only the flag is set; GetDesiredSize reads it at layout time.
        if (parent_) {
            if (width)
                position_.right = position_.left + parent_->Width();
            else
                position_.bottom = position_.top + parent_->Height();
        }
    } else if (width) {
        // The left edge stays, and the right edge moves to the parsed and clamped width.
        position_.right = position_.left + ClampSize(ParseInt(value));
    } else {
        position_.bottom = position_.top + ClampSize(ParseInt(value));
    }
    // Arrange runs in every case, which also repaints.
    Arrange();
}

bool UIControl::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"css") {
        // Each pair of the named style goes through SetAttribute. An unknown style does nothing.
        if (const UIStyle *style = FindStyle(value)) {
            for (const auto &pair : *style)
                SetAttribute(pair.first, pair.second);
        }
    } else if (name == L"tips") {
        tips_ = value;
    } else if (name == L"height") {
        SetSizeAttribute(false, value);
    } else if (name == L"width") {
        SetSizeAttribute(true, value);
    } else if (name == L"adj") {
        SetConfig2(UI_CFG2_ADJ, ParseBool(value));
    } else if (name == L"container") {
        SetConfig2(UI_CFG2_CONTAINER, ParseBool(value));
    } else if (name == L"float") {
        SetConfig(UI_CFG_FLOAT, ParseBool(value));
    } else if (name == L"pos") {
        if (value == L"parent") {
            SetConfig(UI_CFG_FILL_PARENT, true);
            if (parent_)
                MoveTo(0, 0, parent_->Width(), parent_->Height());
        } else {
            RECT box = {};
            ParseBox(value, &box);
            // The box is read as edges, so 10,20,110,50 becomes MoveTo(10, 20, 100, 30).
            MoveTo(box.left, box.top, box.right - box.left, box.bottom - box.top);
        }
    } else if (name == L"cursor") {
        cursor_ = CursorFromName(value);
    } else if (name == L"select") {
        SetConfig(UI_CFG_SELECTED, ParseBool(value));
    } else if (name == L"visible") {
        // These set bits only: no WM_SHOWWINDOW or WM_ENABLE, no state change and no repaint
        // follow.
        SetConfig(UI_CFG_VISIBLE, ParseBool(value));
    } else if (name == L"enable") {
        SetConfig(UI_CFG_ENABLED, ParseBool(value));
    } else if (name == L"hit") {
        SetConfig(UI_CFG_HITTEST, ParseBool(value));
    } else if (name == L"layout") {
        UILayout *previous = layout_;
        layout_ = UILayout::CreateFromString(value);
        // The new object is stored before the old one is released, so the field never points at a
        // released object.
        if (previous)
            previous->Release();
    } else if (name == L"back") {
        UIRender *previous = background_;
        background_ = UIRender::CreateFromString(value);
        if (previous)
            previous->Release();
        Invalidate(nullptr);
    } else if (name == L"txt") {
        // Going through WM_SETTEXT stores a copy of the text and repaints.
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    } else if (name == L"id") {
        id_ = value;
    } else if (name == L"rgn") {
        // The radius is what ClipToShape uses to round the control.
        corner_radius_ = ClampSize(ParseInt(value));
    } else if (name == L"padding") {
        ParseList4(value, &padding_);
    }
    // Unknown names are ignored and still report true.
    return true;
}
