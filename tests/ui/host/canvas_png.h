#pragma once
// Saves what a host window painted: its canvas as a PNG over a light backdrop `margin` pixels
// wide, so that rounded corners and shadows show as they do on a desktop.
#include <string>

class DibCanvas;

bool SaveCanvasPng(const DibCanvas& canvas, const std::wstring& path, int margin);
