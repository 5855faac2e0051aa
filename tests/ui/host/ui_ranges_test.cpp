// Attribute values at the ends of int, in a real window: each is brought into the range a window
// can use where it is read, nothing overflows in the shape, image and text arithmetic, and the
// window goes on painting. The font cache stays bounded however many keys a window meets.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_attr.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"
#include "ui/ui_progress.h"

namespace {

// Whether some pixel of the control is dark and opaque: its black text was drawn.
bool HasDarkInk(TestWindow* window, UIControl* control) {
    // Scans every pixel of the control and stops at the first one with alpha above 200 and red,
    // green and blue all below 100; the witness label is drawn in opaque black, so such a pixel
    // appears only if its text was drawn.
    for (int y = 0; y < control->Height(); ++y) {
        for (int x = 0; x < control->Width(); ++x) {
            Pixel p = ControlPixel(window, control, x, y);
            if (p.a > 200 && p.r < 100 && p.g < 100 && p.b < 100)
                return true;
        }
    }
    return false;
}

// Allows each edge up to four times kUIMaxCoordinate either way, so an edge built from a few
// clamped offsets passes while a value near the ends of int fails.
bool WithinCoordinates(const RECT& rect) {
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom}) {
        if (v < -4 * kUIMaxCoordinate || v > 4 * kUIMaxCoordinate)
            return false;
    }
    return true;
}

// The test's own window layout, with `element` (whose id is "v") above a label that must still
// paint.
class Window {
public:
    // files_ is declared after window but is still built before this body runs, so the layout is
    // added before OpenWindow reads it; the body of the destructor closes the window before files_
    // is destroyed.
    explicit Window(const std::string& element) {
        files_.Add(L"xml\\ranges.xml",
                   R"(<UIWnd pos="0,0,300,160" back="clr:clr=#ffffffff">)"
                   R"(<UIControl id="area" pos="0,0,300,110">)" + element + "</UIControl>"
                   R"(<UILabel id="witness" pos="0,115,300,40" txt="still painting" font="16" clr="#ff000000"/>)"
                   "</UIWnd>");
        window = OpenWindow(L"xml\\ranges.xml");
    }
    ~Window() { CloseWindow(window); }

    TestWindow* window;

private:
    LayoutFiles files_;
};

