#include "ui/draw_font.h"

namespace {

std::wstring ReadDefaultFontFace()
{
    LOGFONTW font = {};
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0))
        return font.lfFaceName;
    font = {};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font))
        return font.lfFaceName;
    return std::wstring();
}

Gdiplus::Font *MakeFont(const Gdiplus::FontFamily *family, float size, INT style)
{
    if (!family || family->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Font *font = new Gdiplus::Font(family, size, style, Gdiplus::UnitPixel);
    if (font && font->GetLastStatus() != Gdiplus::Ok) {
        delete font;
        font = nullptr;
    }
    return font;
}

// The face GDI's font mapper picks for `face` (it knows substitutes such as "MS Shell Dlg",
// which GDI+ does not); empty when it picks none.
std::wstring FaceChosenByGdi(const std::wstring &face)
{
    LOGFONTW wanted = {};
    wanted.lfHeight = -13;
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&wanted);
    HDC dc = CreateCompatibleDC(nullptr);
    WCHAR chosen[LF_FACESIZE] = {};
    if (font && dc) {
        HGDIOBJ previous = SelectObject(dc, font);
        GetTextFaceW(dc, LF_FACESIZE, chosen);
        SelectObject(dc, previous);
    }
    if (dc)
        DeleteDC(dc);
    if (font)
        DeleteObject(font);
    return chosen;
}

} // namespace

std::wstring GetDefaultFontFace()
{
    static const std::wstring face = ReadDefaultFontFace();
    return face;
}

Gdiplus::Font *GetDefaultFont()
{
    static Gdiplus::Font *font = nullptr;
    if (!font)      // made again on a later call when GDI+ could not make it
        font = CreateUIFont(GetDefaultFontFace(), 13.0f, Gdiplus::FontStyleRegular);
    return font;
}

Gdiplus::Font *CreateUIFont(const std::wstring &face, float size, INT style)
{
    Gdiplus::FontFamily family(face.c_str());
    Gdiplus::Font *font = MakeFont(&family, size, style);
    if (!font)
        font = MakeFont(Gdiplus::FontFamily::GenericSansSerif(), size, style);
    if (!font) {
        // Only on systems whose GDI+ has no generic sans-serif family installed.
        Gdiplus::FontFamily mapped(FaceChosenByGdi(face).c_str());
        font = MakeFont(&mapped, size, style);
    }
    return font;
}
