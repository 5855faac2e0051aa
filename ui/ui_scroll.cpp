/*
 * Implements a vertical scroll bar, whose rounded thumb is sized from range and page and dragged
 * with the mouse, plus two scroll views. UIScrollVertView stacks an optional "header" child, a
 * viewport holding a vertical-layout content control, and the bar. Layout sums the items' desired
 * heights, sets the bar's range to that sum and its page to the viewport height, and offsets the
 * content by the scroll position. The bar reports moves as "scollposchanged" events, which
 * OnBarEvent turns into a new content offset; the mouse wheel moves the bar and fires the same
 * event.
 */
#include "ui/ui_scroll.h"

#include <algorithm>

#include "ui/draw_shapes.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_progress.h"

const char *UIScrollBar::GetClassName()
{
    return "UIScrollBar";
}

void UIScrollBar::SetRange(unsigned range)
{
    // Each setter repaints only when its value actually changes.
    if (range_ != range) {
        range_ = range;
        Invalidate(nullptr);
    }
}

void UIScrollBar::SetPage(int page)
{
    if (page_ != page) {
        page_ = page;
        Invalidate(nullptr);
    }
}

void UIScrollBar::SetScrollPos(int position)
{
    if (position_ != position) {
        position_ = position;
        Invalidate(nullptr);
    }
}

RECT UIScrollBar::ThumbRect()
{
    // There is no thumb when the page covers the whole range or is negative, and Paint then draws
    // nothing. This also rules out range 0 before the divisions below.
    if (page_ < 0 || static_cast<unsigned>(page_) >= range_)
        return RECT{};
    const long long h = Height();
    const long long range = range_;
    // Position and page are scaled by height/range in 64 bits: height 200, range 1000, page 200
    // and position 400 give top 80 and height 40. The thumb is at least 32 pixels tall and is
    // pulled up to stay inside the bar.
    int top = static_cast<int>(h * position_ / range);
    int height = std::max(static_cast<int>(page_ * h / range), 32);
    if (top + height > h)
        top = static_cast<int>(h) - height;
    return RECT{0, top, Width(), top + height};
}

void UIScrollBar::Paint(Gdiplus::Graphics &graphics)
{
    RECT thumb = ThumbRect();
    if (::IsRectEmpty(&thumb))
        return;
    // Pressed takes precedence over hover in the thumb colour.
    Gdiplus::ARGB colour = HasState(kUIStatePressed) ? pressed_ : hover_ ? hover_colour_ : normal_;
    FillRoundRect(graphics, thumb.left, thumb.top, thumb.right - thumb.left,
                  thumb.bottom - thumb.top, Width() / 2, colour);
}

