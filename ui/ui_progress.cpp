/*
 * Draws three image-based controls. The progress bar owns two image renderers and clips the
 * foreground to a percentage of its width. The slider turns mouse events, brought into its own
 * coordinates by EventPointInControl, into a 0..100 value; it drags its thumb under the host's
 * mouse capture and reports changes through events. The image stretches one pack image over the
 * control, and the slider's thumb image holds four frames side by side.
 */
#include "ui/ui_progress.h"

#include <algorithm>

#include "ui/draw_image.h"
#include "ui/image.h"
#include "ui/resource_pack.h"
#include "ui/ui_attr.h"
#include "ui/ui_host_interface.h"

namespace {

// Null when no resource loader is set; callers test the stored image before use.
Gdiplus::Image *PackImage(const std::wstring &name)
{
    UIResLoader *loader = GetUIResLoader();
    return loader ? loader->GetImage(name) : nullptr;
}

int ImageWidth(Gdiplus::Image *image)
{
    return static_cast<int>(image->GetWidth());
}

int ImageHeight(Gdiplus::Image *image)
{
    return static_cast<int>(image->GetHeight());
}

}   // namespace

POINT EventPointInControl(UIControl *control, const UIEvent &event)
{
    POINT point = {event.x, event.y};
    // Subtracts the offset of this control and each ancestor: a point (150,40) over a control at
    // (30,10) in a parent at (100,20) becomes (20,10).
    for (UIControl *c = control; c; c = c->Parent()) {
        point.x -= c->Position().left;
        point.y -= c->Position().top;
    }
    return point;
}

UIProgress::~UIProgress()
{
    UIReleaseAndClear(background_bar_);
    UIReleaseAndClear(foreground_bar_);
}

const char *UIProgress::GetClassName()
{
    return "UIProgress";
}

UIRenderImg *UIProgress::MakeBar(const std::wstring &image_name)
{
    auto *bar = new UIRenderImg;
    bar->SetAttribute(L"type", L"4");
    bar->SetAttribute(L"file", image_name);
    return bar;
}

void UIProgress::SetValue(int value)
{
    value_ = ClampCoordinate(value);
    Invalidate(nullptr);
}

bool UIProgress::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"value") {
        SetValue(ParseInt(value));
    } else if (name == L"prob") {
        UIReleaseAndClear(background_bar_);
        background_bar_ = MakeBar(value);
    } else if (name == L"prof") {
        UIReleaseAndClear(foreground_bar_);
        foreground_bar_ = MakeBar(value);
    } else if (name == L"drawtype") {
        // Only bars that exist at this point get the type, so a "drawtype" placed before "prob" or
        // "prof" leaves the new bar with the type MakeBar set.
        if (background_bar_)
            background_bar_->SetAttribute(L"type", value);
        if (foreground_bar_)
            foreground_bar_->SetAttribute(L"type", value);
    }
    return UIControl::SetAttribute(name, value);
}

void UIProgress::Paint(Gdiplus::Graphics &graphics)
{
    if (background_bar_)
        background_bar_->Draw(this, graphics);
    // The product is taken in 64 bits so a wide control cannot overflow it; width 200 at value 35
    // fills 70 pixels.
    const int fill = ClampCoordinate(static_cast<long long>(Width()) * value_ / 100);
    if (fill <= 0 || !foreground_bar_)
        return;
    // Type 0 reveals the left part of the image instead of squeezing the whole of it.
    if (foreground_bar_->Type() == 0)
        foreground_bar_->SetSourceRect(RECT{0, 0, fill, Height()});
    foreground_bar_->SetDestRect(RECT{0, 0, fill, Height()});
    foreground_bar_->Draw(this, graphics);
}

const char *UISlider::GetClassName()
{
    return "UISlider";
}

bool UISlider::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"thumb")
        thumb_ = PackImage(value);
    else if (name == L"sliderbg")
        background_ = PackImage(value);
    else if (name == L"sliderfg")
        foreground_ = PackImage(value);
    return UIControl::SetAttribute(name, value);
}

bool UISlider::ThumbHit(int x, int y)
{
    const int w = Width(), h = Height();
    // The thumb is a quarter of its image (one frame), or 20 pixels without an image. It is
    // centred on the value and clamped into the control: width 200, value 50 and thumb 20 give x0
    // 90, with hits for x 90..109.
    const int tw = thumb_ ? ImageWidth(thumb_) / 4 : 20;
    int x0 = w * value_ / 100 - tw / 2;
    if (x0 < 0)
        x0 = 0;
    if (x0 + tw > w)
        x0 = w - tw;
    return x >= x0 && x < x0 + tw && y >= 0 && y < h;
}

