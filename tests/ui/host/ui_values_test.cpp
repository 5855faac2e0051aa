// Progress bars, sliders, images, scroll bars and scroll views in a real window: values, events
// and the canvas pixels for each state.
#include <gtest/gtest.h>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_button.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"

namespace {

// Each test opens controls.xml in a real window and reads the canvas pixels of the controls in it.
class Values : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\controls.xml");
        ASSERT_NE(nullptr, window->GetHWND());
    }
    void TearDown() override { CloseWindow(window); }

    // Every read paints the window first, so any change made since the last read is visible in the
    // pixel.
    Pixel At(UIControl* control, int x, int y) {
        PaintNow(window);
        return ControlPixel(window, control, x, y);
    }
    TestWindow* window = nullptr;
};

TEST_F(Values, AProgressBarFillsItsValueInPercentOfItsWidth) {
    auto* progress = Find<UIProgress>(window, L"progress");  // 610 wide
    struct Case {
        int value;
        int blue_up_to;   // the last column drawn in the foreground colour, -1 for none
    } cases[] = {{50, 304}, {0, -1}, {150, 609}, {-10, -1}, {100, 609}};
    for (const Case& c : cases) {
        progress->SetValue(c.value);
        Pixel first = At(progress, 10, 4);
        Pixel after = At(progress, c.blue_up_to + 6, 4);
        if (c.blue_up_to < 0) {
            EXPECT_TRUE(Near(kTrackColour, first.Colour())) << c.value << ": " << PixelText(first);
            continue;
        }
        EXPECT_TRUE(Near(kBlueFrames[0], first.Colour())) << c.value << ": " << PixelText(first);
        EXPECT_TRUE(Near(kBlueFrames[0], At(progress, c.blue_up_to - 6, 4).Colour())) << c.value;
        // When the fill reaches the far end, the sample past it would fall outside the bar, so
        // that check is skipped.
        if (c.blue_up_to + 6 < progress->Width()) {
            EXPECT_TRUE(Near(kTrackColour, after.Colour())) << c.value << ": " << PixelText(after);
        }
    }
    // Drawn in thirds by default: the ends keep the image's rounded caps.
    progress->SetValue(50);
    // The top row at the fill's last column falls inside the rounded cap, so it is not solid
    // foreground colour.
    EXPECT_FALSE(Near(kBlueFrames[0], At(progress, 304, 0).Colour(), 30)) << "the fill's right cap is round";

    // Type 0 reveals the left part of the image instead of squeezing it: the fill ends square.
    auto* reveal = Find<UIProgress>(window, L"reveal");  // 60 wide, value 50
    // The 60-wide reveal bar at value 50 fills columns 0 to 29. Column 29 is solid even in the top
    // row, so the end is square.
    EXPECT_TRUE(Near(kBlueFrames[0], At(reveal, 29, 0).Colour()));
    EXPECT_TRUE(Near(kTrackColour, At(reveal, 31, 4).Colour()));
}

