// Rounded rectangles, the default font and shadowed text. Text is checked by where its
// pixels lie relative to each other, not glyph by glyph, since fonts differ between systems.
#include "tests/ui/draw/draw_test_support.h"
#include "ui/draw_font.h"
#include "ui/draw_shapes.h"
#include "ui/draw_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace {

// The rectangle covers x 10..109 and y 10..69: the centre and one pixel inside each edge's middle
// must be filled, while the four corner pixels (inside the 12-pixel arcs' cut-off) and points just
// outside the edges must stay untouched.
TEST(RoundRect, FillLeavesTheCornersOutAndTheGraphicsStateAsItWas)
{
    PaintedCanvas paint(120, 80);
    // With smoothing off, edge pixels are either fully painted or left alone, so the checks below
    // can demand exact alpha values; the mode is then read back to prove FillRoundRect hands it
    // back unchanged.
    paint.graphics().SetSmoothingMode(Gdiplus::SmoothingModeNone);
    // 0xFF00C000 is opaque ARGB with green 0xC0 and no red, which is what every filled sample must
    // read back.
    FillRoundRect(paint.graphics(), 10, 10, 100, 60, 12, 0xFF00C000);
    EXPECT_EQ(Gdiplus::SmoothingModeNone, paint.graphics().GetSmoothingMode());

    struct {
        int x, y;
        bool filled;
    } samples[] = {{60, 40, true},  {60, 11, true},   {11, 40, true},  {108, 40, true},
                   {60, 68, true},  {11, 11, false},  {108, 11, false}, {11, 68, false},
                   {108, 68, false}, {60, 8, false},  {8, 40, false},  {112, 40, false}};
    for (const auto &s : samples) {
        Bgra p = paint.At(s.x, s.y);
        // Exact channel values hold only because smoothing is off; the canvas starts transparent
        // black, so an unfilled sample keeps alpha 0.
        if (s.filled) {
            EXPECT_EQ(255, p.a) << s.x << "," << s.y;
            EXPECT_EQ(0xC0, p.g) << s.x << "," << s.y;
            EXPECT_EQ(0, p.r) << s.x << "," << s.y;
        } else {
            EXPECT_EQ(0, p.a) << s.x << "," << s.y;
        }
    }
}

// With radius 0 the corner pixels that the rounded test expects empty must now be filled;
// 0xFF0000FF is opaque blue, so blue reads 255.
TEST(RoundRect, RadiusZeroStillFillsTheWholeRectangle)
{
    PaintedCanvas paint(120, 80);
    FillRoundRect(paint.graphics(), 10, 10, 100, 60, 0, 0xFF0000FF);
    for (POINT p : {POINT{11, 11}, POINT{108, 11}, POINT{11, 68}, POINT{108, 68}, POINT{60, 40}}) {
        EXPECT_EQ(255, paint.At(p.x, p.y).a) << p.x << "," << p.y;
        EXPECT_EQ(255, paint.At(p.x, p.y).b) << p.x << "," << p.y;
    }
    // Row 72 lies below row 69, the last one of a 60-high rectangle starting at 10.
    EXPECT_EQ(0, paint.At(60, 72).a);
}

// For every radius, including 20, which is half the 40-pixel height, the path's bounds must equal
// the rectangle exactly, so the arcs neither pull the outline in nor push it past the edges.
TEST(RoundRect, PathSpansTheRectangleForAnyRadius)
{
    for (int radius : {0, 5, 20}) {
        Gdiplus::GraphicsPath path;
        AddRoundRectPath(&path, 3, 4, 50, 40, radius);
        Gdiplus::RectF bounds;
        ASSERT_EQ(Gdiplus::Ok, path.GetBounds(&bounds));
        EXPECT_FLOAT_EQ(3.0f, bounds.X) << radius;
        EXPECT_FLOAT_EQ(4.0f, bounds.Y) << radius;
        EXPECT_FLOAT_EQ(50.0f, bounds.Width) << radius;
        EXPECT_FLOAT_EQ(40.0f, bounds.Height) << radius;
    }
}

