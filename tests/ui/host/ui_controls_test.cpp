// Labels, buttons, links, check boxes, radio boxes and switches in a real window: the events
// that reach the application for real input, and the canvas pixels for each state.
#include <gtest/gtest.h>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"

namespace {

// Each test opens its own window from controls.xml in SetUp and closes it in TearDown. Selection,
// hover and attributes changed by one test therefore stay out of the next.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\controls.xml");
        // A fatal assertion in SetUp stops the test body from running, so no test goes on to
        // search controls in a window that has no handle.
        ASSERT_NE(nullptr, window->GetHWND());
    }
    void TearDown() override { CloseWindow(window); }

    // The colour at a point of a control after a fresh paint.
    COLORREF ColourAt(UIControl* control, int x, int y) {
        // Painting first makes the pixel read show the latest state change (hover, press or
        // SetAttribute) and not the last frame painted.
        PaintNow(window);
        return ControlPixel(window, control, x, y).Colour();
    }
    // A point of the window where no control is.
    POINT Outside() { return POINT{630, 390}; }

    TestWindow* window = nullptr;
};

// The button's frames are checked by index: 0 normal, 1 hovered, 2 pressed or selected, 3
// disabled. The button is sampled at one point in each state.
TEST_F(Controls, AButtonShowsTheFrameOfItsStateFromAFourFrameStrip) {
    auto* button = Find<UIButton>(window, L"button");
    const POINT edge = {6, 18};   // inside the rounded frame, away from the text
    EXPECT_TRUE(Near(kBlueFrames[0], ColourAt(button, edge.x, edge.y))) << "normal";
    MoveTo(window, Centre(button));
    EXPECT_TRUE(Near(kBlueFrames[1], ColourAt(button, edge.x, edge.y))) << "hovered";
    Press(window, Centre(button));
    EXPECT_TRUE(Near(kBlueFrames[2], ColourAt(button, edge.x, edge.y))) << "pressed";
    Release(window, Centre(button));
    // The cursor is still over the button after the release, so the hovered frame comes back and
    // not the normal one.
    EXPECT_TRUE(Near(kBlueFrames[1], ColourAt(button, edge.x, edge.y))) << "released, still hovered";
    MoveTo(window, Outside());
    EXPECT_TRUE(Near(kBlueFrames[0], ColourAt(button, edge.x, edge.y))) << "left";
    // Selection is set without any mouse input, yet it gives the same frame as a press.
    button->SetAttribute(L"select", L"true");
    EXPECT_TRUE(Near(kBlueFrames[2], ColourAt(button, edge.x, edge.y))) << "selected";
    auto* disabled = Find<UIButton>(window, L"disabled");
    EXPECT_TRUE(Near(kBlueFrames[3], ColourAt(disabled, edge.x, edge.y))) << "disabled";
    // The text is drawn over the frame, centred.
    int ink = 0, ink_x = 0;
    // This counts every pixel within 20 of white and adds up their columns, so ink_x / ink is the
    // mean column of the text's ink.
    for (int x = 0; x < button->Width(); ++x) {
        for (int y = 0; y < button->Height(); ++y) {
            if (Near(RGB(255, 255, 255), ControlPixel(window, button, x, y).Colour(), 20)) {
                ++ink;
                ink_x += x;
            }
        }
    }
    // A fatal assertion here also keeps the division below from running when no ink was found.
    ASSERT_GT(ink, 5) << "white text ink";
    // The mean ink column must lie between 54 and 66.
    EXPECT_NEAR(60, ink_x / ink, 6) << "centred";
}

