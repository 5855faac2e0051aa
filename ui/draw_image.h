#pragma once
// The image-drawing modes of the renderers and controls. Each draws through `graphics` with
// source unit pixel and no image attributes; nothing is drawn for a null image. Rectangles
// are x, y, width, height; every division drops the fraction. The sliced modes (thirds,
// three-slice, nine-grid) sample their pieces nearest-neighbour so that they meet without
// seams; the stretched modes use the graphics' own interpolation.
#include "ui/ui_windows.h"

#include <gdiplus.h>

// The source rectangle (sx, sy, sw, sh) of the image stretched into the destination.
void DrawImagePart(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                   int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// The whole image stretched into the destination.
void DrawImageStretched(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                        int x, int y, int w, int h);

// Three horizontal pieces of the whole image: with e = min(w, image width) / 3, the left
// e columns and the right e columns keep their width at the ends, and the e columns right
// after the left piece are stretched over the middle.
void DrawImageThirds(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                     int x, int y, int w, int h);

// Horizontal three-slice of the source rectangle: with l = sw / 3, the left and right l
// columns keep their width and the l columns after the left piece fill the middle. A
// destination narrower than the source gets the whole source stretched in one piece.
void DrawImageThreeSliceH(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                          int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// Vertical three-slice of the source rectangle: with l = sh / 3, the top and bottom l rows
// keep their height and the whole remainder (sh - 2l rows) fills the middle. A destination
// lower than the source gets the whole source stretched in one piece.
void DrawImageThreeSliceV(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                          int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// Nine-grid of the whole image with cells of f = min(width, height) / 3: corners keep their
// size, each edge is stretched from one f x f cell and the centre from the single pixel in
// the middle of the image.
void DrawImageNineGrid(Gdiplus::Graphics &graphics, Gdiplus::Image *image,
                       int x, int y, int w, int h);
