/*
 * Keeps a memory DC with a 32-bit top-down DIB section for off-screen drawing, and saves and
 * restores the alpha bytes of a rectangle of whatever 32-bit bitmap a DC holds. Resize makes the
 * DC once and replaces the bitmap only when the size changes. FreeBitmap drops the lazily made
 * GDI+ surface, which wraps the same pixel memory, and reselects the DC's original bitmap before
 * deleting. SaveDibAlpha and RestoreDibAlpha are paired around GDI drawing: the save copies one
 * byte per pixel into a buffer, and the restore writes those bytes back and frees the buffer.
 */
#include "ui/draw_canvas.h"

#include <algorithm>
#include <cstdint>
#include <new>

DibCanvas::~DibCanvas()
{
    // The bitmap is freed first so that the original bitmap is reselected while the DC still
    // exists.
    FreeBitmap();
    if (dc_)
        DeleteDC(dc_);
}

Gdiplus::Bitmap *DibCanvas::surface() const
{
    // The wrapper uses a stride of width * 4, which matches the DIB rows. On failure the pointer
    // is dropped, so a later call tries again.
    if (!surface_ && bits_) {
        surface_.reset(new Gdiplus::Bitmap(width_, height_, width_ * 4, PixelFormat32bppPARGB, bits_));
        if (surface_->GetLastStatus() != Gdiplus::Ok)
            surface_.reset();
    }
    return surface_.get();
}