TEST_F(Controls, AClickIsAPressAndAReleaseOverTheButtonWhileItHoldsTheCapture) {
    auto* button = Find<UIButton>(window, L"button");
    const POINT centre = Centre(button);
    Click(window, centre);
    ASSERT_EQ(1, window->Count("click", L"button"));
    // A click note carries 0 in its lParam.
    EXPECT_EQ(0, window->notes.back().lParam);

    // Out before the release: no click, and the pressed state is gone.
    Press(window, centre);
    // Pressing, leaving and releasing outside the button must leave no pressed state, no capture
    // and no new click.
    MoveTo(window, Outside());
    Release(window, Outside());
    EXPECT_EQ(1, window->Count("click"));
    EXPECT_FALSE(button->HasState(kUIStatePressed));
    EXPECT_EQ(0, window->GetCapture());

    // Out and back in again: a click.
    Press(window, centre);
    // Leaving and coming back before the release still counts, so the click count goes from 1 to
    // 2.
    MoveTo(window, Outside());
    MoveTo(window, centre);
    Release(window, centre);
    EXPECT_EQ(2, window->Count("click"));

    // The capture taken by another window: no click.
    Press(window, centre);
    // When another window takes the capture, the pressed state is dropped at once. The later
    // release over the button then raises nothing, and the count stays at 2.
    HWND other = MakeOwnerWindow();
    ::SetCapture(other);
    EXPECT_FALSE(button->HasState(kUIStatePressed));
    ::ReleaseCapture();
    ::DestroyWindow(other);
    Release(window, centre);
    EXPECT_EQ(2, window->Count("click"));

    // A disabled button raises no click even for a full press and release over its centre.
    Click(window, Centre(window->FindById(L"disabled")));
    EXPECT_EQ(0, window->Count("click", L"disabled"));
    Click(window, Centre(window->FindById(L"link")));
    EXPECT_EQ(1, window->Count("click", L"link")) << "a link clicks like a button";
    // The link clicks the same way as a button, but its class name is its own.
    EXPECT_STREQ("UILink", window->FindById(L"link")->GetClassName());
}

// The close button: four per-state image renderers placed by "backrect" at 16 x 16.
TEST_F(Controls, BackRectPlacesTheStateImageAndFlatButtonsUseTheirOnlyRenderer) {
    auto* closer = Find<UIButton>(window, L"closer");
    // These are the glyph colours for normal, hovered and pressed. Each is compared with a
    // tolerance of 40 at (8, 8), inside the 16 x 16 image rectangle.
    const COLORREF glyphs[3] = {RGB(0x66, 0x70, 0x85), RGB(0x1D, 0x29, 0x39), RGB(0xD9, 0x2D, 0x20)};
    EXPECT_TRUE(Near(glyphs[0], ColourAt(closer, 8, 8), 40)) << "normal";
    // The point (24, 24) lies outside the 16 x 16 placement, so it must show the white window.
    EXPECT_TRUE(Near(RGB(255, 255, 255), ColourAt(closer, 24, 24))) << "nothing beyond 16 x 16";
    MoveTo(window, Centre(closer));
    EXPECT_TRUE(Near(glyphs[1], ColourAt(closer, 8, 8), 40)) << "hovered";
    EXPECT_TRUE(Near(RGB(0xF2, 0xF4, 0xF7), ColourAt(closer, 14, 8), 6)) << "hovered background";
    Press(window, Centre(closer));
    EXPECT_TRUE(Near(glyphs[2], ColourAt(closer, 8, 8), 40)) << "pressed";
    // The release happens away from the button, so the press ends without a click.
    Release(window, Outside());

    // A flat button has one renderer, so the same green at (30, 15) must appear in the normal,
    // hovered, pressed and disabled states.
    auto* flat = Find<UIButton>(window, L"flat");
    const COLORREF green = RGB(0, 0xFF, 0);
    EXPECT_TRUE(Near(green, ColourAt(flat, 30, 15)));
    MoveTo(window, Centre(flat));
    EXPECT_TRUE(Near(green, ColourAt(flat, 30, 15))) << "hovered";
    Press(window, Centre(flat));
    EXPECT_TRUE(Near(green, ColourAt(flat, 30, 15))) << "pressed";
    Release(window, Centre(flat));
    flat->SetAttribute(L"enable", L"false");
    EXPECT_TRUE(Near(green, ColourAt(flat, 30, 15))) << "disabled";
}

