// The 32-bit canvas, alpha saving around GDI drawing, and the point-in-rectangle rule.
#include "tests/ui/draw/draw_test_support.h"
#include "ui/draw_canvas.h"
#include "ui/draw_shapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 4 bytes per pixel and rows of exactly width pixels, since 32-bit rows need no padding; the
// bitmap is top-down, so y counts from the top.
BYTE *PixelOf(DibCanvas &canvas, int x, int y)
{
    return canvas.bits() + (static_cast<size_t>(y) * canvas.width() + x) * 4;
}

// Every pixel gets colour bytes 0x20 and an alpha that differs from its neighbours'.
void FillPattern(DibCanvas &canvas)
{
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            BYTE *p = PixelOf(canvas, x, y);
            p[0] = p[1] = p[2] = 0x20;
            // Alpha runs 1 to 250 and is never 0, so alpha that GDI cleared always shows; e.g.
            // (1,0) gets 8 and (0,1) gets 14.
            p[3] = static_cast<BYTE>(1 + (x * 7 + y * 13) % 250);
        }
}

// Must stay the same formula as in FillPattern.
BYTE PatternAlpha(int x, int y) { return static_cast<BYTE>(1 + (x * 7 + y * 13) % 250); }

TEST(DibCanvas, ResizeMakesATopDown32BitBitmapOnlyWhenTheSizeChanges)
{
    DibCanvas canvas;
    EXPECT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 64, 32));
    EXPECT_EQ(DibCanvas::Resized::kKept, canvas.Resize(nullptr, 64, 32));
    ASSERT_NE(nullptr, canvas.dc());
    ASSERT_NE(nullptr, canvas.bits());
    EXPECT_EQ(canvas.bitmap(), GetCurrentObject(canvas.dc(), OBJ_BITMAP));
    EXPECT_EQ(TRANSPARENT, GetBkMode(canvas.dc()));
    // A negative height makes the DIB top-down.
    EXPECT_EQ(-32, canvas.header().biHeight);
    EXPECT_EQ(32, canvas.header().biBitCount);

    // Row 0 of the memory is the top row as GDI sees it.
    SetPixelV(canvas.dc(), 5, 0, RGB(0x11, 0x22, 0x33));
    // GDI may batch drawing; flush before reading the memory directly.
    GdiFlush();
    // Memory order is blue, green, red, alpha: 0x33 is blue and 0x11 red.
    EXPECT_EQ(0x33, PixelOf(canvas, 5, 0)[0]);
    EXPECT_EQ(0x11, PixelOf(canvas, 5, 0)[2]);

    HDC dc = canvas.dc();
    EXPECT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 20, 10));
    EXPECT_EQ(dc, canvas.dc());                 // the DC is made once
    EXPECT_EQ(20, canvas.width());
    EXPECT_EQ(canvas.bitmap(), GetCurrentObject(canvas.dc(), OBJ_BITMAP));
}

// A failure is told apart from a kept bitmap, so that a paint never presents a canvas
// without one; a later call tries again.
TEST(DibCanvas, AFailedBitmapIsReportedAndLeavesTheCanvasWithout)
{
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 16, 16));
    // Zero width, negative width, and 2^20 by 2^20 pixels (2^42 bytes at 4 per pixel).
    for (SIZE bad : {SIZE{0, 16}, SIZE{-5, 16}, SIZE{1 << 20, 1 << 20}}) {
        EXPECT_EQ(DibCanvas::Resized::kFailed, canvas.Resize(nullptr, bad.cx, bad.cy))
            << bad.cx << " x " << bad.cy;
        EXPECT_EQ(nullptr, canvas.bitmap());
        EXPECT_EQ(nullptr, canvas.bits());
        EXPECT_EQ(DibCanvas::Resized::kFailed, canvas.Resize(nullptr, bad.cx, bad.cy))
            << "still failing, never kept";
        EXPECT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 16, 16));
    }
}

