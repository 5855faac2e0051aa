// Renderers: small reference-counted drawing objects that a control owns and asks to paint
// itself into the control's area: the control's background ("back"), a button's per-state
// backgrounds, the text of labels and buttons, progress pieces. Three kinds exist: images,
// text with per-state colours and fonts (and a one-line rich-text form), and colour fills.
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <string>
#include <vector>

#include "ui/ui_refobj.h"

class UIControl;

// The state a renderer draws for: 3 disabled (the control's enable bit is clear), 2 pressed or
// selected, 1 hovered, 0 normal. Per-state arrays are indexed by it.
int RenderStateIndex(UIControl *control);

class UIRender : public UIRefObj {
public:
    // A renderer from a descriptor: a kind prefix ("img:", "txt:", "clr:", case-sensitive)
    // followed by "|"-separated name=value pairs. Null for any other start. The result has one
    // reference.
    static UIRender *CreateFromString(const std::wstring &descriptor);

    // Draws in the control's own coordinates (the graphics is already translated).
    virtual void Draw(UIControl *control, Gdiplus::Graphics &graphics) = 0;
    virtual void SetAttribute(const std::wstring &name, const std::wstring &value) = 0;
    // The image renderer's destination (left, top, right, bottom); the others ignore it.
    virtual void SetDestRect(const RECT &rect) = 0;

    // Applies "|"-separated name=value pairs in order; a "css" pair applies the named style.
    void ApplyAttributes(const std::wstring &pairs);
};

// An image of the resource pack, drawn in one of five ways ("type"): 0 stretched, 1 and 2
// horizontal and vertical three-slice of the source, 3 nine-grid, 4 thirds.
class UIRenderImg : public UIRender {
public:
    void Draw(UIControl *control, Gdiplus::Graphics &graphics) override;
    // "file" (pack image name), "dst" and "src" (boxes x,y,w,h), "type".
    void SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void SetDestRect(const RECT &rect) override;

    void SetImage(Gdiplus::Image *image) { image_ = image; }
    void SetSourceRect(const RECT &rect) { source_ = rect; }
    Gdiplus::Image *Image() const { return image_; }
    const RECT &DestRect() const { return dest_; }
    const RECT &SourceRect() const { return source_; }
    int Type() const { return type_; }

private:
    Gdiplus::Image *image_ = nullptr;   // shared with the pack, not owned
    RECT dest_ = {};                    // empty: the whole control
    RECT source_ = {};                  // empty: the whole image
    int type_ = 0;
};

// One part of a one-line rich text: its text, font key, colour and measured width.
struct TextSegment {
    std::wstring text;
    std::wstring font;
    Gdiplus::ARGB colour = 0;
    int width = 0;
};

// Text with per-state colours and font keys (fonts come from the host's font cache).
class UIRenderText : public UIRender {
public:
    UIRenderText();

    // The control's own text over the whole control.
    void Draw(UIControl *control, Gdiplus::Graphics &graphics) override;
    void SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void SetDestRect(const RECT &rect) override;

    // Draws `text` in `rect` with the settings for the control's state. With "keyword" the text
    // is a rich-text document; any other text (well formed or not) then draws nothing.
    void DrawText(Gdiplus::Graphics &graphics, const RECT &rect, const std::wstring &text,
                  UIControl *control);
    // The segments of a rich text: a "text" element (attributes "font" and "clr") holding "p"
    // elements, each one segment with its own optional "font" and "clr". Empty when the text
    // is no such document.
    static std::vector<TextSegment> ParseRichText(const std::wstring &text);

    int HorizontalAlign() const { return horizontal_; }
    void SetAlignment(int horizontal, int vertical)
    {
        horizontal_ = horizontal;
        vertical_ = vertical;
    }
    const RECT &Inset() const { return inset_; }
    Gdiplus::ARGB Colour(int state) const { return colours_[state]; }
    const std::wstring &FontKey(int state) const { return fonts_[state]; }
    bool RichText() const { return keyword_ != 0; }

private:
    Gdiplus::Font *FontFor(UIControl *control, const std::wstring &key);
    void DrawRichText(Gdiplus::Graphics &graphics, const RECT &area,
                      const std::vector<TextSegment> &segments, Gdiplus::StringFormat &format,
                      UIControl *control);

    UIControl *control_ = nullptr;    // the control of the last draw, not owned
    Gdiplus::Font *font_ = nullptr;   // the font of the last draw, owned by the host
    BYTE single_line_ = 1;
    BYTE shadow_ = 0;
    BYTE keyword_ = 0;
    int trimming_ = 0;
    Gdiplus::ARGB colours_[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF3C3C3C};
    std::wstring fonts_[4];
    RECT inset_ = {};
    int horizontal_ = 0;   // 1 centre, 2 far, else near
    int vertical_ = 1;
};

// A fill and a one-pixel outline with per-state colours, optionally with rounded corners.
class UIRenderColor : public UIRender {
public:
    void Draw(UIControl *control, Gdiplus::Graphics &graphics) override;
    void SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void SetDestRect(const RECT &rect) override;

    Gdiplus::ARGB Fill(int state) const { return fills_[state]; }
    Gdiplus::ARGB Border(int state) const { return borders_[state]; }
    int Radius() const { return radius_; }

private:
    Gdiplus::ARGB fills_[4] = {};
    Gdiplus::ARGB borders_[4] = {};
    int radius_ = 0;
};