void DibCanvas::FreeBitmap()
{
    // The GDI+ bitmap points into bits_, so it must go before the DIB section is deleted.
    surface_.reset();
    if (!bitmap_)
        return;
    // A bitmap that is still selected into a DC cannot be deleted, so the original bitmap is
    // selected back first.
    if (dc_ && stock_bitmap_)
        SelectObject(dc_, stock_bitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
}

DibCanvas::Resized DibCanvas::Resize(HDC reference, int width, int height)
{
    // An equal size keeps both the bitmap and its pixel contents.
    if (bitmap_ && width == width_ && height == height_)
        return Resized::kKept;

    // A screen DC is borrowed only when no reference DC is given, and it is released as soon as
    // the section exists.
    HDC screen = reference ? nullptr : GetDC(nullptr);
    if (!dc_) {
        dc_ = CreateCompatibleDC(reference ? reference : screen);
        if (dc_)
            SetBkMode(dc_, TRANSPARENT);
    }

    header_ = {};
    header_.biSize = sizeof(BITMAPINFOHEADER);
    header_.biWidth = width;
    header_.biHeight = -height;                 // negative: row 0 is the top row
    header_.biPlanes = 1;
    header_.biBitCount = 32;
    header_.biCompression = BI_RGB;

    BITMAPINFO info = {};
    info.bmiHeader = header_;
    void *bits = nullptr;
    HBITMAP fresh = CreateDIBSection(reference ? reference : screen, &info, DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    if (screen)
        ReleaseDC(nullptr, screen);

    // The old bitmap is freed only after the new one was attempted, but it is freed on failure
    // too, so kFailed leaves the canvas without any bitmap.
    FreeBitmap();
    if (!fresh || !dc_) {
        if (fresh)
            DeleteObject(fresh);
        return Resized::kFailed;
    }
    HGDIOBJ previous = SelectObject(dc_, fresh);
    // Only the object displaced by the first select is recorded. Before each later select,
    // FreeBitmap has already put that object back.
    if (!stock_bitmap_)
        stock_bitmap_ = previous;
    bitmap_ = fresh;
    bits_ = static_cast<BYTE *>(bits);
    width_ = width;
    height_ = height;
    return Resized::kCreated;
}

namespace {

// Pixel memory of the 32-bit bitmap selected into a DC, taken to be top-down as the
// canvas makes it (GetObject does not tell the row order of a DIB section reliably).
struct DibPixels {
    BYTE *bits = nullptr;        // null for a bitmap without accessible memory
    int width = 0;
    int height = 0;
    LONG stride = 0;             // bytes from one row to the next

    // Row y starts y * stride bytes after bits, with the top row first.
    BYTE *Row(int y) const { return bits + static_cast<size_t>(y) * stride; }
};

// This fails when the DC holds no bitmap or the bitmap is not 32 bits per pixel. The bits pointer
// can still be null, and callers check for that.
bool GetDibPixels(HDC dc, DibPixels *pixels)
{
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap)
        return false;
    BITMAP description = {};
    if (!GetObjectW(bitmap, sizeof(description), &description) || description.bmBitsPixel != 32)
        return false;
    pixels->bits = static_cast<BYTE *>(description.bmBits);
    pixels->width = description.bmWidth;
    pixels->height = description.bmHeight;
    pixels->stride = description.bmWidthBytes;
    return true;
}

// `rect` cut to the bitmap; false when nothing is left.
bool ClipToBitmap(const DibPixels &pixels, RECT *rect)
{
    RECT bounds = {0, 0, pixels.width, pixels.height};
    return IntersectRect(rect, rect, &bounds) != FALSE;
}

} // namespace

bool SaveDibAlpha(HDC dc, const RECT &rect, DibAlphaSave *save)
{
    save->alpha.reset();
    DibPixels pixels;
    if (!GetDibPixels(dc, &pixels))
        return false;

    POINT origin = {};
    // The rectangle is given in logical coordinates, and adding the viewport origin turns it into
    // bitmap pixels. For example, a left edge of 10 with an origin x of 5 saves from column 15.
    GetViewportOrgEx(dc, &origin);
    save->rect = rect;
    OffsetRect(&save->rect, origin.x, origin.y);
    if (!ClipToBitmap(pixels, &save->rect))
        return false;

    const int width = save->rect.right - save->rect.left;
    const int height = save->rect.bottom - save->rect.top;
    // Without pixel memory the rectangle is recorded but no buffer is made, so the restore does
    // nothing.
    if (!pixels.bits)
        return true;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Buffers of more than 2^32 bytes are not attempted. The result is true with no buffer, the
    // same as when allocation fails.
    if (count > UINT32_MAX)
        return true;
    save->alpha.reset(new (std::nothrow) BYTE[static_cast<size_t>(count)]);
    if (!save->alpha)
        return true;

    BYTE *out = save->alpha.get();
    // Byte 3 of each blue-green-red-alpha pixel is the alpha byte. The buffer is packed at width
    // bytes per row.
    for (int y = save->rect.top; y < save->rect.bottom; ++y) {
        const BYTE *pixel = pixels.Row(y) + static_cast<size_t>(save->rect.left) * 4;
        for (int x = 0; x < width; ++x, pixel += 4)
            *out++ = pixel[3];
    }
    return true;
}

void RestoreDibAlpha(HDC dc, DibAlphaSave *save)
{
    if (!save->alpha)
        return;
    DibPixels pixels;
    RECT target = save->rect;
    // The bitmap may have shrunk since the save, so the target is cut again, and each row is read
    // from the target's offset inside the saved rectangle. For example, a row saved 100 wide and
    // now cut to 80 writes back 80 of its 100 bytes.
    if (GetDibPixels(dc, &pixels) && pixels.bits && ClipToBitmap(pixels, &target)) {
        const int saved_width = save->rect.right - save->rect.left;
        const int width = target.right - target.left;
        for (int y = target.top; y < target.bottom; ++y) {
            const BYTE *in = save->alpha.get() +
                             static_cast<size_t>(y - save->rect.top) * saved_width +
                             (target.left - save->rect.left);
            BYTE *pixel = pixels.Row(y) + static_cast<size_t>(target.left) * 4;
            for (int x = 0; x < width; ++x, pixel += 4)
                pixel[3] = *in++;
        }
    }
    // The buffer is freed even when the bitmap could not be reached, so a second restore does
    // nothing.
    save->alpha.reset();
}
