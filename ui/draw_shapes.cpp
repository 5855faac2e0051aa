#include "ui/draw_shapes.h"

bool PointInRect(const RECT &rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void AddRoundRectPath(Gdiplus::GraphicsPath *path, int x, int y, int w, int h, int r)
{
    const int d = 2 * r;
    path->AddArc(x, y, d, d, 180.0f, 90.0f);
    path->AddLine(x + r, y, x + w - r, y);
    path->AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path->AddLine(x + w, y + r, x + w, y + h - r);
    path->AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    path->AddLine(x + w - r, y + h, x + r, y + h);
    path->AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    path->AddLine(x, y + r, x, y + h - r);
}

// Smoothing a path costs in proportion to its area, and only the four corners need it: a large
// rounded rectangle is filled as plain rectangles, and each corner as a small rounded
// rectangle of the same radius in the same corner, clipped to the corner's square (its other
// sides lie outside the square). The pixels are those of filling the whole path.
void FillRoundRect(Gdiplus::Graphics &graphics, int x, int y, int w, int h, int radius,
                   Gdiplus::ARGB colour)
{
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    const int corner = radius + 1;       // the arc and the pixel its smoothing reaches
    const int small = 2 * corner + 2;    // a rounded rectangle just large enough for one corner
    if (radius <= 0 || 2 * small >= w || 2 * small >= h) {
        Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
        AddRoundRectPath(&path, x, y, w, h, radius);
        graphics.FillPath(&brush, &path);
        graphics.Restore(state);
        return;
    }
    const int right = x + w - small, bottom = y + h - small;
    const POINT origins[4] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
    const Gdiplus::Rect squares[4] = {
        {x, y, corner, corner},
        {x + w - corner, y, corner, corner},
        {x, y + h - corner, corner, corner},
        {x + w - corner, y + h - corner, corner, corner},
    };
    for (int i = 0; i < 4; ++i) {
        Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
        AddRoundRectPath(&path, origins[i].x, origins[i].y, small, small, radius);
        Gdiplus::GraphicsState clipped = graphics.Save();
        graphics.IntersectClip(squares[i]);
        graphics.FillPath(&brush, &path);
        graphics.Restore(clipped);
    }
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    if ((colour >> 24) == 0xFF)
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);  // the same pixels, sooner
    graphics.FillRectangle(&brush, x + corner, y, w - 2 * corner, h);
    graphics.FillRectangle(&brush, x, y + corner, corner, h - 2 * corner);
    graphics.FillRectangle(&brush, x + w - corner, y + corner, corner, h - 2 * corner);
    graphics.Restore(state);
}

// The outline in pieces, each arc and side on its own: smoothing a path costs in proportion to
// the area it spans, and a whole window's outline spans the whole window.
void DrawRoundRectOutline(Gdiplus::Graphics &graphics, int x, int y, int w, int h, int radius,
                          Gdiplus::ARGB colour)
{
    Gdiplus::Pen pen{Gdiplus::Color(colour), 1.0f};
    Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    const int r = radius, d = 2 * radius;
    if (r > 0) {
        graphics.DrawArc(&pen, x, y, d, d, 180.0f, 90.0f);
        graphics.DrawArc(&pen, x + w - d, y, d, d, 270.0f, 90.0f);
        graphics.DrawArc(&pen, x + w - d, y + h - d, d, d, 0.0f, 90.0f);
        graphics.DrawArc(&pen, x, y + h - d, d, d, 90.0f, 90.0f);
    }
    graphics.DrawLine(&pen, x + r, y, x + w - r, y);
    graphics.DrawLine(&pen, x + w, y + r, x + w, y + h - r);
    graphics.DrawLine(&pen, x + w - r, y + h, x + r, y + h);
    graphics.DrawLine(&pen, x, y + h - r, x, y + r);
    graphics.Restore(state);
}
