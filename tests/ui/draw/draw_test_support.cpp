/*
 * Builds the canvas the drawing tests paint on and the coordinate images they draw from.
 * PaintedCanvas sizes a DibCanvas and wraps its DC in a GDI+ Graphics; At flushes GDI+ and then
 * GDI before reading the DIB's bytes, so each read sees all drawing issued so far.
 */
#include "tests/ui/draw/draw_test_support.h"

PaintedCanvas::PaintedCanvas(int width, int height)
{
    canvas_.Resize(nullptr, width, height);
    graphics_.reset(new Gdiplus::Graphics(canvas_.dc()));
}

Bgra PaintedCanvas::At(int x, int y)
{
    graphics_->Flush(Gdiplus::FlushIntentionSync);
    GdiFlush();
    // Rows are taken as width times 4 bytes apart, in B, G, R, A byte order.
    const BYTE *p = canvas_.bits() + (static_cast<size_t>(y) * canvas_.width() + x) * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

std::unique_ptr<Gdiplus::Bitmap> MakeCoordinateImage(int width, int height)
{
    std::unique_ptr<Gdiplus::Bitmap> image(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data = {};
    // If the bitmap cannot be locked for writing, no image is returned.
    if (image->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        BYTE *p = static_cast<BYTE *>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = 200;
            p[1] = static_cast<BYTE>(y);
            p[2] = static_cast<BYTE>(x);
            p[3] = 255;
        }
    }
    image->UnlockBits(&data);
    return image;
}