// The default face must match the face Windows reports for icon titles, and GetDefaultFont must
// hand back one 13-pixel regular font, the same pointer on each call.
TEST(DefaultFont, IsThe13PixelIconTitleFaceMadeOnce)
{
    LOGFONTW icon_title = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon_title), &icon_title, 0));
    EXPECT_EQ(std::wstring(icon_title.lfFaceName), GetDefaultFontFace());
    ASSERT_FALSE(GetDefaultFontFace().empty());

    Gdiplus::Font *font = GetDefaultFont();
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(font, GetDefaultFont());
    EXPECT_FLOAT_EQ(13.0f, font->GetSize());
    EXPECT_EQ(Gdiplus::UnitPixel, font->GetUnit());
    EXPECT_EQ(Gdiplus::FontStyleRegular, font->GetStyle());
}

// Reads a font's family name into a buffer of LF_FACESIZE characters, zeroed so it stays
// terminated.
std::wstring FamilyName(const Gdiplus::Font &font)
{
    Gdiplus::FontFamily family;
    font.GetFamily(&family);
    WCHAR name[LF_FACESIZE] = {};
    family.GetFamilyName(name);
    return name;
}

// An unknown face must still yield a font, in GDI+'s generic sans-serif family, with the requested
// size and style kept.
TEST(DefaultFont, AnUnknownFaceFallsBackToTheGenericSansSerif)
{
    std::unique_ptr<Gdiplus::Font> font(CreateUIFont(L"No Such Face At All", 14.0f, Gdiplus::FontStyleBold));
    ASSERT_NE(nullptr, font);
    // When GDI+ has no generic sans-serif family, the family check is skipped, but size and style
    // are still checked.
    if (const Gdiplus::FontFamily *generic = Gdiplus::FontFamily::GenericSansSerif()) {
        WCHAR name[LF_FACESIZE] = {};
        generic->GetFamilyName(name);
        EXPECT_EQ(std::wstring(name), FamilyName(*font));
    }
    EXPECT_EQ(Gdiplus::FontStyleBold, font->GetStyle());
    EXPECT_FLOAT_EQ(14.0f, font->GetSize());

    // An installed face is used as it is.
    const std::wstring installed = FamilyName(*font);
    std::unique_ptr<Gdiplus::Font> known(CreateUIFont(installed, 12.0f, Gdiplus::FontStyleItalic));
    ASSERT_NE(nullptr, known);
    EXPECT_EQ(installed, FamilyName(*known));
    EXPECT_EQ(Gdiplus::FontStyleItalic, known->GetStyle());
}

// Inclusive bounding box of the matched pixels; it starts inverted so the first Add sets all four
// sides, and a negative right means nothing was added, since pixel x is never below 0.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;      // inclusive
    bool empty() const { return right < 0; }
    void Add(int x, int y)
    {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
    }
};

// Scans every pixel row by row through PaintedCanvas::At, which flushes on each read; a 240 by 70
// canvas therefore costs 16800 reads.
Box Find(PaintedCanvas &paint, int width, int height, const std::function<bool(Bgra)> &match)
{
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (match(paint.At(x, y)))
                box.Add(x, y);
    return box;
}

// Untouched pixels have alpha 0 and match neither test; faint anti-aliased fringes fall below both
// thresholds and count as neither text nor shadow.
bool IsWhiteText(Bgra p) { return p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200; }
bool IsShadow(Bgra p) { return p.a > 40 && p.r < 60 && p.g < 60 && p.b < 60; }

// Draws white text with a 24-pixel bold font in the default face into kRect, with a caller-chosen
// horizontal alignment.
class ShadowText : public ::testing::Test {
protected:
    // CreateUIFont's result is kept as it is; each test asserts font_ is non-null before drawing.
    ShadowText() : paint_(kWidth, kHeight), font_(CreateUIFont(GetDefaultFontFace(), 24.0f, Gdiplus::FontStyleBold)) {}

    void Draw(const std::wstring &text, Gdiplus::StringAlignment alignment)
    {
        Gdiplus::StringFormat format;
        format.SetAlignment(alignment);
        DrawShadowText(paint_.graphics(), font_.get(), text, kRect, &format, 0xFFFFFFFF);
    }