LRESULT UIScrollBar::OnEvent(UIEvent *event)
{
    POINT point = EventPointInControl(this, *event);
    switch (event->message) {
    case WM_MOUSEMOVE:
        if (Dragging()) {
            // d is the thumb top that the pointer implies, using the offset recorded at the press.
            const int d = point.y - grab_offset_;
            if (d < 0) {
                if (position_ != 0) {
                    SetScrollPos(0);
                    FireEvent("scollposchanged", 0, 0);
                }
            } else {
                const long long h = std::max(Height(), 1);
                // Maps the thumb top back to a position and clamps it to 0..range-page: d 80 with
                // range 1000 and height 200 gives 400. Height is taken as at least 1, so the
                // division never divides by zero.
                long long wanted = static_cast<long long>(d) * range_ / h;
                long long most = std::max(static_cast<long long>(range_) - page_, 0LL);
                int position = static_cast<int>(std::min(std::max(wanted, 0LL), most));
                if (position != position_) {
                    SetScrollPos(position);
                    FireEvent("scollposchanged", 0, position_);
                }
            }
            // The parent is repainted as well, so content moved by the position event is redrawn.
            if (parent_)
                parent_->Invalidate(nullptr);
        } else {
            RECT thumb = ThumbRect();
            // Outside a drag, hover tracks only the thumb, not the whole bar.
            BYTE hover = PointInRect(thumb, point.x, point.y) ? 1 : 0;
            if (hover != hover_) {
                hover_ = hover;
                Invalidate(nullptr);
            }
        }
        break;
    case WM_LBUTTONDOWN: {
        RECT thumb = ThumbRect();
        // Only a press on the thumb starts a drag; a press elsewhere on the bar does nothing here.
        // The host is asked to capture the mouse for this control's serial, so moves keep arriving
        // while the pointer is off the bar.
        if (PointInRect(thumb, point.x, point.y)) {
            SetConfig(kDragging, true);
            hover_ = 1;
            // The grab offset stops the thumb from jumping to the pointer: pressing 10 pixels
            // below its top keeps its top 10 pixels above the pointer.
            grab_offset_ = point.y - thumb.top;
            if (host_)
                host_->SetCapture(serial_);
        }
        break;
    }
    case WM_LBUTTONUP:
        if (Dragging()) {
            SetConfig(kDragging, false);
            if (host_)
                host_->ReleaseCapture();
            // Clears the pressed bit; the base handler after the switch still sees the event.
            ChangeState(0, kUIStatePressed);
            FireEvent("scollposchanged", 0, position_);
            FireEvent("scollendtrack", 0, position_);
            Invalidate(nullptr);
        }
        break;
    case WM_CAPTURECHANGED:
        // The drag is over without an end of track; the thumb no longer shows it.
        SetConfig(kDragging, false);
        ChangeState(0, kUIStatePressed);
        Invalidate(nullptr);
        break;
    case UI_WM_MOUSELEAVE:
        if (hover_) {
            hover_ = 0;
            Invalidate(nullptr);
        }
        break;
    default:
        break;
    }
    // Every message also reaches the base handler, whatever the switch did.
    return UIControl::OnEvent(event);
}

// The base scroll view holds a hidden bar as a child. AfterArrange does nothing here.
UIScrollView::UIScrollView() : bar_(new UIScrollBar)
{
    bar_->SetConfig(UI_CFG_VISIBLE, false);
    AddChild(bar_);
}

const char *UIScrollView::GetClassName()
{
    return "UIScrollView";
}

void UIScrollView::Arrange()
{
    UIControl::Arrange();
    AfterArrange();
}

void UIScrollView::AfterArrange() {}

// The viewport is added before the bar, so the bar comes after it in the child list.
UIScrollVertView::UIScrollVertView()
    : bar_(new UIScrollBar), content_(new UIControl), viewport_(new UIControl)
{
    AddChild(viewport_);
    viewport_->AddChild(content_);
    content_->SetAttribute(L"layout", L"vert");
    AddChild(bar_);
    // Bar events come back through OnBarEvent, with this view as the receiver.
    bar_->SetEventCallback(this, &UIScrollVertView::OnBarEvent);
}

const char *UIScrollVertView::GetClassName()
{
    return "UIScrollVertView";
}

void UIScrollVertView::OnBarEvent(void *receiver, UINotify *notify)
{
    auto *view = static_cast<UIScrollVertView *>(receiver);
    // Only position changes move the content; the end-of-track event is ignored.
    if (notify->name != "scollposchanged")
        return;
    UIControl *content = view->content_;
    // lParam carries the position, and the content's top becomes its negative: position 400 puts
    // the content at y -400. Its width and height are kept.
    content->SetPos(0, -notify->lParam, content->Width(), content->Height());
}

