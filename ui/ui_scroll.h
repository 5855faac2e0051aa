// Scrolling: a vertical scroll bar whose thumb is a rounded colour fill dragged to a position,
// a plain container that carries a hidden scroll bar, and a vertical scrolling list whose
// content column moves under a viewport (the combo box's popup list uses it).
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include "ui/ui_control.h"

class UIScrollBar : public UIControl {
public:
    const char *GetClassName() override;
    // The thumb, coloured for hover and press; nothing when the page shows the whole range.
    void Paint(Gdiplus::Graphics &graphics) override;
    // Dragging the thumb moves the position ("scollposchanged"); the release raises
    // "scollposchanged" and "scollendtrack", all with the position in lparam.
    LRESULT OnEvent(UIEvent *event) override;

    // The thumb in bar coordinates: empty when the page is at least the range; at least 32
    // high and kept inside the bar.
    RECT ThumbRect();

    unsigned Range() const { return range_; }
    int Page() const { return page_; }
    int ScrollPos() const { return position_; }
    // Each repaints the bar when the value changes.
    void SetRange(unsigned range);
    void SetPage(int page);
    void SetScrollPos(int position);
    bool Dragging() const { return HasConfig(kDragging); }

    static constexpr BYTE kDragging = 0x20;   // a spare bit of the first configuration byte

private:
    Gdiplus::ARGB normal_ = 0xB494A1AF;
    Gdiplus::ARGB hover_colour_ = 0xD294A1AF;
    Gdiplus::ARGB pressed_ = 0xFF94A1AF;
    unsigned range_ = 0;
    int page_ = 0;
    int position_ = 0;
    int grab_offset_ = 0;
    BYTE hover_ = 0;
};

// A plain container that carries a scroll bar, added hidden at creation.
class UIScrollView : public UIControl {
public:
    UIScrollView();

    const char *GetClassName() override;
    void Arrange() override;
    // Called after the base arrangement; does nothing here.
    virtual void AfterArrange();

    UIScrollBar *ScrollBar() const { return bar_; }

private:
    UIScrollBar *bar_;   // a child, owned through the tree
};

// A vertical list: a viewport (below an optional child with id "header") over a content
// column that moves as the scroll bar's position changes; the wheel scrolls 30 pixels a notch.
class UIScrollVertView : public UIControl {
public:
    UIScrollVertView();

    const char *GetClassName() override;
    LRESULT OnEvent(UIEvent *event) override;
    void Arrange() override;

    // Places the header, the viewport, the content and the bar for the content's height.
    void Layout();
    // Takes every item out of the content and lays out again.
    void Clear();

    UIControl *Content() const { return content_; }
    UIControl *Viewport() const { return viewport_; }
    UIScrollBar *ScrollBar() const { return bar_; }

    static constexpr BYTE kRemoved = 0x80;   // configuration bit of an item taken out by Clear

private:
    static void OnBarEvent(void *receiver, UINotify *notify);

    UIScrollBar *bar_;
    UIControl *content_;
    UIControl *viewport_;
    int wheel_step_ = 30;
    int bar_width_ = 8;
};
