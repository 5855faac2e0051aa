// The value controls: a progress bar filled to a percentage from a background and a foreground
// image, a slider whose thumb is dragged over two bar images, and an image stretched over the
// control.
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <string>

#include "ui/ui_control.h"
#include "ui/ui_render.h"

class UIProgress : public UIControl {
public:
    ~UIProgress() override;

    const char* GetClassName() override;
    // "value" (percent), "prob" and "prof" (background and foreground images, drawn in thirds),
    // "drawtype" (the draw mode of both, so it comes after them); every pair then goes on to
    // UIControl.
    bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
    // The background over the whole control and the foreground over value percent of its
    // width (above 100 past its right edge); the control's own "back" is not drawn.
    void Paint(Gdiplus::Graphics& graphics) override;

    int Value() const { return value_; }
    // Kept within -kUIMaxCoordinate .. kUIMaxCoordinate percent (ui/ui_attr.h).
    void SetValue(int value);
    UIRenderImg* BackgroundBar() const { return background_bar_; }
    UIRenderImg* ForegroundBar() const { return foreground_bar_; }

private:
    static UIRenderImg* MakeBar(const std::wstring& image_name);

    int value_ = 0;
    UIRenderImg* background_bar_ = nullptr;
    UIRenderImg* foreground_bar_ = nullptr;
};

class UISlider : public UIControl {
public:
    const char* GetClassName() override;
    // "thumb" (a four-frame strip), "sliderbg", "sliderfg"; every pair then goes on to
    // UIControl.
    bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void Paint(Gdiplus::Graphics& graphics) override;
    // Dragging the thumb or pressing beside it sets the value ("sliderposchanged"); the end of
    // a drag raises "sliderendtrack".
    LRESULT OnEvent(UIEvent* event) override;

    int Value() const { return value_; }
    // 0 to 100.
    void SetValue(int value) { value_ = value < 0 ? 0 : value > 100 ? 100 : value; }
    bool Dragging() const { return dragging_ != 0; }
    // Whether a point in control coordinates lies on the thumb.
    bool ThumbHit(int x, int y);

private:
    POINT ToControl(const UIEvent& event);

    Gdiplus::Image* thumb_ = nullptr;        // shared with the pack
    Gdiplus::Image* background_ = nullptr;
    Gdiplus::Image* foreground_ = nullptr;
    BYTE hover_ = 0;
    BYTE dragging_ = 0;
    int value_ = 0;
    int press_x_ = 0;
    int value_at_press_ = 0;
};

// One pack image stretched over the control; "back" names the image. Its class name is the
// base's.
class UIImage : public UIControl {
public:
    bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void Paint(Gdiplus::Graphics& graphics) override;

    Gdiplus::Image* Picture() const { return image_; }

private:
    Gdiplus::Image* image_ = nullptr;
};

// The point of a control event in the control's own coordinates: the event point minus the
// left and top of the control and all its ancestors.
POINT EventPointInControl(UIControl* control, const UIEvent& event);