TEST_F(Values, ASliderIsSetByPressingBesideTheThumbAndByDraggingIt) {
    auto* slider = Find<UISlider>(window, L"slider");  // 200 wide, value 0
    const POINT off_thumb = ClientPoint(slider, 50, 12);
    Press(window, off_thumb);
    Release(window, off_thumb);
    // With the bar 200 wide, each 2 pixels is one unit: a press at x 50 gives 25. The value jumps
    // there with no drag, so no end-of-track note is sent.
    EXPECT_EQ(25, slider->Value());
    ASSERT_EQ(1, window->Count("sliderposchanged"));
    EXPECT_EQ(0, window->notes.back().lParam);
    EXPECT_EQ(0, window->Count("sliderendtrack")) << "no drag, no end of track";

    // The thumb (18 wide) now spans 41 - 59; drag it 20 pixels to the right.
    Press(window, ClientPoint(slider, 50, 12));
    EXPECT_TRUE(slider->Dragging());
    EXPECT_EQ(slider->Serial(), window->GetCapture());
    MoveTo(window, ClientPoint(slider, 70, 12));
    // Dragging 20 pixels adds 10, taking the value from 25 to 35. Moves far outside the bar clamp
    // to 0..100.
    EXPECT_EQ(35, slider->Value());
    MoveTo(window, ClientPoint(slider, 900, 12));
    EXPECT_EQ(100, slider->Value()) << "never above 100";
    MoveTo(window, ClientPoint(slider, -900, 12));
    EXPECT_EQ(0, slider->Value()) << "never below 0";
    MoveTo(window, ClientPoint(slider, 70, 12));
    Release(window, ClientPoint(slider, 70, 12));
    EXPECT_EQ(35, slider->Value());
    EXPECT_FALSE(slider->Dragging());
    // Releasing the drag sends exactly one "sliderendtrack" and frees the capture.
    EXPECT_EQ(1, window->Count("sliderendtrack"));
    EXPECT_EQ(0, window->GetCapture());

    // The thumb's frame: hovered, dragged, disabled (value 35: the thumb spans 61 - 79).
    const int ring_x = 63, ring_y = 12;
    MoveTo(window, ClientPoint(slider, 150, 12));
    EXPECT_TRUE(Near(kBlueFrames[0], At(slider, ring_x, ring_y).Colour(), 12)) << "normal";
    MoveTo(window, ClientPoint(slider, 70, 12));
    EXPECT_TRUE(Near(kBlueFrames[1], At(slider, ring_x, ring_y).Colour(), 12)) << "hovered";
    Press(window, ClientPoint(slider, 70, 12));
    EXPECT_TRUE(Near(kBlueFrames[2], At(slider, ring_x, ring_y).Colour(), 12)) << "dragged";
    // Deactivation ends the drag.
    ::SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(slider->Dragging());
    slider->SetAttribute(L"enable", L"false");
    EXPECT_TRUE(Near(kBlueFrames[3], At(slider, ring_x, ring_y).Colour(), 12)) << "disabled";
    // With the value at 35, x 150 lies in the track part of the bar and x 30 in the filled part.
    EXPECT_TRUE(Near(kTrackColour, At(slider, 150, 12).Colour(), 6)) << "the bar right of the value";
    EXPECT_TRUE(Near(kBlueFrames[0], At(slider, 30, 12).Colour(), 6)) << "the bar left of the value";
}

TEST_F(Values, AnImageIsStretchedOverTheControl) {
    auto* image = Find<UIImage>(window, L"image");  // 96 x 48, the 48 x 48 logo
    // A UIImage reports "UIControl" as its class name.
    EXPECT_STREQ("UIControl", image->GetClassName());
    Pixel corner = At(image, 0, 0);
    EXPECT_TRUE(Near(RGB(255, 255, 255), corner.Colour(), 40)) << "the logo's rounded corner";
    // The 48 x 48 logo is stretched to 96 x 48: x is doubled and y kept, so control (80,40) shows
    // logo (40,40) and (31,30) shows logo x 15.
    Pixel body = At(image, 80, 40);     // the logo at (40, 40): below its strokes
    EXPECT_GT(body.b, 200);
    EXPECT_LT(body.r, 100);
    Pixel stroke = At(image, 31, 30);   // the logo's white stroke at x 15, stretched to 30
    EXPECT_TRUE(Near(RGB(255, 255, 255), stroke.Colour(), 30)) << PixelText(stroke);
}

// A scroll bar made by the program: thumb geometry, colours, and dragging.
TEST_F(Values, AScrollBarsThumbIsAtLeast32HighAndDragsThePosition) {
    auto* bar = new UIScrollBar;
    window->Content()->AddChild(bar);
    bar->SetPos(600, 10, 8, 100);
    bar->SetRange(1000);
    bar->SetPage(100);
    // Thumb height is page over range times the bar's height: 100 / 1000 x 100 = 10, raised to the
    // minimum of 32.
    EXPECT_EQ("0,0,8,32", RectText(bar->ThumbRect())) << "10 would be proportional";
    bar->SetScrollPos(900);
    // Position 900 would put the top at 90, but a 32-high thumb in a 100-high bar can start no
    // lower than 68.
    EXPECT_EQ("0,68,8,100", RectText(bar->ThumbRect())) << "top 90 moved up to 68";
    bar->SetScrollPos(0);
    EXPECT_TRUE(Near(RGB(0xB4, 0xBE, 0xC8), At(bar, 4, 16).Colour(), 12)) << PixelText(At(bar, 4, 16));
    // The sampled pixel at y 60 lies below the thumb, on the track, and shows the white behind it.
    EXPECT_TRUE(Near(RGB(255, 255, 255), At(bar, 4, 60).Colour())) << "the track is not drawn";

    Press(window, ClientPoint(bar, 4, 60));
    EXPECT_FALSE(bar->Dragging()) << "a press on the track does nothing";
    Release(window, ClientPoint(bar, 4, 60));
    MoveTo(window, ClientPoint(bar, 4, 10));
    EXPECT_TRUE(Near(RGB(0xA3, 0xAE, 0xBB), At(bar, 4, 16).Colour(), 12)) << "hovered";

    // A 20-pixel drag moves the position by 200: ten units a pixel, the range of 1000 over the
    // height of 100. A drag far below the bar clamps to range minus page, 900.
    Press(window, ClientPoint(bar, 4, 10));
    EXPECT_TRUE(bar->Dragging());
    MoveTo(window, ClientPoint(bar, 4, 30));
    EXPECT_EQ(200, bar->ScrollPos());
    ASSERT_EQ(1, window->Count("scollposchanged"));
    EXPECT_EQ(200, window->notes.back().lParam);
    MoveTo(window, ClientPoint(bar, 4, 500));
    EXPECT_EQ(900, bar->ScrollPos()) << "at most range - page";
    Release(window, ClientPoint(bar, 4, 500));
    EXPECT_FALSE(bar->Dragging());
    std::vector<std::string> names = window->Names();
    ASSERT_GE(names.size(), 2u);
    // The release sends the final position change followed by the end-of-track note, and that note
    // also carries 900.
    EXPECT_EQ("scollposchanged", names[names.size() - 2]);
    EXPECT_EQ("scollendtrack", names.back());
    EXPECT_EQ(900, window->notes.back().lParam);

    // With the page equal to the range, ThumbRect is empty, so there is no thumb to draw.
    bar->SetPage(1000);
    RECT none = bar->ThumbRect();
    EXPECT_TRUE(::IsRectEmpty(&none)) << "the page shows the whole range";
}