TEST(ValueRanges, ExtremeAttributeValuesAreClampedAndTheWindowStillPaints) {
    // These are the two ends of int, written out in decimal so the layout parser reads them as
    // attribute text.
    const std::string max = "2147483647", min = "-2147483648";
    const std::string box_max = max + "," + max + "," + max + "," + max;
    const std::string box_min = min + "," + min + "," + min + "," + min;
    struct Case {
        const char* what;
        std::string element;
        std::function<void(TestWindow*, UIControl*)> check;
    } cases[] = {
        {"position and size", R"(<UIControl id="v" back="clr:clr=#ffff0000" pos=")" + max + "," + min + "," + max + "," + max + R"("/>)",
         [](TestWindow*, UIControl* v) { EXPECT_EQ("32767,-32767,65534,0", RectText(v->Position())); }},
        {"negative size", R"(<UIControl id="v" back="clr:clr=#ffff0000" pos="10,10,)" + min + "," + min + R"("/>)",
         [](TestWindow*, UIControl* v) { EXPECT_EQ("10,10,10,10", RectText(v->Position())); }},
        {"width and height", R"(<UIControl id="v" back="clr:clr=#ffff0000" width=")" + max + R"(" height=")" + min + R"("/>)",
         [](TestWindow*, UIControl* v) { EXPECT_EQ("0,0,32767,0", RectText(v->Position())); }},
        {"corner radius", R"(<UIControl id="v" pos="0,0,100,40" rgn=")" + max +
                              R"(" back="clr:clr=#ffff0000|border=#ff000000|round=)" + max + R"("/>)",
         [](TestWindow*, UIControl* v) {
             // rgn and round are each clamped on their own, one on the control and one on its
             // background.
             EXPECT_EQ(kUIMaxCoordinate, v->CornerRadius());
             EXPECT_EQ(kUIMaxCoordinate, static_cast<UIRenderColor*>(v->Background())->Radius());
         }},
        {"negative corner radius", R"(<UIControl id="v" pos="0,0,100,40" rgn=")" + min +
                                       R"(" back="clr:clr=#ffff0000|round=)" + min + R"("/>)",
         [](TestWindow* w, UIControl* v) {
             EXPECT_EQ(0, v->CornerRadius());
             EXPECT_EQ(0, static_cast<UIRenderColor*>(v->Background())->Radius());
             // Pixel (0,0) is red only if the corner was not rounded off, so a radius clamped to 0
             // gives a square fill.
             EXPECT_TRUE(Near(RGB(255, 0, 0), ControlPixel(w, v, 0, 0).Colour())) << "a square fill";
         }},
        {"paddings, insets and text offsets",
         R"(<UILabel id="v" pos="0,0,200,40" txt="x" padding=")" + box_max + R"(" inset=")" + box_min +
             R"(" xstart=")" + max + R"(" xend=")" + min + R"("/>)",
         [](TestWindow*, UIControl* v) {
             auto* label = static_cast<UILabel*>(v);
             RECT padding;
             label->GetPadding(&padding);
             // Each padding edge is clamped separately; the label is only 200 wide, so the text
             // rectangle below has to stay within range even though the padding is far larger than
             // the label.
             EXPECT_EQ("32767,32767,32767,32767", RectText(padding));
             EXPECT_EQ("-32767,-32767,-32767,-32767", RectText(label->TextRender()->Inset()));
             EXPECT_EQ(kUIMaxCoordinate, label->XStart());
             EXPECT_EQ(-kUIMaxCoordinate, label->XEnd());
             RECT text;
             label->GetTextRect(&text);
             EXPECT_TRUE(WithinCoordinates(text)) << RectText(text);
         }},
        {"check box", R"(<UICheckBox id="v" pos="0,0,100,30" txt="c" check="true" ckimg="img\check_on.png" xlabel=")" +
                          max + R"(" ylabel=")" + min + R"(" rcbox=")" + box_max + R"("/>)",
         [](TestWindow*, UIControl* v) {
             auto* box = static_cast<UICheckBox*>(v);
             // The last two rcbox values act as width and height: 32767+32767 gives 65534.
             EXPECT_EQ("32767,32767,65534,65534", RectText(box->BoxRect()));
             RECT text;
             box->GetTextRect(&text);
             // The left of the text rectangle comes from xlabel and its top from ylabel, each
             // clamped, while its right and bottom stay at the control's 100 by 30.
             EXPECT_EQ("32767,-32767,100,30", RectText(text)) << "xlabel and ylabel";
         }},
        {"button back rectangle", R"(<UIButton id="v" pos="0,0,100,40" bkn="img:file=img\close.png" backrect=")" + box_max + R"("/>)",
         [](TestWindow*, UIControl* v) {
             EXPECT_EQ("32767,32767,65534,65534", RectText(static_cast<UIButton*>(v)->BackRect()));
         }},
        {"image pieces", R"(<UIControl id="v" pos="0,0,100,40" back="img:file=img\card.png|type=3|dst=)" + box_max +
                             "|src=" + min + "," + min + "," + max + "," + max + R"("/>)",
         [](TestWindow* w, UIControl* v) {
             auto* image = static_cast<UIRenderImg*>(v->Background());
             EXPECT_EQ("32767,32767,65534,65534", RectText(image->DestRect()));
             // The source's left and top clamp to -32767 and its width and height to 32767, so
             // right and bottom are -32767+32767=0.
             EXPECT_EQ("-32767,-32767,0,0", RectText(image->SourceRect()));
             // Every mode over the largest destination and source there are.
             image->SetAttribute(L"dst", L"-2147483648,-2147483648,2147483647,2147483647");
             // A destination starting at min gives the same result as the source above, because
             // the width is added to the clamped left.
             EXPECT_EQ("-32767,-32767,0,0", RectText(image->DestRect()));
             image->SetAttribute(L"dst", L"-100,-100,2147483647,2147483647");
             image->SetAttribute(L"src", L"0,0,2147483647,2147483647");
             EXPECT_EQ("0,0,32767,32767", RectText(image->SourceRect()));
             // There is no pixel check here; the later witness check shows that painting in each
             // of the five modes left the window working.
             for (const wchar_t* type : {L"0", L"1", L"2", L"3", L"4"}) {
                 image->SetAttribute(L"type", type);
                 PaintNow(w);
             }
         }},
        // 200 x 1,500,000,000 / 100 is past the end of int: cast as it was, the fill came out
        // negative and nothing was drawn.
        {"progress far above 100", R"(<UIProgress id="v" pos="0,0,200,8" prob="img\progress_bg.png" prof="img\progress_fg.png" value="1500000000"/>)",
         [](TestWindow* w, UIControl* v) {
             EXPECT_EQ(kUIMaxCoordinate, static_cast<UIProgress*>(v)->Value());
             // When the value is clamped high, the fill reaches the right end, so the pixel at 190
             // of 200 shows the foreground.
             EXPECT_TRUE(Near(kBlueFrames[0], ControlPixel(w, v, 190, 4).Colour()))
                 << PixelText(ControlPixel(w, v, 190, 4));
         }},
        {"progress far below 0", R"(<UIProgress id="v" pos="0,0,200,8" prob="img\progress_bg.png" prof="img\progress_fg.png" value=")" + min + R"("/>)",
         [](TestWindow* w, UIControl* v) {
             EXPECT_EQ(-kUIMaxCoordinate, static_cast<UIProgress*>(v)->Value());
             // When the value is clamped negative, there is no fill, so the pixel at 10 shows the
             // track.
             EXPECT_TRUE(Near(kTrackColour, ControlPixel(w, v, 10, 4).Colour()));
         }},
        {"slider value", R"(<UISlider id="v" pos="0,0,200,24" sliderbg="img\slider_bg.png" sliderfg="img\slider_fg.png" thumb="img\slider_thumb.png"/>)",
         [](TestWindow* w, UIControl* v) {
             auto* slider = static_cast<UISlider*>(v);
             // -2147483647 - 1 is written this way because the literal 2147483648 does not fit in
             // int and would make the negated form a wider type.
             for (int value : {2147483647, -2147483647 - 1, 100, 0}) {
                 slider->SetValue(value);
                 // The slider clamps its value to 0..100, and a point left of the control must
                 // never hit the thumb at any of these values.
                 EXPECT_EQ(value > 100 ? 100 : value < 0 ? 0 : value, slider->Value());
                 EXPECT_FALSE(slider->ThumbHit(-1, 12));
                 PaintNow(w);
             }
         }},
        {"font size", R"(<UILabel id="v" pos="0,0,300,110" txt="Big" clr="#ff000000" font="99999"/>)",
         [](TestWindow* w, UIControl*) {
             EXPECT_EQ(static_cast<Gdiplus::REAL>(kMaxFontPixels), w->GetFont(L"99999")->GetSize());
             // A key whose size has forty digits, too large for any integer type, is still capped
             // at kMaxFontPixels.
             EXPECT_EQ(static_cast<Gdiplus::REAL>(kMaxFontPixels), w->GetFont(L"Arial_" + std::wstring(40, L'9') + L"b")->GetSize());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window window(c.element);
        ASSERT_NE(nullptr, window.window->GetHWND());
        UIControl* v = window.window->FindById(L"v");
        ASSERT_NE(nullptr, v);
        // The first paint runs the clamped values through the drawing arithmetic before the check
        // reads them; the second paint covers any attributes the check changed.
        PaintNow(window.window);
        c.check(window.window, v);
        PaintNow(window.window);
        EXPECT_TRUE(HasDarkInk(window.window, window.window->FindById(L"witness"))) << "the window still paints";
    }
}

