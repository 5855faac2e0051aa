// Labels, buttons and links. A label shows its text through its own text renderer; a button
// adds four state backgrounds, press-and-release handling that raises "click", keyboard focus
// and an optional tab group whose members select one another and show their pages; a link is
// a button under another class name.
#pragma once

#include "ui/ui_windows.h"

#include <string>

#include "ui/ui_control.h"
#include "ui/ui_render.h"

class UILabel : public UIControl {
public:
    UILabel();
    ~UILabel() override;

    const char *GetClassName() override;
    // Every pair is given to the text renderer first ("clr", "font", "horz", ...); then
    // "txtattr" (renderer pairs for the text renderer; goes no further), "xstart", "xend" and
    // "alias"; every pair but "txtattr" then goes on to UIControl.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void Paint(Gdiplus::Graphics &graphics) override;
    // Where the text goes: the control shrunk by xstart, xend and the text renderer's inset.
    virtual void GetTextRect(RECT *rect);

    UIRenderText *TextRender() const { return text_render_; }
    int XStart() const { return xstart_; }
    int XEnd() const { return xend_; }

protected:
    // The control's text in GetTextRect, for its state; nothing for an empty text.
    void PaintText(Gdiplus::Graphics &graphics);

    UIRenderText *text_render_;
    int xstart_ = 0;
    int xend_ = 0;
    BYTE alias_ = 0;
};

class UIButton : public UILabel {
public:
    // Focusable, with the hand cursor.
    UIButton();
    ~UIButton() override;

    const char *GetClassName() override;
    // "group", "page", "btn" and "vbtn" (a four-frame strip: normal, hover, pressed, disabled),
    // "bkn", "bkh", "bkp", "bkd" (renderer descriptors), "backrect"; then UILabel's.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    // The background, the state background, the text.
    void Paint(Gdiplus::Graphics &graphics) override;
    LRESULT OnEvent(UIEvent *event) override;

    virtual void DrawText(Gdiplus::Graphics &graphics);
    virtual void DrawStateBackground(Gdiplus::Graphics &graphics);
    // The renderer of a state, or the normal one when that state has none (which may be null).
    virtual UIRender *GetStateRenderer(int index);
    // Selects the button in its group, then raises "click".
    virtual void OnClick();

    // Selects this button among the "UIButton" siblings of its group and shows its page,
    // hiding theirs.
    void SelectInGroup();

    const std::wstring &Group() const { return group_; }
    const std::wstring &Page() const { return page_; }
    const RECT &BackRect() const { return back_rect_; }

    // Four image renderers over the frames of a strip (vertical: frames one above the other);
    // all null without the image. The combo box draws its strips with them too.
    static void MakeFrameRenderers(const std::wstring &image_name, bool vertical,
                                   UIRender *(&renderers)[4]);
    static void ReleaseRenderers(UIRender *(&renderers)[4]);

protected:
    // Changes state bits; a change calls OnStateChanged and repaints. True when changed.
    bool SetButtonState(int set_bits, int clear_bits);

    UIRender *state_renders_[4] = {};
    RECT back_rect_ = {};
    std::wstring group_;
    std::wstring page_;
};

class UILink : public UIButton {
public:
    const char *GetClassName() override;
};
