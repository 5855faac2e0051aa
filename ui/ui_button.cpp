/*
 * Implements labels, buttons and links. A label hands every attribute to its own text renderer
 * before looking at it, and paints the control background and then its text inside a rectangle
 * shrunk by xstart, xend and the renderer's inset. A button keeps four state renderers, picked by
 * RenderStateIndex at paint time with a fallback to the normal one. Mouse messages move the
 * pressed and hover bits through SetButtonState, and a release that still holds the capture over
 * the control becomes OnClick. OnClick selects the button among its same-group siblings and shows
 * or hides their pages before raising "click".
 */
#include "ui/ui_button.h"

#include <cstring>

#include "ui/image.h"
#include "ui/resource_pack.h"
#include "ui/ui_attr.h"
#include "ui/ui_host_interface.h"

// The label owns one reference to its text renderer, which the destructor releases.
UILabel::UILabel() : text_render_(new UIRenderText) {}

UILabel::~UILabel()
{
    UIReleaseAndClear(text_render_);
}

const char *UILabel::GetClassName()
{
    return "UILabel";
}

// Every pair styles the text first ("clr", "font", "horz" and the rest of the text renderer's
// names), then goes on.
bool UILabel::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // This runs for every pair, including names the label or its subclasses handle themselves, so
    // the text renderer sees button and check box properties too.
    text_render_->SetAttribute(name, value);
    if (name == L"txtattr") {
        text_render_->ApplyAttributes(value);
        return true;
    }
    // Offsets are clamped before they are stored and alias is kept as 0 or 1; unlike "txtattr",
    // these pairs still go on to UIControl.
    if (name == L"xstart")
        xstart_ = ClampCoordinate(ParseInt(value));
    else if (name == L"xend")
        xend_ = ClampCoordinate(ParseInt(value));
    else if (name == L"alias")
        alias_ = ParseBool(value) ? 1 : 0;
    return UIControl::SetAttribute(name, value);
}

void UILabel::GetTextRect(RECT *rect)
{
    const RECT &inset = text_render_->Inset();
    rect->left = xstart_ + inset.left;
    rect->top = inset.top;
    // For example, width 100, xend 10 and inset right 4 give right = 86. When the offsets exceed
    // the size, right or bottom is pulled up to left or top, so the rectangle is empty rather than
    // inverted.
    rect->right = Width() - xend_ - inset.right;
    rect->bottom = Height() - inset.bottom;
    if (rect->right < rect->left)
        rect->right = rect->left;
    if (rect->bottom < rect->top)
        rect->bottom = rect->top;
}

// The text renderer applies its inset once more, so a label's text ends up inset twice.
void UILabel::PaintText(Gdiplus::Graphics &graphics)
{
    if (text_.empty())
        return;
    RECT rect;
    GetTextRect(&rect);
    // Without alias, the text hint already on the graphics is used. With alias, the hint is
    // switched to anti-aliasing and restored from the saved state, so later drawing on the same
    // graphics is unaffected.
    if (!alias_) {
        text_render_->DrawText(graphics, rect, text_, this);
        return;
    }
    Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    text_render_->DrawText(graphics, rect, text_, this);
    graphics.Restore(state);
}

void UILabel::Paint(Gdiplus::Graphics &graphics)
{
    // The background is painted first so the text lands on top of it.
    UIControl::Paint(graphics);
    PaintText(graphics);
}

UIButton::UIButton()
{
    SetConfig2(UI_CFG2_FOCUSABLE, true);
    // The qualified call goes through UIButton and then UILabel, so the text renderer also sees
    // "cursor" before UIControl receives it.
    UIButton::SetAttribute(L"cursor", L"hand");
}

UIButton::~UIButton()
{
    ReleaseRenderers(state_renders_);
}

const char *UIButton::GetClassName()
{
    return "UIButton";
}

void UIButton::ReleaseRenderers(UIRender *(&renderers)[4])
{
    for (UIRender *&render : renderers)
        UIReleaseAndClear(render);
}

void UIButton::MakeFrameRenderers(const std::wstring &image_name, bool vertical,
                                  UIRender *(&renderers)[4])
{
    // The old renderers are released first, so a missing loader or image leaves all four slots
    // null rather than keeping the previous strip.
    ReleaseRenderers(renderers);
    UIResLoader *loader = GetUIResLoader();
    SkinBitmap *image = loader ? loader->GetImage(image_name) : nullptr;
    if (!image)
        return;
    const LONG width = static_cast<LONG>(image->GetWidth());
    const LONG height = static_cast<LONG>(image->GetHeight());
    for (LONG j = 0; j < 4; ++j) {
        auto *frame = new UIRenderImg;
        frame->SetImage(image);
        if (vertical) {
            // For example, a 40x120 strip split vertically gives frames 30 high: 0-30, 30-60,
            // 60-90 and 90-120. Integer division drops leftover rows or columns when a side is not
            // a multiple of 4.
            const LONG fh = height / 4;
            frame->SetSourceRect(RECT{0, j * fh, width, j * fh + fh});
        } else {
            const LONG fw = width / 4;
            frame->SetSourceRect(RECT{j * fw, 0, j * fw + fw, height});
        }
        renderers[j] = frame;
    }
}

