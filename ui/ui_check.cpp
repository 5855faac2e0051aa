/*
 * Check boxes, radio boxes and switches built on UIButton. A check box paints one of two
 * four-frame strips, chosen by its checked flag and render state and centred vertically in the box
 * rectangle, then its text from (xlabel, ylabel). A click toggles the flag, runs OnCheckChanged
 * and raises "checkchanged". A radio box uses OnCheckChanged to uncheck the radio siblings in its
 * group. A switch swaps in a second set of state renderers while it is on and raises both
 * "checkchanged" and "click".
 */
#include "ui/ui_check.h"

#include <cstring>

#include "ui/ui_attr.h"

UICheckBox::UICheckBox() = default;

UICheckBox::~UICheckBox()
{
    ReleaseRenderers(checked_images_);
    ReleaseRenderers(unchecked_images_);
}

const char *UICheckBox::GetClassName()
{
    return "UICheckBox";
}

bool UICheckBox::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"xlabel")
        xlabel_ = ClampCoordinate(ParseInt(value));
    else if (name == L"ylabel")
        ylabel_ = ClampCoordinate(ParseInt(value));
    else if (name == L"ckimg")
        MakeFrameRenderers(value, false, checked_images_);
    else if (name == L"unckimg")
        MakeFrameRenderers(value, false, unchecked_images_);
    else if (name == L"rcbox")
        ParseBox(value, &box_);
    else if (name == L"check")
        checked_ = ParseBool(value) ? 1 : 0;
    // Every pair, including the check box's own, continues through the button and the label.
    return UIButton::SetAttribute(name, value);
}

void UICheckBox::Paint(Gdiplus::Graphics &graphics)
{
    const int state = RenderStateIndex(this);
    UIRender *image = checked_ ? checked_images_[state] : unchecked_images_[state];
    if (image) {
        const int box_height = box_.bottom - box_.top;
        // For example, height 30 and box 0,0,16,16 give y = 15 - 8 = 7, so the image spans 7 to
        // 23. The box's own top is used only for its height, its left and right for the horizontal
        // span.
        const int y = Height() / 2 - box_height / 2;
        image->SetDestRect(RECT{box_.left, y, box_.right, y + box_height});
        image->Draw(this, graphics);
    }
    // The alignment is set again on every paint, so it overrides any alignment given through
    // attributes.
    text_render_->SetAlignment(0, 1);
    UIControl::Paint(graphics);
    PaintText(graphics);
}

LRESULT UICheckBox::OnEvent(UIEvent *event)
{
    return UIButton::OnEvent(event);
}

// The label starts at (xlabel, ylabel) and runs to the control's bottom-right corner, without the
// text renderer's inset or xstart and xend.
void UICheckBox::GetTextRect(RECT *rect)
{
    *rect = RECT{xlabel_, ylabel_, Width(), Height()};
}

void UICheckBox::OnClick()
{
    // This replaces the button's OnClick, so there is no group selection and no "click" event; the
    // new state goes out as the event's second argument.
    checked_ = checked_ ? 0 : 1;
    OnCheckChanged();
    FireEvent("checkchanged", 0, checked_);
    Invalidate(nullptr);
}

void UICheckBox::OnCheckChanged() {}

const char *UIRadioBox::GetClassName()
{
    return "UIRadioBox";
}

bool UIRadioBox::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // The radio's group is stored apart from the button's tab group and returns at once, so a
    // radio never reaches SelectInGroup's group or the label.
    if (name == L"group") {
        radio_group_ = value;
        return true;
    }
    return UICheckBox::SetAttribute(name, value);
}

void UIRadioBox::OnCheckChanged()
{
    // Only a radio that has just become checked clears the others; unchecking does nothing here.
    if (!checked_ || radio_group_.empty() || !parent_)
        return;
    UIRefListGuard<UIControl> siblings(parent_->Children());
    for (UIControl *sibling : siblings) {
        if (sibling == this || std::strcmp(sibling->GetClassName(), "UIRadioBox") != 0)
            continue;
        auto *radio = static_cast<UIRadioBox *>(sibling);
        if (radio->radio_group_ != radio_group_ || !radio->checked_)
            continue;
        // The sibling is cleared directly, so it raises no event, and its own OnCheckChanged
        // returns at once because it is now unchecked.
        radio->checked_ = 0;
        radio->OnCheckChanged();
        radio->Invalidate(nullptr);
    }
}

UISwitch::~UISwitch()
{
    ReleaseRenderers(on_renders_);
}

const char *UISwitch::GetClassName()
{
    return "UISwitch";
}

bool UISwitch::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    static const wchar_t *const kOnNames[4] = {L"bkn2", L"bkh2", L"bkp2", L"bkd2"};
    if (name == L"btn2") {
        MakeFrameRenderers(value, false, on_renders_);
    } else {
        for (int i = 0; i < 4; ++i) {
            if (name == kOnNames[i]) {
                UIReleaseAndClear(on_renders_[i]);
                on_renders_[i] = UIRender::CreateFromString(value);
            }
        }
    }
    return UIButton::SetAttribute(name, value);
}

UIRender *UISwitch::GetStateRenderer(int index)
{
    // While off, the button's renderers apply; while on, the second set applies with the same
    // fallback to slot 0.
    if (!on_)
        return UIButton::GetStateRenderer(index);
    if (index >= 0 && index < 4 && on_renders_[index])
        return on_renders_[index];
    return on_renders_[0];
}

void UISwitch::OnClick()
{
    // A switch does no group selection; it raises "checkchanged" with no state argument and then
    // "click".
    on_ = on_ ? 0 : 1;
    Invalidate(nullptr);
    FireEvent("checkchanged", 0, 0);
    FireEvent("click", 0, 0);
    Invalidate(nullptr);
}
