#pragma once
// A painted canvas and images whose pixels tell where they came from.
#include "ui/draw_canvas.h"

#include <windows.h>
#include <gdiplus.h>

#include <memory>

struct Bgra {
    BYTE b, g, r, a;
};

// A DibCanvas with a GDI+ graphics on its DC; pixels start transparent black.
class PaintedCanvas {
public:
    PaintedCanvas(int width, int height);
    Gdiplus::Graphics &graphics() { return *graphics_; }
    DibCanvas &canvas() { return canvas_; }
    // Flushes GDI+ and GDI, then reads one pixel of the bitmap.
    Bgra At(int x, int y);

private:
    DibCanvas canvas_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
};

// An opaque 32-bit image whose pixel (x, y) has red x and green y (both below 256), so a
// drawn pixel names the source pixel it was taken from when drawn without interpolation.
std::unique_ptr<Gdiplus::Bitmap> MakeCoordinateImage(int width, int height);