bool UIButton::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // The slot order is the order of the strip's frames, so "btn" and these names fill the same
    // four slots.
    static const wchar_t *const kStateNames[4] = {L"bkn", L"bkh", L"bkp", L"bkd"};
    if (name == L"group") {
        group_ = value;
    } else if (name == L"page") {
        page_ = value;
    } else if (name == L"btn" || name == L"vbtn") {
        MakeFrameRenderers(value, name == L"vbtn", state_renders_);
    } else if (name == L"backrect") {
        ParseBox(value, &back_rect_);
    } else {
        for (int i = 0; i < 4; ++i) {
            if (name == kStateNames[i]) {
                UIReleaseAndClear(state_renders_[i]);
                state_renders_[i] = UIRender::CreateFromString(value);
            }
        }
    }
    // Every branch, including the button's own names, continues to the label, so the text renderer
    // and UIControl see these pairs as well.
    return UILabel::SetAttribute(name, value);
}

UIRender *UIButton::GetStateRenderer(int index)
{
    // An out-of-range index or an empty slot falls back to slot 0, which can itself be null.
    if (index >= 0 && index < 4 && state_renders_[index])
        return state_renders_[index];
    return state_renders_[0];
}

void UIButton::Paint(Gdiplus::Graphics &graphics)
{
    UIControl::Paint(graphics);
    DrawStateBackground(graphics);
    DrawText(graphics);
}

void UIButton::DrawStateBackground(Gdiplus::Graphics &graphics)
{
    UIRender *render = GetStateRenderer(RenderStateIndex(this));
    if (!render)
        return;
    // An empty backrect leaves the renderer's destination as it was; a set one is applied again on
    // every paint.
    if (!::IsRectEmpty(&back_rect_))
        render->SetDestRect(back_rect_);
    render->Draw(this, graphics);
}

void UIButton::DrawText(Gdiplus::Graphics &graphics)
{
    PaintText(graphics);
}

bool UIButton::SetButtonState(int set_bits, int clear_bits)
{
    // When the bits are already as requested nothing changes, so repeated hover or leave messages
    // cause no repaint.
    if (!ChangeState(set_bits, clear_bits))
        return false;
    if (RepaintOnHover())
        Invalidate(nullptr);
    return true;
}

// A click is a press on the button and a release over it while it still holds the capture;
// "click" is raised after the pressed state has been cleared and repainted.
LRESULT UIButton::OnEvent(UIEvent *event)
{
    switch (event->message) {
    case WM_LBUTTONDOWN:
        // Focus is taken only when the button is focusable, visible and enabled, but the capture
        // is taken regardless so that the matching release comes back here.
        if (host_) {
            if (IsFocusable() && !HasState(kUIStateHidden | kUIStateDisabled))
                host_->SetFocus(serial_);
            host_->SetCapture(serial_);
        }
        SetButtonState(kUIStatePressed, 0);
        break;
    case WM_LBUTTONUP: {
        bool clicked = false;
        // Only a release while this button holds the capture can click. The hit test uses the
        // event's coordinates, and the capture is released before the state changes.
        if (host_ && host_->GetCapture() == serial_) {
            clicked = HitTest(POINT{event->x, event->y});
            host_->ReleaseCapture();
        }
        SetButtonState(0, kUIStatePressed);
        if (clicked)
            OnClick();
        // A release reports result 1 and returns 1; the other messages handled here report 0.
        event->result = 1;
        handled_ = 1;
        return 1;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture cancels the press without a click.
        SetButtonState(0, kUIStatePressed);
        break;
    case UI_WM_MOUSEHOVER:
        SetButtonState(kUIStateHover, 0);
        break;
    case UI_WM_MOUSELEAVE:
        SetButtonState(0, kUIStateHover);
        break;
    default:
        return UIControl::OnEvent(event);
    }
    handled_ = 1;
    event->result = 0;
    return 0;
}

void UIButton::OnClick()
{
    // A button without a group only raises "click".
    if (!group_.empty())
        SelectInGroup();
    FireEvent("click", 0, 0);
}

void UIButton::SelectInGroup()
{
    if (!parent_)
        return;
    // The guards keep this button and the sibling list referenced while members change and pages
    // receive messages.
    UIRefGuard hold(this);
    UIControl *root = GetRoot();
    UIRefListGuard<UIControl> siblings(parent_->Children());
    for (UIControl *sibling : siblings) {
        // Membership goes by exact class name, so links, check boxes and other subclasses are
        // skipped even when they share the group.
        if (std::strcmp(sibling->GetClassName(), "UIButton") != 0)
            continue;
        auto *member = static_cast<UIButton *>(sibling);
        if (member->group_ != group_)
            continue;
        const bool chosen = member == this;
        // Only members whose selection actually flips are updated and repainted.
        if (member->HasConfig(UI_CFG_SELECTED) != chosen) {
            member->SetConfig(UI_CFG_SELECTED, chosen);
            member->Invalidate(nullptr);
        }
        // A member without a page has nothing to show (an empty id would find the root).
        if (member->page_.empty())
            continue;
        // WM_SHOWWINDOW sets the page's visible bit itself, and repaints the area a hidden
        // page leaves while it still counts as visible.
        UIControl *page = root->FindById(member->page_);
        // For example, with tabs A, B and C and pages pa, pb and pc, clicking B sends 1 to pb and
        // 0 to whichever of pa and pc is visible; pages already in the right state get nothing.
        // Pages are searched from the root, not only among siblings.
        if (page && page->HasConfig(UI_CFG_VISIBLE) != chosen)
            page->SendMessage(WM_SHOWWINDOW, chosen ? 1 : 0, 0);
    }
}

const char *UILink::GetClassName()
{
    return "UILink";
}