TEST_F(Controls, AButtonGroupSelectsOneMemberAndShowsItsPage) {
    auto* tab2 = Find<UIButton>(window, L"tab2");
    Click(window, Centre(tab2));
    EXPECT_EQ(1, window->Count("click", L"tab2"));
    // Selection within the group is exclusive. The link in the group keeps its own selected flag.
    EXPECT_TRUE(tab2->HasConfig(UI_CFG_SELECTED));
    EXPECT_FALSE(window->FindById(L"tab1")->HasConfig(UI_CFG_SELECTED));
    EXPECT_FALSE(window->FindById(L"tab3")->HasConfig(UI_CFG_SELECTED));
    EXPECT_TRUE(window->FindById(L"tablink")->HasConfig(UI_CFG_SELECTED)) << "links take no part";
    // Page visibility follows the selected member, so only p2 is visible. The pixel checks then
    // confirm that p1 is not painted and p2 is.
    EXPECT_FALSE(window->FindById(L"p1")->HasConfig(UI_CFG_VISIBLE));
    EXPECT_TRUE(window->FindById(L"p2")->HasConfig(UI_CFG_VISIBLE));
    EXPECT_FALSE(window->FindById(L"p3")->HasConfig(UI_CFG_VISIBLE));
    EXPECT_TRUE(Near(RGB(255, 255, 255), ColourAt(window->FindById(L"p1"), 40, 20))) << "p1 is gone";
    EXPECT_TRUE(Near(RGB(0, 255, 0), ColourAt(window->FindById(L"p2"), 40, 20))) << "p2 is shown";
    EXPECT_TRUE(Near(kBlueFrames[0], ColourAt(tab2, 30, 15))) << "selected: the pressed renderer";

    // A group without pages only selects; the window's tree stays visible (an empty page id
    // would find the root control, which the other member would hide).
    Click(window, Centre(window->FindById(L"np1")));
    EXPECT_TRUE(window->FindById(L"np1")->HasConfig(UI_CFG_SELECTED));
    EXPECT_FALSE(window->FindById(L"np2")->HasConfig(UI_CFG_SELECTED));
    // The window and its content stay visible, and p2 is still painted from the earlier selection.
    EXPECT_TRUE(window->HasConfig(UI_CFG_VISIBLE));
    EXPECT_FALSE(window->Content()->HasState(kUIStateHidden));
    EXPECT_TRUE(Near(RGB(0, 255, 0), ColourAt(window->FindById(L"p2"), 40, 20)));

    // A button without a group touches nothing.
    Click(window, Centre(window->FindById(L"button")));
    // tab2 is still selected after the click on the ungrouped button.
    EXPECT_TRUE(tab2->HasConfig(UI_CFG_SELECTED));
}

// A link's text takes the colour of its state.
TEST_F(Controls, ALinksTextTakesTheColourOfItsState) {
    UIControl* link = window->FindById(L"link");
    // The colours are ARGB with alpha ff. Going by the checks below, clr0 to clr3 are the normal,
    // hovered, pressed and disabled text colours.
    link->SetAttribute(L"txtattr", L"font=16b|clr0=#ff2d7ff9|clr1=#ff12b76a|clr2=#ffd92d20|clr3=#ff98a2b3");
    // This returns the darkest pixel of the link, scored as 765 minus the sum of its channels. A
    // pure #2D7FF9 pixel scores 765 - 45 - 127 - 249 = 344, and white scores 0. With no ink the
    // result stays white.
    auto strongest = [&] {
        PaintNow(window);
        Pixel best = {255, 255, 255, 255};
        int best_distance = 0;
        for (int x = 0; x < link->Width(); ++x) {
            for (int y = 0; y < link->Height(); ++y) {
                Pixel p = ControlPixel(window, link, x, y);
                int distance = 765 - p.r - p.g - p.b;   // ink against the white window
                if (distance > best_distance) {
                    best_distance = distance;
                    best = p;
                }
            }
        }
        return best.Colour();
    };
    EXPECT_TRUE(Near(RGB(0x2D, 0x7F, 0xF9), strongest(), 30)) << "normal";
    MoveTo(window, Centre(link));
    EXPECT_TRUE(Near(RGB(0x12, 0xB7, 0x6A), strongest(), 30)) << "hovered";
    Press(window, Centre(link));
    EXPECT_TRUE(Near(RGB(0xD9, 0x2D, 0x20), strongest(), 30)) << "pressed";
    Release(window, Outside());
    link->SetAttribute(L"enable", L"false");
    EXPECT_TRUE(Near(RGB(0x98, 0xA2, 0xB3), strongest(), 30)) << "disabled";
}