void UIScrollVertView::Layout()
{
    // Holds a reference, so the view survives any code run during layout that releases it.
    UIRefGuard hold(this);
    const int width = Width(), height = Height();
    int content_height = 0;
    for (UIControl *item : content_->Children()) {
        int item_width = 0, item_height = 0;
        // Only desired heights count, and the content height is their sum; widths are ignored.
        item->GetDesiredSize(&item_width, &item_height);
        content_height += item_height;
    }
    int viewport_height = height;
    int header_height = 0;
    UIControl *header = nullptr;
    for (UIControl *child : children_) {
        if (child->Id() == L"header") {
            header = child;
            break;
        }
    }
    if (header) {
        // The header is moved to the front of the child list, ahead of the viewport and the bar,
        // and a repaint follows the reorder.
        if (children_.front() != header) {
            children_.erase(std::find(children_.begin(), children_.end(), header));
            children_.insert(children_.begin(), header);
            Invalidate(nullptr);
        }
        // A hidden header takes no space. A visible one keeps its current height and spans the
        // full width.
        if (header->HasConfig(UI_CFG_VISIBLE)) {
            header_height = header->Height();
            header->SetPos(0, 0, width, header_height);
            viewport_height -= header_height;
        }
    }
    viewport_->SetPos(0, header_height, width, viewport_height);

    bar_->SetRange(static_cast<unsigned>(std::max(content_height, 0)));
    bar_->SetPage(viewport_height);
    // Clamps the old position to 0..content-viewport. If items are removed and the content shrinks
    // from 1000 to 300 with a 200 viewport, a position of 700 becomes 100.
    bar_->SetScrollPos(
        std::min(std::max(bar_->ScrollPos(), 0), std::max(content_height - viewport_height, 0)));

    // The bar shows only when the content overflows. It overlays the right edge inside the view:
    // with width 300 and bar width 8, it sits at x 291.
    if (viewport_height < content_height) {
        content_->SetPos(1, -bar_->ScrollPos(), width - 1, content_height);
        bar_->SetPos(width - bar_width_ - 1, 0, bar_width_, height);
        if (!bar_->HasConfig(UI_CFG_VISIBLE)) {
            bar_->SetConfig(UI_CFG_VISIBLE, true);
            // Showing takes both the visible bit and a WM_SHOWWINDOW message to the bar.
            bar_->SendMessage(WM_SHOWWINDOW, 1, 0);
        }
    } else {
        // When the content fits, it sits at offset 0 whatever the stored position is.
        content_->SetPos(1, 0, width - 2, content_height);
        if (bar_->HasConfig(UI_CFG_VISIBLE))
            bar_->SendMessage(WM_SHOWWINDOW, 0, 0);
    }
    Invalidate(nullptr);
}

LRESULT UIScrollVertView::OnEvent(UIEvent *event)
{
    // Only the wheel is handled here, and only when there is a bar; every other message goes to
    // the base handler.
    if (event->message != WM_MOUSEWHEEL || !bar_)
        return UIControl::OnEvent(event);
    // Marks the wheel as handled and returns without calling the base handler.
    handled_ = 1;
    event->result = 0;
    const short delta = static_cast<short>(HIWORD(event->wParam));
    const int most = std::max(static_cast<int>(bar_->Range()) - bar_->Page(), 0);
    // A negative delta (wheel turned toward the user) moves down by wheel_step_, a positive one
    // moves up; the result is clamped to 0..range-page.
    int position = bar_->ScrollPos() + (delta < 1 ? wheel_step_ : -wheel_step_);
    position = std::min(std::max(position, 0), most);
    // At either end nothing changes and no event fires.
    if (position == bar_->ScrollPos())
        return 0;
    bar_->SetScrollPos(position);
    // Fired on the bar, so the view's own OnBarEvent moves the content.
    bar_->FireEvent("scollposchanged", 0, position);
    return 0;
}

void UIScrollVertView::Arrange()
{
    UIControl::Arrange();
    // Layout runs after the base arrange, so the view's own size is current.
    Layout();
}

void UIScrollVertView::Clear()
{
    UIRefGuard hold(this);
    std::vector<UIControl *> items = content_->Children();
    // Copies the child list and holds a reference to each item, so RemoveChild cannot free an item
    // before the loop is done with it.
    UIRefListGuard<UIControl> held(items);
    for (UIControl *item : items) {
        // Each item is flagged removed and emptied of its children before it leaves the content.
        item->SetConfig(kRemoved, true);
        item->DestroyChildren();
        item->Invalidate(nullptr);
        content_->RemoveChild(item);
    }
    // The relayout recomputes range and position for the now empty content.
    Layout();
}
