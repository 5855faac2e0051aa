#pragma once
// The window's off-screen surface: a 32-bit top-down DIB section with per-pixel alpha,
// selected into a memory DC of its own, and the saving of alpha bytes around GDI drawing
// (GDI writes alpha 0 wherever it draws, which would punch holes into a layered window).
#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <memory>

class DibCanvas {
public:
    DibCanvas() = default;
    ~DibCanvas();
    DibCanvas(const DibCanvas &) = delete;
    DibCanvas &operator=(const DibCanvas &) = delete;

    enum class Resized {
        kKept,          // the size was already width x height: the old bitmap stays
        kCreated,       // a new bitmap was made
        kFailed,        // no bitmap could be made: the canvas has none until a later call
    };

    // Makes the memory DC on first use (compatible with `reference`, or with the screen DC
    // when it is null; background mode TRANSPARENT) and a new width x height bitmap when the
    // size differs.
    Resized Resize(HDC reference, int width, int height);

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const BITMAPINFOHEADER &header() const { return header_; }
    // First pixel of row 0 (the top row); pixels are blue, green, red, alpha; rows are
    // width * 4 bytes apart. Null without a bitmap.
    BYTE *bits() const { return bits_; }
    // A GDI+ bitmap over the same pixels (premultiplied alpha, as a layered window presents
    // them), made on first use; null without a bitmap or without GDI+. GDI+ draws into memory
    // through it several times faster than through the memory DC. Drawing through it and
    // through the DC mixes freely once the GDI+ graphics is flushed and GdiFlush called.
    Gdiplus::Bitmap *surface() const;

private:
    void FreeBitmap();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    BITMAPINFOHEADER header_ = {};
    BYTE *bits_ = nullptr;
    HGDIOBJ stock_bitmap_ = nullptr;     // the DC's own 1x1 bitmap, put back before deleting
    mutable std::unique_ptr<Gdiplus::Bitmap> surface_;
};

// The alpha bytes of one rectangle of a 32-bit bitmap, taken by SaveDibAlpha and put back
// by RestoreDibAlpha.
struct DibAlphaSave {
    RECT rect = {};                          // bitmap coordinates, after the viewport shift
    std::unique_ptr<BYTE[]> alpha;           // one byte per pixel of rect, row after row
};

// Saves the alpha bytes of `rect` (DC logical coordinates) of the 32-bit top-down bitmap
// selected into `dc` (a DibCanvas's); the part outside the bitmap is left out. False, with nothing saved, when the DC holds
// no 32-bit bitmap or the rectangle misses it. True also when the buffer could not be
// allocated; the restore then does nothing.
bool SaveDibAlpha(HDC dc, const RECT &rect, DibAlphaSave *save);

// Writes the saved alpha bytes back into the bitmap selected into `dc` (cut to its current
// size) and frees the buffer. Colour bytes drawn in between stay. Nothing without a buffer.
void RestoreDibAlpha(HDC dc, DibAlphaSave *save);
