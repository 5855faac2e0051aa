#pragma once
// Text with a soft dark shadow.
#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <string>

// Draws `text` in the layout rectangle `rect` (left, top, right, bottom) with `font`,
// `format` and a solid `colour`, over a blurred black shadow of the same text placed three
// pixels lower: the shadow's opacity at each pixel is the sum of the text's coverage over
// the 5 x 6 box of pixels to its left and below it. An empty or inverted rectangle draws
// nothing.
void DrawShadowText(Gdiplus::Graphics &graphics, Gdiplus::Font *font, const std::wstring &text,
                    const RECT &rect, const Gdiplus::StringFormat *format, Gdiplus::ARGB colour);