TEST_F(Controls, ALabelsTextGoesBetweenXStartAndXEnd) {
    auto* label = Find<UILabel>(window, L"label");
    RECT text;
    label->GetTextRect(&text);
    // The text rectangle spans columns 10 to 95 and the label's full 30-pixel height.
    EXPECT_EQ("10,0,95,30", RectText(text));
    const COLORREF back = RGB(0x33, 0x66, 0x99);
    // The sample columns 2, 50 and 97 fall before the text rectangle, inside it and after it.
    for (int x : {2, 50, 97})
        EXPECT_TRUE(Near(back, ColourAt(label, x, 15))) << "an empty label draws only its background";
    label->SetAttribute(L"txtattr", L"font=20b|clr=#ffffffff");
    label->SetAttribute(L"txt", L"MMMMMMMMMM");
    PaintNow(window);
    // The first and last columns whose pixels differ from the background by more than 30 are
    // recorded. Both must fall inside [10, 95), even with a long run of wide bold letters.
    int ink_from = -1, ink_to = -1;
    for (int x = 0; x < label->Width(); ++x) {
        for (int y = 0; y < label->Height(); ++y) {
            if (!Near(back, ControlPixel(window, label, x, y).Colour(), 30)) {
                if (ink_from < 0)
                    ink_from = x;
                ink_to = x;
            }
        }
    }
    EXPECT_GE(ink_from, 10);
    EXPECT_LT(ink_to, 95);
    label->SetAttribute(L"xstart", L"80");
    label->SetAttribute(L"xend", L"40");
    label->GetTextRect(&text);
    // With xstart 80 and xend 40, the right edge is not placed before the left edge. Both end at
    // 80, which gives width 0.
    EXPECT_EQ("80,0,80,30", RectText(text)) << "collapses to width 0";
}

TEST_F(Controls, ACheckBoxTogglesWithCheckchangedAndDrawsItsBoxBesideItsText) {
    auto* check = Find<UICheckBox>(window, L"check");
    const COLORREF white = RGB(255, 255, 255), border = RGB(0xD0, 0xD5, 0xDD);
    EXPECT_TRUE(Near(border, ColourAt(check, 1, 15), 24)) << "the box at (0, 5) - (20, 25)";
    EXPECT_TRUE(Near(white, ColourAt(check, 10, 3))) << "above the box";
    EXPECT_TRUE(Near(white, ColourAt(check, 10, 27))) << "below the box";
    RECT text;
    check->GetTextRect(&text);
    // The text starts at 24, which is 4 pixels past the box's right edge at 20.
    EXPECT_EQ("24,0,100,30", RectText(text));

    Click(window, Centre(check));
    ASSERT_EQ(1, window->Count("checkchanged", L"check"));
    // The checkchanged lParam carries the new state: 1 when checked, and 0 after the second click.
    EXPECT_EQ(1, window->notes.back().lParam);
    EXPECT_TRUE(check->Checked());
    // The checked box shows the blue frame for its hover state, within a tolerance of 8.
    EXPECT_TRUE(Near(kBlueFrames[1], ColourAt(check, 3, 15), 8)) << "checked, hovered";
    MoveTo(window, Outside());
    EXPECT_TRUE(Near(kBlueFrames[0], ColourAt(check, 3, 15), 8)) << "checked";
    Click(window, Centre(check));
    EXPECT_EQ(2, window->Count("checkchanged", L"check"));
    EXPECT_EQ(0, window->notes.back().lParam);
    EXPECT_EQ(0, window->Count("click")) << "a check box raises no click";

    auto* bare = Find<UICheckBox>(window, L"bare");
    // With no unchecked image nothing is drawn, but once the box is checked its checked image
    // appears.
    EXPECT_TRUE(Near(white, ColourAt(bare, 10, 15))) << "no unchecked image: no box";
    Click(window, Centre(bare));
    EXPECT_TRUE(Near(kBlueFrames[1], ColourAt(bare, 3, 15), 8));
}

