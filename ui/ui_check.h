// Two-state controls built on the button: a check box draws a check image beside its text and
// toggles on click ("checkchanged"); a radio box also unchecks the other radio boxes of its
// group; a switch shows a second set of state backgrounds while it is on.
#pragma once

#include "ui/ui_windows.h"

#include <string>

#include "ui/ui_button.h"

class UICheckBox : public UIButton {
public:
    UICheckBox();
    ~UICheckBox() override;

    const char *GetClassName() override;
    // "xlabel", "ylabel", "ckimg" and "unckimg" (four-frame strips), "rcbox" (box x,y,w,h),
    // "check" (no event, no repaint); then UIButton's.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    // The check image for the state, centred vertically in the box's column; the background;
    // the text from xlabel.
    void Paint(Gdiplus::Graphics &graphics) override;
    LRESULT OnEvent(UIEvent *event) override;
    void GetTextRect(RECT *rect) override;
    // Toggles, then "checkchanged" with the new state; no "click", no button group.
    void OnClick() override;
    // Called after the check state changed (also by a program that set it).
    virtual void OnCheckChanged();

    bool Checked() const { return checked_ != 0; }
    void SetChecked(bool checked) { checked_ = checked ? 1 : 0; }
    const RECT &BoxRect() const { return box_; }

protected:
    UIRender *checked_images_[4] = {};
    UIRender *unchecked_images_[4] = {};
    BYTE checked_ = 0;
    int xlabel_ = 24;
    int ylabel_ = 0;
    RECT box_ = {0, 0, 20, 20};
};

class UIRadioBox : public UICheckBox {
public:
    const char *GetClassName() override;
    // "group" is the radio group (independent of a button's group) and goes no further.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    // Once checked, unchecks the checked radio boxes of its group among its siblings.
    void OnCheckChanged() override;

    const std::wstring &RadioGroup() const { return radio_group_; }

private:
    std::wstring radio_group_;
};

class UISwitch : public UIButton {
public:
    ~UISwitch() override;

    const char *GetClassName() override;
    // "btn2" (a four-frame strip) and "bkn2", "bkh2", "bkp2", "bkd2": the backgrounds while
    // on; then UIButton's.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    UIRender *GetStateRenderer(int index) override;
    // Toggles, then "checkchanged" and "click".
    void OnClick() override;

    bool On() const { return on_ != 0; }

private:
    UIRender *on_renders_[4] = {};
    BYTE on_ = 0;
};