// However many font keys a window meets in its life, it keeps at most kMaxCachedFonts fonts
// from one paint to the next; the fonts of the last paint stay.
TEST(ValueRanges, TheFontCacheStaysBoundedFromPaintToPaint) {
    Window window(R"(<UILabel id="v" pos="0,0,300,110" txt="Aa" clr="#ff000000" font="8"/>)");
    UIControl* label = window.window->FindById(L"v");
    ASSERT_NE(nullptr, label);
    // Each of the 200 sizes from 8 to 207 is a new font key, which is far more keys than the cache
    // may hold.
    for (int size = 8; size < 208; ++size) {
        const std::wstring key = std::to_wstring(size);
        label->SetAttribute(L"font", key);
        PaintNow(window.window);
        ASSERT_LE(window.window->CachedFontCount(), kMaxCachedFonts) << size;
        // The font just drawn with is still the cached one.
        Gdiplus::Font* font = window.window->GetFont(key);
        // The size is checked after the paint, so the font the paint used has to have survived
        // eviction.
        EXPECT_EQ(static_cast<Gdiplus::REAL>(size), font->GetSize());
    }
    // Eviction must keep recent fonts and not empty the whole cache, so at least half the bound
    // remains.
    EXPECT_GE(window.window->CachedFontCount(), kMaxCachedFonts / 2) << "the recent fonts stay";
    EXPECT_TRUE(HasDarkInk(window.window, label));
    EXPECT_TRUE(HasDarkInk(window.window, window.window->FindById(L"witness")));
}

}  // namespace
