#pragma once
// Drawing primitives shared by the painting code of the UI framework: the 32-bit canvas and
// its alpha save/restore, the default font, rounded rectangles, the image modes and shadow
// text. All of it runs on the UI thread, with GDI+ started by the application.
#include "ui/ui_windows.h"

#include "ui/draw_canvas.h"
#include "ui/draw_font.h"
#include "ui/draw_image.h"
#include "ui/draw_shapes.h"
#include "ui/draw_text.h"
