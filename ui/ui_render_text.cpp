// The text renderer: plain, shadowed or one-line rich text with per-state colours and fonts.
#include "ui/ui_render.h"

#include "ui/draw_font.h"
#include "ui/draw_text.h"
#include "ui/ui_attr.h"
#include "ui/ui_control.h"
#include "ui/ui_host_interface.h"
#include "xmldoc/xml_doc.h"

namespace {

// "clr0" .. "clr3" and "font0" .. "font3": the state the name ends in, else -1.
int StateSuffix(const std::wstring &name, const wchar_t *prefix, size_t prefix_length)
{
    // The name must be exactly the prefix plus one character, so "clr" and "clr10" give -1, while
    // "font2" with the prefix "font" gives 2.
    if (name.size() != prefix_length + 1 || name.compare(0, prefix_length, prefix) != 0)
        return -1;
    wchar_t digit = name[prefix_length];
    return digit >= L'0' && digit <= L'3' ? digit - L'0' : -1;
}

// Maps the horz and vert numbers: 1 is centre, 2 is far, and any other value is near.
Gdiplus::StringAlignment Alignment(int value)
{
    if (value == 1)
        return Gdiplus::StringAlignmentCenter;
    if (value == 2)
        return Gdiplus::StringAlignmentFar;
    return Gdiplus::StringAlignmentNear;
}

Gdiplus::RectF LayoutRect(const RECT &rect)
{
    // Converts left, top, right, bottom into the x, y, width, height that GDI+ expects.
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(rect.left),
                          static_cast<Gdiplus::REAL>(rect.top),
                          static_cast<Gdiplus::REAL>(rect.right - rect.left),
                          static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
}

}   // namespace

UIRenderText::UIRenderText() = default;

void UIRenderText::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // Plain "clr" and "font" set all four states and the suffixed forms set one, so order in a
    // descriptor matters. "clr=..|clr3=.." keeps a distinct disabled colour, while the reverse
    // order overwrites it.
    if (name == L"clr") {
        for (Gdiplus::ARGB &colour : colours_)
            colour = ParseColor(value);
    } else if (int state = StateSuffix(name, L"clr", 3); state >= 0) {
        colours_[state] = ParseColor(value);
    } else if (name == L"font") {
        for (std::wstring &font : fonts_)
            font = value;
    } else if (int font_state = StateSuffix(name, L"font", 4); font_state >= 0) {
        fonts_[font_state] = value;
    } else if (name == L"horz") {
        horizontal_ = ParseInt(value);
    } else if (name == L"vert") {
        vertical_ = ParseInt(value);
    } else if (name == L"trim") {
        // "trim" switches ellipsis trimming on or off. "ntrim" stores any StringTrimming number
        // directly, and 0 leaves trimming unset in DrawText.
        trimming_ = ParseBool(value) ? Gdiplus::StringTrimmingEllipsisCharacter : 0;
    } else if (name == L"ntrim") {
        trimming_ = ParseInt(value);
    } else if (name == L"inset") {
        ParseList4(value, &inset_);
    } else if (name == L"multi") {
        // "multi" is stored inverted: true clears single_line_, which drops the no-wrap flag.
        single_line_ = ParseBool(value) ? 0 : 1;
    } else if (name == L"shadow") {
        shadow_ = ParseBool(value) ? 1 : 0;
    } else if (name == L"keyword") {
        keyword_ = ParseBool(value) ? 1 : 0;
    }
}

void UIRenderText::SetDestRect(const RECT &) {}

void UIRenderText::Draw(UIControl *control, Gdiplus::Graphics &graphics)
{
    // Remembers the control, then draws its text over its whole bounds.
    control_ = control;
    DrawText(graphics, UIControlBounds(*control), control->Text(), control);
}

// The host's font for a key; without a host, none (and the default font is used).
Gdiplus::Font *UIRenderText::FontFor(UIControl *control, const std::wstring &key)
{
    IUIContainer *host = control ? control->Host() : nullptr;
    if (!host) {
        ::OutputDebugStringA("GetFont error\r\b");
        return nullptr;
    }
    return host->GetFont(key);
}