// A vertical list scrolled by the wheel over its items, 30 pixels a notch.
TEST_F(Values, AVerticalViewScrollsItsContentWithTheWheelAndHidesItsBarWhenAllFits) {
    auto* view = new UIScrollVertView;
    window->Content()->AddChild(view);
    for (int i = 0; i < 10; ++i) {
        auto* item = new UILabel;
        item->SetAttribute(L"height", L"20");
        item->SetAttribute(L"txt", L"Item " + std::to_wstring(i));
        view->Content()->AddChild(item);
    }
    view->SetPos(450, 200, 150, 100);
    UIScrollBar* bar = view->ScrollBar();
    // Ten items of 20 pixels give a range of 200 against a page of 100. The 8-wide bar sits at x
    // 141 to 149, one pixel in from the view's right edge at 150.
    EXPECT_EQ(200u, bar->Range());
    EXPECT_EQ(100, bar->Page());
    EXPECT_TRUE(bar->HasConfig(UI_CFG_VISIBLE));
    EXPECT_EQ("141,0,149,100", RectText(bar->Position()));

    const POINT over = ClientPoint(view, 50, 50);
    MoveTo(window, over);
    // Each notch scrolls 30 pixels, clamped at range minus page (100), so the fourth and fifth
    // notches stop at 100. The content's top moves to minus the position.
    int expected[] = {30, 60, 90, 100, 100};
    for (int position : expected) {
        Wheel(window, WM_MOUSEWHEEL, over, -WHEEL_DELTA);
        EXPECT_EQ(position, bar->ScrollPos());
        EXPECT_EQ(-position, view->Content()->Position().top);
    }
    // Five notches up bring the position and the content back to 0.
    for (int i = 0; i < 5; ++i)
        Wheel(window, WM_MOUSEWHEEL, over, WHEEL_DELTA);
    EXPECT_EQ(0, bar->ScrollPos());
    EXPECT_EQ(0, view->Content()->Position().top);

    // Items of 100 pixels in a 200-pixel view: no bar, and the content 2 pixels narrower.
    view->SetPos(450, 100, 150, 200);
    view->Content()->DestroyChildren();
    for (int i = 0; i < 5; ++i) {
        auto* item = new UIControl;
        item->SetAttribute(L"height", L"20");
        view->Content()->AddChild(item);
    }
    // Five items of 20 pixels need 100, which fits in the 200-high view, so the bar is hidden and
    // the content is 148 wide.
    view->Layout();
    EXPECT_FALSE(bar->HasConfig(UI_CFG_VISIBLE));
    EXPECT_EQ(148, view->Content()->Width());

    // A child called "header" goes first and the viewport below it.
    auto* header = new UIControl;
    header->SetAttribute(L"id", L"header");
    header->SetAttribute(L"height", L"24");
    view->AddChild(header);
    view->Layout();
    EXPECT_EQ(header, view->Children().front());
    EXPECT_EQ("0,24,150,200", RectText(view->Viewport()->Position()));

    // Clear empties the content and resets the bar's range to 0.
    view->Clear();
    EXPECT_TRUE(view->Content()->Children().empty());
    EXPECT_EQ(0u, bar->Range());
}

}  // namespace
