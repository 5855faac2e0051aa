/*
 * Writes a DIB canvas to a PNG file with GDI+. The canvas pixels are wrapped as a premultiplied
 * 32-bit bitmap and drawn `margin` pixels in on a larger sheet cleared to an opaque grey-blue. The
 * sheet is then saved with the encoder whose MIME type is image/png. The function returns false
 * when the canvas has no bits or no PNG encoder is found.
 */
#include "tests/ui/host/canvas_png.h"

#include "ui/draw_canvas.h"

#include <vector>

namespace {

bool PngEncoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) == L"image/png") {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

bool SaveCanvasPng(const DibCanvas& canvas, const std::wstring& path, int margin) {
    CLSID png;
    if (!canvas.bits() || !PngEncoder(&png))
        return false;
    ::GdiFlush();
    // GdiFlush above makes pending GDI drawing reach the DIB's bits before GDI+ reads them, as
    // rows of width*4 bytes.
    Gdiplus::Bitmap image(canvas.width(), canvas.height(), canvas.width() * 4,
                          PixelFormat32bppPARGB, canvas.bits());
    Gdiplus::Bitmap sheet(canvas.width() + 2 * margin, canvas.height() + 2 * margin,
                          PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&sheet);
    graphics.Clear(Gdiplus::Color(255, 0xE9, 0xEC, 0xF1));
    graphics.DrawImage(&image, margin, margin, canvas.width(), canvas.height());
    return sheet.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}
