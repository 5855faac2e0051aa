#pragma once
// The default UI font and the creation of UI fonts with a fallback face.
#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <string>

// Face name of the system's icon-title font (of DEFAULT_GUI_FONT when that cannot be read),
// looked up once per process.
std::wstring GetDefaultFontFace();

// The process-wide default font: GetDefaultFontFace(), 13 pixels, regular. Made on first use
// and kept until the process ends (never delete it). UI thread only.
Gdiplus::Font *GetDefaultFont();

// A new font of `face`, `size` pixels and `style` (Gdiplus::FontStyle bits); when the face is
// not installed or cannot make the style, the generic sans-serif family, and where GDI+ has
// none, the face that GDI's font mapper picks for `face`. Null when no font can be made.
// The caller owns the result.
Gdiplus::Font *CreateUIFont(const std::wstring &face, float size, INT style);
