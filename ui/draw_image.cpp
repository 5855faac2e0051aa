/*
 * Implements the image modes on top of DrawPiece, which draws a source pixel rectangle into a
 * destination rectangle. The sliced modes place a CrispPieces guard on the stack. It saves the
 * graphics state, switches to nearest-neighbour sampling with a half-pixel offset, and restores
 * the state when the function returns, so the caller's settings come back unchanged. Every entry
 * point ignores a null image.
 */
#include "ui/draw_image.h"

#include <algorithm>

namespace {

void DrawPiece(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
               int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    graphics.DrawImage(image, Gdiplus::Rect(dx, dy, dw, dh), sx, sy, sw, sh, Gdiplus::UnitPixel);
}

// The pieces of the sliced modes are sampled nearest-neighbour, each destination pixel from the
// middle of its source pixel: interpolating would fade every piece's edges against the
// transparent outside of its source rectangle, and the pieces would meet in visible seams.
class CrispPieces {
public:
    // Save runs before the settings change, so Restore in the destructor undoes exactly these two
    // settings. state_ is declared after graphics_ and is therefore initialized after it.
    explicit CrispPieces(Gdiplus::Graphics &graphics) : graphics_(graphics), state_(graphics.Save())
    {
        graphics_.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        graphics_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    }
    ~CrispPieces() { graphics_.Restore(state_); }
    CrispPieces(const CrispPieces &) = delete;
    CrispPieces &operator=(const CrispPieces &) = delete;

private:
    Gdiplus::Graphics &graphics_;
    Gdiplus::GraphicsState state_;
};

int ImageWidth(Gdiplus::Image *image) { return static_cast<int>(image->GetWidth()); }
int ImageHeight(Gdiplus::Image *image) { return static_cast<int>(image->GetHeight()); }

} // namespace

void DrawImagePart(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                   int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    if (image)
        DrawPiece(graphics, image, sx, sy, sw, sh, dx, dy, dw, dh);
}

void DrawImageStretched(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                        int x, int y, int w, int h)
{
    if (!image)
        return;
    DrawPiece(graphics, image, 0, 0, ImageWidth(image), ImageHeight(image), x, y, w, h);
}

void DrawImageThirds(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                     int x, int y, int w, int h)
{
    if (!image)
        return;
    CrispPieces crisp(graphics);
    const int iw = ImageWidth(image);
    const int ih = ImageHeight(image);
    // The destination caps the end pieces too. With w 30 and a 60-wide image, e is 10 instead of
    // 20, so the two ends fit.
    const int e = std::min(w, iw) / 3;
    DrawPiece(graphics, image, 0, 0, e, ih, x, y, e, h);
    DrawPiece(graphics, image, iw - e, 0, e, ih, x + w - e, y, e, h);
    // Only e source columns feed the middle, stretched over w - 2e, so any columns between that
    // strip and the right piece are never drawn.
    DrawPiece(graphics, image, e, 0, e, ih, x + e, y, w - 2 * e, h);
}

void DrawImageThreeSliceH(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                          int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    if (!image)
        return;
    CrispPieces crisp(graphics);
    if (dw < sw) {
        // For example, sw 30 and dw 20 squeeze all 30 source columns into 20.
        DrawPiece(graphics, image, sx, sy, sw, sh, dx, dy, dw, dh);
        return;
    }
    // With sw 30, l is 10: columns 0-9 and 20-29 keep their size, and columns 10-19 are stretched
    // over dw - 20.
    const int l = sw / 3;
    DrawPiece(graphics, image, sx, sy, l, sh, dx, dy, l, dh);
    DrawPiece(graphics, image, sx + sw - l, sy, l, sh, dx + dw - l, dy, l, dh);
    DrawPiece(graphics, image, sx + l, sy, l, sh, dx + l, dy, dw - 2 * l, dh);
}

void DrawImageThreeSliceV(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                          int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    if (!image)
        return;
    CrispPieces crisp(graphics);
    if (dh < sh) {
        DrawPiece(graphics, image, sx, sy, sw, sh, dx, dy, dw, dh);
        return;
    }
    const int l = sh / 3;
    DrawPiece(graphics, image, sx, sy, sw, l, dx, dy, dw, l);
    // Unlike the horizontal mode, the middle takes all sh - 2l rows, so no rows are lost. With sh
    // 31, l is 10 and the middle is 11 rows.
    DrawPiece(graphics, image, sx, sy + l, sw, sh - 2 * l, dx, dy + l, dw, dh - 2 * l);
    DrawPiece(graphics, image, sx, sy + sh - l, sw, l, dx, dy + dh - l, dw, l);
}

void DrawImageNineGrid(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                       int x, int y, int w, int h)
{
    if (!image)
        return;
    CrispPieces crisp(graphics);
    const int iw = ImageWidth(image);
    const int ih = ImageHeight(image);
    // f comes from the shorter side, so every cell is square. A 30x24 image gives f 8.
    const int f = std::min(iw, ih) / 3;
    // Centre, then the left column, the top and bottom edges, and the right column.
    DrawPiece(graphics, image, iw / 2, ih / 2, 1, 1, x + f, y + f, w - 2 * f, h - 2 * f);
    DrawPiece(graphics, image, 0, f, f, f, x, y + f, f, h - 2 * f);
    DrawPiece(graphics, image, 0, 0, f, f, x, y, f, f);
    DrawPiece(graphics, image, 0, ih - f, f, f, x, y + h - f, f, f);
    DrawPiece(graphics, image, f, 0, f, f, x + f, y, w - 2 * f, f);
    DrawPiece(graphics, image, f, ih - f, f, f, x + f, y + h - f, w - 2 * f, f);
    // Each edge is stretched from the single f x f cell next to its corner, not from the whole
    // side of the image.
    DrawPiece(graphics, image, iw - f, f, f, f, x + w - f, y + f, f, h - 2 * f);
    DrawPiece(graphics, image, iw - f, 0, f, f, x + w - f, y, f, f);
    DrawPiece(graphics, image, iw - f, ih - f, f, f, x + w - f, y + h - f, f, f);
}
