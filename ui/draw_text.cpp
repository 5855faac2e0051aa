#include "ui/draw_text.h"

#include <algorithm>

namespace {

const Gdiplus::ARGB kShadowInk = 0xFE101010;
const int kShadowDrop = 3;                 // the shadow text lies this many pixels lower
const int kBlurLeft = 4;                   // box: columns i - 4 .. i
const int kBlurDown = 5;                   //      rows    j .. j + 5

// Alpha of each pixel becomes the box sum of the blue bytes (the text's ink), then every
// colour byte is cleared, leaving a black shadow.
void BlurIntoShadow(BYTE *scan0, int stride, int w, int h)
{
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            int sum = 0;
            for (int y = j; y <= std::min(j + kBlurDown, h - 1); ++y) {
                const BYTE *row = scan0 + static_cast<ptrdiff_t>(y) * stride;
                for (int x = std::max(i - kBlurLeft, 0); x <= i; ++x)
                    sum += row[x * 4];
            }
            scan0[static_cast<ptrdiff_t>(j) * stride + i * 4 + 3] = static_cast<BYTE>(std::min(sum, 255));
        }
    }
    for (int j = 0; j < h; ++j) {
        BYTE *pixel = scan0 + static_cast<ptrdiff_t>(j) * stride;
        for (int i = 0; i < w; ++i, pixel += 4)
            pixel[0] = pixel[1] = pixel[2] = 0;
    }
}

void DrawShadow(Gdiplus::Graphics &graphics, Gdiplus::Font *font, const std::wstring &text,
                const RECT &rect, const Gdiplus::StringFormat *format)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return;
    Gdiplus::Bitmap shadow(w, h, PixelFormat32bppARGB);
    if (shadow.GetLastStatus() != Gdiplus::Ok)
        return;
    {
        Gdiplus::Graphics ink(&shadow);
        ink.Clear(Gdiplus::Color(0, 0, 0, 0));
        Gdiplus::SolidBrush brush{Gdiplus::Color(kShadowInk)};
        Gdiplus::RectF layout(0.0f, static_cast<Gdiplus::REAL>(kShadowDrop),
                              static_cast<Gdiplus::REAL>(w), static_cast<Gdiplus::REAL>(h));
        ink.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, format, &brush);
    }

    Gdiplus::Rect whole(0, 0, w, h);
    Gdiplus::BitmapData data = {};
    if (shadow.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite,
                        PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return;
    BlurIntoShadow(static_cast<BYTE *>(data.Scan0), data.Stride, w, h);
    shadow.UnlockBits(&data);

    graphics.DrawImage(&shadow, Gdiplus::Rect(rect.left, rect.top, w, h), 0, 0,
                       static_cast<INT>(shadow.GetWidth()), static_cast<INT>(shadow.GetHeight()),
                       Gdiplus::UnitPixel);
}

} // namespace

void DrawShadowText(Gdiplus::Graphics &graphics, Gdiplus::Font *font, const std::wstring &text,
                    const RECT &rect, const Gdiplus::StringFormat *format, Gdiplus::ARGB colour)
{
    // An empty or inverted rectangle has no room for the text (GDI+ would take a negative
    // layout size as no limit at all).
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    DrawShadow(graphics, font, text, rect, format);

    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left), static_cast<Gdiplus::REAL>(rect.top),
                          static_cast<Gdiplus::REAL>(rect.right - rect.left),
                          static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
    graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, format, &brush);
}