void UIRenderText::DrawText(Gdiplus::Graphics &graphics, const RECT &rect, const std::wstring &text,
                            UIControl *control)
{
    // A state with no font key falls back to the normal-state key, so a hovered control with
    // fonts_[1] empty uses fonts_[0]. Colours have no such fallback.
    const int state = RenderStateIndex(control);
    const std::wstring &key = fonts_[state].empty() ? fonts_[0] : fonts_[state];
    font_ = FontFor(control, key);
    const Gdiplus::ARGB colour = colours_[state];
    // The inset shrinks each side: bounds 0,0,100,20 with an inset of 4,2,4,2 give the area
    // 4,2,96,18.
    RECT area = {rect.left + inset_.left, rect.top + inset_.top, rect.right - inset_.right,
                 rect.bottom - inset_.bottom};
    // Without a host font, the font from GetDefaultFont is used, so drawing still goes ahead.
    Gdiplus::Font *font = font_ ? font_ : GetDefaultFont();

    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    format.SetAlignment(Alignment(horizontal_));
    format.SetLineAlignment(Alignment(vertical_));
    // Single-line text does not wrap; trimming then decides what happens to the overflow.
    if (single_line_)
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    if (trimming_ != 0)
        format.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming_));

    // Rich text is handled first, so the shadow and the empty-area check never apply to it.
    if (keyword_) {
        // Text that is no rich-text document, well formed or not, draws nothing.
        std::vector<TextSegment> segments = ParseRichText(text);
        if (!segments.empty())
            DrawRichText(graphics, area, segments, format, control);
        return;
    }
    // Shadowed text goes to DrawShadowText before the empty-area check.
    if (shadow_) {
        DrawShadowText(graphics, font, text, area, &format, colour);
        return;
    }
    // An inset larger than the bounds leaves an empty or inverted area, and nothing is drawn then.
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), font, LayoutRect(area),
                        &format, &brush);
}

void UIRenderText::DrawRichText(Gdiplus::Graphics &graphics, const RECT &area,
                                const std::vector<TextSegment> &parsed,
                                Gdiplus::StringFormat &format, UIControl *control)
{
    // Works on a copy because the widths get filled in, and the parsed list is const.
    std::vector<TextSegment> segments = parsed;
    std::vector<Gdiplus::Font *> fonts;
    // The generic typographic format measures without the default format's extra padding, so the
    // segment widths add up to the line length.
    Gdiplus::StringFormat measure(Gdiplus::StringFormat::GenericTypographic());
    // A very large layout box lets each segment be measured at full length without wrapping.
    const Gdiplus::RectF unbounded(0.0f, 0.0f, 10000.0f, 10000.0f);
    int total = 0;
    for (TextSegment &segment : segments) {
        Gdiplus::Font *font = FontFor(control, segment.font);
        if (!font)
            font = GetDefaultFont();
        fonts.push_back(font);
        Gdiplus::RectF bounds;
        graphics.MeasureString(segment.text.c_str(), static_cast<INT>(segment.text.size()), font,
                               unbounded, &measure, &bounds);
        // Adding 1 before truncating rounds the width up: 37.2 becomes 38.
        segment.width = static_cast<int>(bounds.Width + 1.0f);
        total += segment.width;
    }
    const int width = area.right - area.left;
    int x = area.left;
    // Alignment is done by hand from the total width. Centred text with width 200 and total 120
    // starts at left+40, and far-aligned text starts at right-120. Text wider than the area starts
    // before left.
    if (horizontal_ == 1)
        x = area.left + (width - total) / 2;
    else if (horizontal_ == 2)
        x = area.right - total;
    // Each segment is placed at its own x, so the shared format must align near. This changes the
    // caller's format object.
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    for (size_t i = 0; i < segments.size(); ++i) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(segments[i].colour)};
        // Each segment gets a box as wide as the whole area, starting at its own x; vertical
        // alignment still comes from the format.
        RECT place = {x, area.top, x + width, area.bottom};
        graphics.DrawString(segments[i].text.c_str(), static_cast<INT>(segments[i].text.size()),
                            fonts[i], LayoutRect(place), &format, &brush);
        x += segments[i].width;
    }
}

std::vector<TextSegment> UIRenderText::ParseRichText(const std::wstring &text)
{
    std::vector<TextSegment> segments;
    XmlDoc doc;
    // A parse failure or a missing "text" element gives an empty list, which DrawText draws as
    // nothing.
    if (!doc.SetText(text.c_str()) || !doc.FindElement(L"text"))
        return segments;
    const int root = doc.CurrentPos();
    std::wstring default_font, value;
    doc.ReadAttribute(root, L"font", default_font);
    doc.ReadAttribute(root, L"clr", value);
    const Gdiplus::ARGB default_colour = ParseColor(value);
    doc.IntoElem();
    while (doc.FindElement(L"p")) {
        const int p = doc.CurrentPos();
        TextSegment segment;
        doc.ReadElementText(p, segment.text);
        // A "p" with no font, or with an empty one, takes the root's font.
        if (!doc.ReadAttribute(p, L"font", segment.font) || segment.font.empty())
            segment.font = default_font;
        segment.colour = default_colour;
        if (doc.ReadAttribute(p, L"clr", value) && !value.empty()) {
            // A segment colour that parses to 0 keeps the root colour, so fully transparent black
            // cannot be set for a single segment.
            if (Gdiplus::ARGB colour = ParseColor(value))
                segment.colour = colour;
        }
        segments.push_back(std::move(segment));
    }
    // Returns the document to the root level after walking the "p" children.
    doc.OutOfElem();
    return segments;
}