    static constexpr int kWidth = 240, kHeight = 70;
    // Leaves a ten-pixel margin on every side of the 240 by 70 canvas.
    const RECT kRect = {10, 10, 230, 60};
    PaintedCanvas paint_;
    std::unique_ptr<Gdiplus::Font> font_;
};

TEST_F(ShadowText, TheShadowLiesBelowAndRightOfTheText)
{
    ASSERT_NE(nullptr, font_);
    Draw(L"Hello", Gdiplus::StringAlignmentNear);
    Box text = Find(paint_, kWidth, kHeight, IsWhiteText);
    Box shadow = Find(paint_, kWidth, kHeight, IsShadow);
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(shadow.empty());

    // The text stays inside its rectangle, at its left.
    EXPECT_GE(text.left, kRect.left);
    // Near alignment must start the text within ten pixels of the rectangle's left side.
    EXPECT_LT(text.left, kRect.left + 10);
    EXPECT_LT(text.right, kRect.right);
    EXPECT_GE(text.top, kRect.top);
    EXPECT_LT(text.bottom, kRect.bottom);
    // Dropped three pixels and smeared four pixels right and five up (a pixel more where
    // the text's own faint edge is not counted as text).
    EXPECT_GT(shadow.bottom, text.bottom);
    EXPECT_LE(shadow.bottom, text.bottom + 4);
    EXPECT_GT(shadow.right, text.right);
    EXPECT_LE(shadow.right, text.right + 5);
    EXPECT_GE(shadow.top, text.top - 2);
    EXPECT_GE(shadow.left, text.left - 1);
    // The shadow is black with partial opacity where it is thin.
    Bgra edge = paint_.At(shadow.right, (shadow.top + shadow.bottom) / 2);
    EXPECT_LT(edge.a, 255);
}

TEST_F(ShadowText, TheFormatPlacesTheText)
{
    ASSERT_NE(nullptr, font_);
    Draw(L"Hello", Gdiplus::StringAlignmentCenter);
    Box centred = Find(paint_, kWidth, kHeight, IsWhiteText);
    ASSERT_FALSE(centred.empty());
    // (10 + 230) / 2 = 120, the rectangle's horizontal middle; the centred text's midpoint must
    // lie within 4 pixels of it.
    const int middle = (kRect.left + kRect.right) / 2;
    EXPECT_NEAR(middle, (centred.left + centred.right) / 2, 4);
    // A left edge more than 40 pixels in rules out the text having been drawn near-aligned.
    EXPECT_GT(centred.left, kRect.left + 40);
}

// A rectangle with no room (empty, or right before left, bottom above top) draws nothing at
// all: no shadow, and no text laid out as if there were no limit.
TEST_F(ShadowText, NoRoomDrawsNothing)
{
    ASSERT_NE(nullptr, font_);
    // Zero width, zero height, right before left, and bottom above top.
    const RECT rooms[] = {{10, 10, 10, 60}, {10, 10, 230, 10}, {230, 10, 10, 60}, {10, 60, 230, 10}};
    // The canvas is shared by all rooms, so a pixel left by any room also fails every later check.
    for (const RECT &room : rooms) {
        Gdiplus::StringFormat format;
        DrawShadowText(paint_.graphics(), font_.get(), L"Hello", room, &format, 0xFFFFFFFF);
        // Any non-zero alpha counts, since the canvas starts fully transparent.
        Box anything = Find(paint_, kWidth, kHeight, [](Bgra p) { return p.a != 0; });
        EXPECT_TRUE(anything.empty()) << room.left << "," << room.top << "," << room.right << ","
                                      << room.bottom;
    }
}

// An empty string must leave every pixel at alpha 0, shadow included.
TEST_F(ShadowText, EmptyTextDrawsNothing)
{
    ASSERT_NE(nullptr, font_);
    Draw(L"", Gdiplus::StringAlignmentNear);
    Box anything = Find(paint_, kWidth, kHeight, [](Bgra p) { return p.a != 0; });
    EXPECT_TRUE(anything.empty());
}

} // namespace