TEST(DibAlpha, GdiDrawingKeepsItsColourButGetsTheSavedAlphaBack)
{
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 40, 30));
    FillPattern(canvas);

    DibAlphaSave save;
    // Clipped to the 40 by 30 bitmap, leaving 30,20 to 40,30.
    ASSERT_TRUE(SaveDibAlpha(canvas.dc(), RECT{30, 20, 50, 40}, &save));   // partly outside
    EXPECT_EQ(30, save.rect.left);
    EXPECT_EQ(20, save.rect.top);
    EXPECT_EQ(40, save.rect.right);
    EXPECT_EQ(30, save.rect.bottom);
    ASSERT_TRUE(save.alpha);

    // GDI writes alpha 0 (or inverts it, like the caret) wherever it draws.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all = {0, 0, 40, 30};
    FillRect(canvas.dc(), &all, red);
    DeleteObject(red);
    // DSTINVERT inverts every byte, alpha included.
    PatBlt(canvas.dc(), 0, 0, 40, 30, DSTINVERT);
    GdiFlush();
    // Snapshot of what GDI drew, before the alpha is restored.
    std::vector<BYTE> drawn(canvas.bits(), canvas.bits() + 40 * 30 * 4);
    RestoreDibAlpha(canvas.dc(), &save);
    EXPECT_FALSE(save.alpha);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const BYTE *p = PixelOf(canvas, x, y);
            const BYTE *before = &drawn[(y * 40 + x) * 4];
            ASSERT_NE(0x20, p[2]) << x << "," << y;                 // GDI drew here
            ASSERT_EQ(0, memcmp(p, before, 3)) << x << "," << y;   // and its colour stays
            // Only pixels inside the saved rectangle get their pattern alpha back; the rest keep
            // whatever GDI left.
            const bool saved = x >= 30 && y >= 20;
            ASSERT_EQ(saved ? PatternAlpha(x, y) : before[3], p[3]) << x << "," << y;
        }
}

TEST(DibAlpha, TextDrawnByGdiGetsTheAlphaItCoveredBack)
{
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 80, 30));
    FillPattern(canvas);
    DibAlphaSave save;
    ASSERT_TRUE(SaveDibAlpha(canvas.dc(), RECT{0, 0, 80, 30}, &save));
    SetTextColor(canvas.dc(), RGB(0, 0, 255));
    TextOutW(canvas.dc(), 2, 2, L"WWW", 3);
    GdiFlush();
    RestoreDibAlpha(canvas.dc(), &save);

    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const BYTE *p = PixelOf(canvas, x, y);
            // Blue text sets the blue byte to 255, so any pixel whose blue differs from 0x20 was
            // drawn.
            if (p[0] != 0x20) {
                ++inked;
                EXPECT_EQ(PatternAlpha(x, y), p[3]) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 10);
}

TEST(DibAlpha, TheRectangleIsShiftedByTheViewportOrigin)
{
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 40, 30));
    FillPattern(canvas);
    // With origin 10,5 the logical rectangle 0,0 to 4,3 covers device pixels 10,5 to 14,8.
    SetViewportOrgEx(canvas.dc(), 10, 5, nullptr);
    DibAlphaSave save;
    ASSERT_TRUE(SaveDibAlpha(canvas.dc(), RECT{0, 0, 4, 3}, &save));
    EXPECT_EQ(10, save.rect.left);
    EXPECT_EQ(5, save.rect.top);
    ASSERT_TRUE(save.alpha);
    EXPECT_EQ(PatternAlpha(10, 5), save.alpha[0]);
    // The saved alpha is row-major with width 4: index 2 * 4 + 3 is row 2, column 3, device pixel
    // 13,7.
    EXPECT_EQ(PatternAlpha(13, 7), save.alpha[2 * 4 + 3]);
}

TEST(DibAlpha, NothingIsSavedWithoutA32BitBitmapOrOutsideIt)
{
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 40, 30));
    DibAlphaSave save;
    // Starts at the right edge, so nothing of it lies in the bitmap; the next rectangle has zero
    // width.
    EXPECT_FALSE(SaveDibAlpha(canvas.dc(), RECT{40, 0, 60, 10}, &save));
    EXPECT_FALSE(SaveDibAlpha(canvas.dc(), RECT{5, 5, 5, 10}, &save));
    EXPECT_FALSE(save.alpha);

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    // A 24-bit DIB has no alpha byte, so there is nothing to save.
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP rgb = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, rgb);
    HGDIOBJ old = SelectObject(dc, rgb);
    EXPECT_FALSE(SaveDibAlpha(dc, RECT{0, 0, 4, 4}, &save));
    EXPECT_FALSE(save.alpha);
    RestoreDibAlpha(dc, &save);                 // does nothing
    SelectObject(dc, old);
    DeleteObject(rgb);
    DeleteDC(dc);
}

TEST(PointInRect, LeftAndTopAreInsideRightAndBottomAreNot)
{
    const RECT rect = {10, 20, 30, 40};
    struct {
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false},
                 {9, 25, false}, {15, 19, false}, {20, 30, true}};
    for (const auto &c : cases)
        EXPECT_EQ(c.inside, PointInRect(rect, c.x, c.y)) << c.x << "," << c.y;
    // An empty rectangle contains no point, not even its own corner.
    EXPECT_FALSE(PointInRect(RECT{5, 5, 5, 5}, 5, 5));
}

} // namespace
