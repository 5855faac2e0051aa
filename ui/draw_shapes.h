#pragma once
// Rectangle hit test and rounded-rectangle paths and fills.
#include "ui/ui_windows.h"

#include <gdiplus.h>

// The Windows point-in-rectangle rule: left and top inclusive, right and bottom exclusive.
bool PointInRect(const RECT &rect, int x, int y);

// Appends a rounded rectangle (x, y, w, h, corner radius r) to `path` as four quarter arcs
// joined by the four sides, starting at the top-left corner. The figure is left open; with
// r = 0 the arcs are degenerate and the sides still make the rectangle.
void AddRoundRectPath(Gdiplus::GraphicsPath *path, int x, int y, int w, int h, int r);

// Fills a rounded rectangle with a solid colour, smoothed; the graphics state is left as it
// was found.
void FillRoundRect(Gdiplus::Graphics &graphics, int x, int y, int w, int h, int radius,
                   Gdiplus::ARGB colour);

// Outlines the rounded rectangle (x, y, w, h, corner radius) with a one-pixel pen of `colour`,
// smoothed: the outline of AddRoundRectPath, drawn arc by arc and side by side. The graphics
// state is left as it was found.
void DrawRoundRectOutline(Gdiplus::Graphics &graphics, int x, int y, int w, int h, int radius,
                          Gdiplus::ARGB colour);