TEST_F(Controls, ARadioBoxUnchecksTheOthersOfItsGroupOnly) {
    auto* r1 = Find<UIRadioBox>(window, L"r1");
    auto* r3 = Find<UIRadioBox>(window, L"r3");
    Click(window, Centre(r3));
    EXPECT_TRUE(r3->Checked());
    EXPECT_FALSE(r1->Checked());
    EXPECT_FALSE(Find<UIRadioBox>(window, L"r2")->Checked());
    EXPECT_TRUE(Find<UIRadioBox>(window, L"other")->Checked()) << "another group";
    EXPECT_TRUE(Find<UIRadioBox>(window, L"nogroup")->Checked()) << "no group";
    EXPECT_TRUE(Find<UICheckBox>(window, L"box")->Checked()) << "a check box";
    // Only r3 raised an event, so r1 and r2 were unchecked without a checkchanged note of their
    // own.
    EXPECT_EQ((std::vector<std::string>{"checkchanged"}), window->Names()) << "only r3's event";
    EXPECT_EQ(L"r3", window->notes[0].id);
    EXPECT_EQ(1, window->notes[0].lParam);
    // r1 draws its unchecked border again after being unchecked.
    EXPECT_TRUE(Near(RGB(0xD0, 0xD5, 0xDD), ColourAt(r1, 1, 15), 24)) << "r1 shows unchecked";

    // Without a group a radio box unchecks nobody.
    auto* nogroup = Find<UIRadioBox>(window, L"nogroup");
    // nogroup starts checked, so the first click unchecks it and the second checks it again. r3 is
    // left alone both times.
    Click(window, Centre(nogroup));
    Click(window, Centre(nogroup));
    EXPECT_TRUE(nogroup->Checked());
    EXPECT_TRUE(r3->Checked());
    // Clicking a checked radio box unchecks it.
    Click(window, Centre(r3));
    EXPECT_FALSE(r3->Checked());
    // The uncheck reports 0 in its lParam.
    EXPECT_EQ(0, window->notes.back().lParam);
}

TEST_F(Controls, ASwitchShowsItsOnBackgroundsAndRaisesCheckchangedThenClick) {
    auto* sw = Find<UISwitch>(window, L"switch");
    const COLORREF off = RGB(0xCC, 0xCC, 0xCC), on = RGB(0x2D, 0x7F, 0xF9);
    EXPECT_TRUE(Near(off, ColourAt(sw, 22, 12)));
    MoveTo(window, Centre(sw));
    EXPECT_TRUE(Near(off, ColourAt(sw, 22, 12))) << "hovered, off";
    Click(window, Centre(sw));
    EXPECT_TRUE(sw->On());
    // The switch raises checkchanged and then click, in that order. Unlike the check box, both
    // notes carry lParam 0 even when the switch turns on.
    EXPECT_EQ((std::vector<std::string>{"checkchanged", "click"}), window->Names());
    EXPECT_EQ(0, window->notes[0].lParam);
    EXPECT_EQ(0, window->notes[1].lParam);
    // The on background stays the same through hover, press and disable, just as the off
    // background stays the same when hovered.
    EXPECT_TRUE(Near(on, ColourAt(sw, 22, 12))) << "hovered, on";
    Press(window, Centre(sw));
    EXPECT_TRUE(Near(on, ColourAt(sw, 22, 12))) << "pressed, on";
    Release(window, Outside());
    sw->SetAttribute(L"enable", L"false");
    EXPECT_TRUE(Near(on, ColourAt(sw, 22, 12))) << "disabled, on";

    auto* strip = Find<UISwitch>(window, L"strip");
    // The strip switch is sampled at different points for its two states: the grey track at (36,
    // 12) when off, and the blue frame at (6, 12) after the click turns it on.
    EXPECT_TRUE(Near(RGB(0xD0, 0xD5, 0xDD), ColourAt(strip, 36, 12), 6)) << "off: the grey track";
    Click(window, Centre(strip));
    EXPECT_TRUE(Near(kBlueFrames[1], ColourAt(strip, 6, 12), 6)) << "on: the blue track";
}

}  // namespace