POINT UISlider::ToControl(const UIEvent &event)
{
    return EventPointInControl(this, event);
}

LRESULT UISlider::OnEvent(UIEvent *event)
{
    const int w = Width();
    POINT point = ToControl(*event);
    switch (event->message) {
    case WM_MOUSEMOVE: {
        BYTE hover = ThumbHit(point.x, point.y) ? 1 : 0;
        if (hover != hover_) {
            hover_ = hover;
            Invalidate(nullptr);
        }
        if (dragging_) {
            // The value moves by the pointer's travel since the press, scaled by width: width 200,
            // pressed at 90 with value 45 and moved to 130, gives 45 + 40 * 100 / 200 = 65. A zero
            // width divides by 1.
            int value = (point.x - press_x_) * 100 / (w == 0 ? 1 : w) + value_at_press_;
            value_ = std::min(100, std::max(0, value));
            // Fires on every move of a drag, even when the value is unchanged.
            FireEvent("sliderposchanged", 0, 0);
            Invalidate(nullptr);
        }
        break;
    }
    case WM_LBUTTONDOWN:
        press_x_ = point.x;
        // A press on the thumb starts a drag and asks the host for capture; anywhere else the
        // value jumps to the pressed point, so x 50 on width 200 gives 25.
        if (ThumbHit(point.x, point.y)) {
            dragging_ = 1;
            value_at_press_ = value_;
            if (host_)
                host_->SetCapture(serial_);
        } else {
            int value = w < 1 ? 0 : press_x_ * 100 / w;
            value_ = std::min(100, std::max(0, value));
            FireEvent("sliderposchanged", 0, 0);
            Invalidate(nullptr);
        }
        break;
    case WM_LBUTTONUP: {
        // The drag is read before the capture goes: losing it (WM_CAPTURECHANGED below) ends
        // the drag without an end of track.
        const bool ends_drag = dragging_ != 0;
        dragging_ = 0;
        if (host_ && host_->GetCapture() == serial_)
            host_->ReleaseCapture();
        ChangeState(0, kUIStatePressed);
        if (ends_drag) {
            FireEvent("sliderendtrack", 0, 0);
            Invalidate(nullptr);
        }
        break;
    }
    case WM_CAPTURECHANGED:
        // The drag is over without an end of track.
        dragging_ = 0;
        ChangeState(0, kUIStatePressed);
        Invalidate(nullptr);
        break;
    case UI_WM_MOUSELEAVE:
        hover_ = 0;
        Invalidate(nullptr);
        break;
    default:
        break;
    }
    return UIControl::OnEvent(event);
}

void UISlider::Paint(Gdiplus::Graphics &graphics)
{
    UIControl::Paint(graphics);
    const int w = Width(), h = Height();
    if (background_) {
        const int bh = ImageHeight(background_);
        // Track images keep their own height and are centred vertically: height 30 and image 10
        // give y 10. The fill is stretched to the value's share of the width.
        DrawImageStretched(graphics, background_, 0, (h - bh) / 2, w, bh);
    }
    if (foreground_) {
        const int fh = ImageHeight(foreground_);
        DrawImageStretched(graphics, foreground_, 0, (h - fh) / 2, w * value_ / 100, fh);
    }
    if (!thumb_)
        return;
    const int iw = ImageWidth(thumb_), ih = ImageHeight(thumb_);
    const int tw = iw / 4;
    int x = w * value_ / 100 - iw / 8;
    if (x < 0)
        x = 0;
    if (x + tw > w)
        x = w - tw;
    const int y = (h - ih) / 2;
    int frame = 0;
    // Frames 0 to 3 are normal, hover, dragging and disabled; a disabled slider shows frame 3 even
    // mid-drag.
    if (!HasConfig(UI_CFG_ENABLED))
        frame = 3;
    else if (dragging_)
        frame = 2;
    else if (hover_)
        frame = 1;
    DrawImagePart(graphics, thumb_, tw * frame, 0, tw, ih, x, y, tw, ih);
}

bool UIImage::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"back") {
        image_ = PackImage(value);
        // Unlike the other attributes in this file, "back" stops here and never reaches UIControl.
        return true;
    }
    return UIControl::SetAttribute(name, value);
}

void UIImage::Paint(Gdiplus::Graphics &graphics)
{
    if (image_)
        DrawImageStretched(graphics, image_, 0, 0, Width(), Height());
}
