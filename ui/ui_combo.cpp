/*
 * Implements the combo box, its popup list and the list's items. The box paints a state background
 * and a drop-button frame, takes the host's capture on a press and opens the list on the matching
 * release. ShowDropList creates one UIComboListWidget on the first drop and reuses it; ShowFor
 * places the popup window, refills its scroll view with items from CreateItems and scrolls to the
 * selection. A click on an item, or Enter after Up/Down, calls Choose, which hides the list and
 * then calls SelectIndex with notify set. Items and list find the box by serial through
 * ResolveControl, so a box that is gone is simply skipped.
 */
#include "ui/ui_combo.h"

#include <algorithm>
#include <cstring>

#include "ui/ui_attr.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_progress.h"
#include "ui/ui_registry.h"
#include "ui/ui_render.h"
#include "ui/ui_scroll.h"

namespace {

// Builds the four frames through UIButton::MakeFrameRenderers and sets the given "type" on each
// non-null frame: "back" passes "1", "thumb" passes "0".
void MakeStrip(const std::wstring &image, const wchar_t *type, UIRender *(&renderers)[4])
{
    UIButton::MakeFrameRenderers(image, false, renderers);
    for (UIRender *render : renderers) {
        if (render)
            render->SetAttribute(L"type", type);
    }
}

// The renderer of an index, or of index 0 when that one is null.
UIRender *RendererOr0(UIRender *const (&renderers)[4], int index)
{
    // A strip with only frame 0 thus draws frame 0 for hover, pressed and disabled too.
    return renderers[index] ? renderers[index] : renderers[0];
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// UIComboBox

UIComboBox::UIComboBox() = default;

UIComboBox::~UIComboBox()
{
    // popup_ is cleared before the window is destroyed, so nothing reached during DestroyWindow
    // finds the popup through the box; Release then gives up the box's hold on it.
    if (UIComboListWidget *popup = popup_) {
        popup_ = nullptr;
        if (HWND window = popup->GetHWND())
            ::DestroyWindow(window);
        popup->Release();
    }
    UIButton::ReleaseRenderers(background_renders_);
    UIButton::ReleaseRenderers(thumb_renders_);
}

const char *UIComboBox::GetClassName()
{
    return "UIComboBox";
}

bool UIComboBox::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"clickdrop") {
        // Any value but "true" or "1", the empty one included, turns it off, and then only a press
        // that starts in the drop area opens the list.
        click_drop_ = (value == L"true" || value == L"1") ? 1 : 0;
    } else if (name == L"data") {
        std::vector<std::wstring> parts = SplitString(value, L"|");
        // Appends, so a second "data" adds to the first; SelectIndex(0) then moves any other
        // selection to the first item, and does nothing when index 0 is already selected.
        items_.insert(items_.end(), parts.begin(), parts.end());
        if (!parts.empty())
            SelectIndex(0, false);
    } else if (name == L"back") {
        // "back" and "thumb" return here and do not reach the label.
        MakeStrip(value, L"1", background_renders_);
        Invalidate(nullptr);
        return true;
    } else if (name == L"thumb") {
        MakeStrip(value, L"0", thumb_renders_);
        Invalidate(nullptr);
        return true;
    }
    return UILabel::SetAttribute(name, value);
}

void UIComboBox::SelectIndex(int index, bool notify)
{
    // Also rejects -1 and the end: with 3 items, index 3 changes nothing.
    if (index == selected_ || index < 0 || index >= static_cast<int>(items_.size()))
        return;
    // selected_ is set before WM_SETTEXT is sent, so the text handling already sees the new index.
    selected_ = index;
    const std::wstring item = items_[static_cast<size_t>(index)];
    if (text_ != item)
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (notify)
        FireEvent("comboselectchanged", 0, 0);
}

int UIComboBox::GetDropHeight()
{
    // With no items, the popup keeps one row: 28 + 4 = 32.
    if (items_.empty())
        return item_height_ + 4;
    // 3 items give 3*28+4 = 88; 20 items are cut to 8 rows, 8*28+4 = 228.
    const int shown = std::min(visible_items_, static_cast<int>(items_.size()));
    return shown * item_height_ + 4;
}

void UIComboBox::CreateItems(std::vector<UIControl *> *items)
{
    for (size_t i = 0; i < items_.size(); ++i) {
        auto *item = new UIComboBoxItem(static_cast<int>(i), this);
        // Keeps the item's position and gives it a width of 20 and the box's item height.
        item->SetPos(item->Position().left, item->Position().top, 20, item_height_);
        item->Invalidate(nullptr);
        if (item->Text() != items_[i])
            item->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(items_[i].c_str()));
        items->push_back(item);
    }
}

void UIComboBox::ShowDropList()
{
    // Both guards keep the box and the popup alive across ShowFor, which creates, moves and
    // focuses a window.
    UIRefGuard hold(this);
    if (!popup_)
        popup_ = new UIComboListWidget;
    UIComboListWidget *popup = popup_;
    UIRefGuard hold_popup(popup);
    popup->ShowFor(this);
}

RECT UIComboBox::ScreenRect()
{
    RECT rect = {0, 0, Width(), Height()};
    // Adds the offsets of the box and every ancestor except the root; with the box at (10,40) in a
    // parent at (5,5) and the window at (100,200), the result starts at (115,245).
    for (UIControl *control = this; control && control->Parent(); control = control->Parent())
        ::OffsetRect(&rect, control->Position().left, control->Position().top);
    HWND window = host_ ? host_->GetHWND() : nullptr;
    RECT place = {};
    if (window && ::GetWindowRect(window, &place))
        ::OffsetRect(&rect, place.left, place.top);
    return rect;
}

bool UIComboBox::InDropArea(POINT point)
{
    // The rightmost margin_right_ pixels: with width 120 and margin 25, x from 95 to 119.
    return point.x >= Width() - margin_right_ && point.x < Width() && point.y >= 0 &&
           point.y < Height();
}

LRESULT UIComboBox::OnEvent(UIEvent *event)
{
    const POINT point = EventPointInControl(this, *event);
    switch (event->message) {
    case WM_MOUSEMOVE: {
        const BYTE hover = InDropArea(point) ? 1 : 0;
        if (hover != drop_hover_) {
            drop_hover_ = hover;
            Invalidate(nullptr);
        }
        break;
    }
    case UI_WM_MOUSELEAVE:
        // The drop button does not stay lit once the pointer has left the control.
        if (drop_hover_) {
            drop_hover_ = 0;
            Invalidate(nullptr);
        }
        break;
    case WM_LBUTTONDOWN:
        // The capture keeps the release coming to this box even when the pointer has left it.
        drop_pressed_ = InDropArea(point) ? 1 : 0;
        if (host_)
            host_->SetCapture(serial_);
        Invalidate(nullptr);
        break;
    case WM_LBUTTONUP: {
        // Only the release that ends this box's own press (it still holds the capture) opens
        // the list: a release after the press was lost, or without a press, opens nothing.
        const bool own_press = host_ && host_->GetCapture() == serial_;
        // Read here because EndPress clears drop_pressed_.
        const bool from_drop_area = drop_pressed_ != 0;
        if (own_press)
            host_->ReleaseCapture();
        // Runs on every release, so the pressed look ends even when no list opens.
        EndPress();
        if (own_press && (from_drop_area || click_drop_))
            ShowDropList();
        break;
    }
    case WM_CAPTURECHANGED:
        // The capture went to another control or window: the press ends and no list opens.
        EndPress();
        break;
    default:
        break;
    }
    // Every message, handled above or not, also reaches UIControl::OnEvent.
    return UIControl::OnEvent(event);
}

void UIComboBox::EndPress()
{
    const bool drop_was_pressed = drop_pressed_ != 0;
    drop_pressed_ = 0;
    // Repaints only when clearing kUIStatePressed through ChangeState reports a change or the drop
    // part had been pressed.
    if (ChangeState(0, kUIStatePressed) || drop_was_pressed)
        Invalidate(nullptr);
}

void UIComboBox::GetTextRect(RECT *rect)
{
    *rect = RECT{margin_left_, 0, Width() - margin_right_, Height()};
}

void UIComboBox::Paint(Gdiplus::Graphics &graphics)
{
    DrawStateBackground(graphics);
    DrawText(graphics);
}

void UIComboBox::DrawText(Gdiplus::Graphics &graphics)
{
    UILabel::Paint(graphics);
}

void UIComboBox::DrawStateBackground(Gdiplus::Graphics &graphics)
{
    if (UIRender *back = RendererOr0(background_renders_, RenderStateIndex(this)))
        back->Draw(this, graphics);
    // Disabled outranks pressed, pressed outranks hover.
    const int thumb_index = !HasConfig(UI_CFG_ENABLED) ? 3
                            : drop_pressed_            ? 2
                            : drop_hover_              ? 1
                                                       : 0;
    UIRender *thumb = RendererOr0(thumb_renders_, thumb_index);
    if (!thumb)
        return;
    // Right-aligned, vertically centred, at the frame's own size.
    const RECT &frame = static_cast<UIRenderImg *>(thumb)->SourceRect();
    const int fw = frame.right - frame.left;
    const int fh = frame.bottom - frame.top;
    // A 16x10 frame in a 120x30 box: top = 15 - 5 = 10, drawn at (104,10)-(120,20).
    const int top = Height() / 2 - fh / 2;
    thumb->SetDestRect(RECT{Width() - fw, top, Width(), top + fh});
    thumb->Draw(this, graphics);
}

// ---------------------------------------------------------------------------------------------
// UIComboBoxItem

UIComboBoxItem::UIComboBoxItem(int index, UIComboBox *combo)
    : index_(index), combo_serial_(combo ? combo->Serial() : 0)
{
    SetAttribute(L"clr", L"#ff60656f");
    SetAttribute(L"font", L"14");
    SetAttribute(L"xstart", L"3");
    SetAttribute(L"xend", L"12");
    SetAttribute(L"cursor", L"arrow");
}

const char *UIComboBoxItem::GetClassName()
{
    return "UIComboBoxItem";
}

UIComboBox *UIComboBoxItem::Combo()
{
    return static_cast<UIComboBox *>(ResolveControl(combo_serial_));
}

void UIComboBoxItem::Paint(Gdiplus::Graphics &graphics)
{
    UIComboBox *combo = Combo();
    Gdiplus::ARGB fill = 0;
    // The selected fill outranks the hover fill, which outranks the stripe on odd rows; even rows
    // that are neither get no fill.
    if (combo && index_ == combo->SelectedIndex())
        fill = 0xFFBBDCFD;
    else if (HasState(kUIStateHover))
        fill = 0xFFE4F1FE;
    else if (index_ % 2 == 1)
        fill = 0xFFFCFDFF;
    if (fill) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
        graphics.FillRectangle(&brush, 0, 0, Width(), Height());
    }
    // The fill goes down first, and the button paints over it.
    UIButton::Paint(graphics);
}

// ---------------------------------------------------------------------------------------------
// UIComboListWidget

UIComboListWidget::UIComboListWidget() : UIHostWnd(L"") {}

bool UIComboListWidget::IsOpen()
{
    HWND window = GetHWND();
    // Close hides the window without destroying it, so an existing window is not enough to count
    // as open.
    return window && ::IsWindowVisible(window);
}

void UIComboListWidget::OnLayoutLoaded()
{
    auto *root = new UIControl;
    root->SetAttribute(L"back", L"img:file=img\\cb_bg.png|type=3");
    list_ = new UIScrollVertView;
    root->AddChild(list_);
    AddChild(root);
    // The 2-pixel inset on each side matches the 4 pixels that GetDropHeight adds to the rows.
    list_->SetPos(2, 2, Width() - 4, Height() - 4);
}

void UIComboListWidget::ShowFor(UIComboBox *combo)
{
    UIRefGuard hold(this);
    // Only the serial is kept; Choose resolves it again and skips a box that is gone.
    combo_serial_ = combo->Serial();
    const RECT place = combo->ScreenRect();
    const int height = combo->GetDropHeight();
    const int width = place.right - place.left;
    RECT work = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Opens above the box when the list would pass the work area's bottom: bottom 1000, height 228
    // and work bottom 1040 give y = top - 228.
    const int y = place.bottom + height > work.bottom ? place.top - height : place.bottom;

    HWND window = GetHWND();
    // A window from an earlier drop is only moved and resized; otherwise a layered popup owned by
    // the box's host window is created.
    if (window) {
        ::MoveWindow(window, place.left, y, width, height, TRUE);
    } else {
        HWND owner = combo->Host() ? combo->Host()->GetHWND() : nullptr;
        SetFlags(Flags() | kFlagLayered);
        window = Create(WS_POPUP | WS_VISIBLE, place.left, y, width, height, owner);
        if (!window)
            return;
        BroadcastMessage(0, 0, 0);
        Invalidate(nullptr);
    }
    // Without a list view nothing is filled or focused.
    if (!list_)
        return;
    list_->SetPos(2, 2, width - 4, height - 4);
    Fill(combo);
    // The keyboard starts from the selection, so the first Down steps to the item after it.
    key_index_ = combo->SelectedIndex();
    ::ShowWindow(window, SW_SHOW);
    Invalidate(nullptr);
    ::SetFocus(window);
}

void UIComboListWidget::Fill(UIComboBox *combo)
{
    UIRefGuard hold(list_);
    // Each drop rebuilds the items from the box's current items.
    list_->Clear();
    std::vector<UIControl *> items;
    combo->CreateItems(&items);
    for (UIControl *item : items)
        list_->Content()->AddChild(item);
    // Layout runs before ScrollTo, which reads the item heights and the bar's range.
    list_->Layout();
    const int selected = combo->SelectedIndex();
    // A selection of -1 leaves the scroll position as it was.
    if (selected >= 0 && selected <= static_cast<int>(items.size()))
        ScrollTo(selected, true);
    list_->Arrange();
}

// The position that shows item `index`: in the middle of the list when it would be out of
// sight (centre), or just inside the list (keyboard steps).
void UIComboListWidget::ScrollTo(int index, bool centre)
{
    UIScrollBar *bar = list_->ScrollBar();
    const std::vector<UIControl *> &items = list_->Content()->Children();
    int top = 0;
    // Items of 28 pixels put index 10 at top 280.
    for (int i = 0; i < index && i < static_cast<int>(items.size()); ++i)
        top += items[static_cast<size_t>(i)]->Height();
    const int view = list_->Height();
    const int most = std::max(static_cast<int>(bar->Range()) - bar->Page(), 0);
    int position = bar->ScrollPos();
    if (centre) {
        // Centring is skipped for an item whose top is already inside the view; index 0, at top 0,
        // still goes through and is clamped to 0.
        if (top >= 1 && top < view)
            return;
        // With top 280 and view 224 this gives 168, then clamped to the range minus the page.
        position = top - view / 2;
    } else {
        const int height = index < static_cast<int>(items.size())
                               ? items[static_cast<size_t>(index)]->Height()
                               : 0;
        // Keyboard steps scroll the least: position 0, view 224 and index 8 (top 224, height 28)
        // give 224 + 28 - 224 = 28.
        if (top < position)
            position = top;
        else if (top + height > position + view)
            position = top + height - view;
    }
    position = std::min(std::max(position, 0), most);
    if (position == bar->ScrollPos())
        return;
    // The new position goes to the bar, is painted and is announced by the event under the name it
    // has here.
    bar->SetScrollPos(position);
    bar->Invalidate(nullptr);
    bar->FireEvent("scollposchanged", 0, position);
}

UIComboBoxItem *UIComboListWidget::ItemAt(int index)
{
    const std::vector<UIControl *> &items = list_->Content()->Children();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return nullptr;
    return static_cast<UIComboBoxItem *>(items[static_cast<size_t>(index)]);
}

void UIComboListWidget::MoveKey(int step)
{
    const int count = static_cast<int>(list_->Content()->Children().size());
    if (count == 0)
        return;
    // With no keyboard item, Down starts at the first item and Up at the last; otherwise the step
    // is clamped, so Down on the last of 5 stays on index 4.
    int next = key_index_ < 0 ? (step > 0 ? 0 : count - 1) : key_index_ + step;
    next = std::min(std::max(next, 0), count - 1);
    // The leave and hover messages move the highlight, since the item's paint uses its hover
    // state.
    if (UIComboBoxItem *previous = ItemAt(key_index_))
        previous->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    key_index_ = next;
    if (UIComboBoxItem *item = ItemAt(next))
        item->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    ScrollTo(next, false);
    list_->Invalidate(nullptr);
}

void UIComboListWidget::Choose(int index)
{
    UIRefGuard hold(this);
    // Closed first, so the handlers of "comboselectchanged" find the list hidden; the guard keeps
    // the list alive while they run.
    Close();
    if (auto *combo = static_cast<UIComboBox *>(ResolveControl(combo_serial_)))
        combo->SelectIndex(index, true);
}

void UIComboListWidget::Close()
{
    key_index_ = -1;
    HWND window = GetHWND();
    if (!window)
        return;
    // The capture is released only when this window holds it.
    if (::GetCapture() == window)
        ::ReleaseCapture();
    if (::IsWindowVisible(window))
        ::ShowWindow(window, SW_HIDE);
}

bool UIComboListWidget::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                   LRESULT *result, int reserved)
{
    switch (message) {
    case WM_DESTROY:
        list_ = nullptr;   // the tree goes with the window; a new window builds a new one
        break;
    case WM_KILLFOCUS:
        // Any focus loss, such as a click elsewhere, closes the list.
        Close();
        *result = 0;
        return true;
    case WM_CHAR:
        if (wparam == VK_ESCAPE) {
            Close();
            *result = 0;
            return true;
        }
        break;
    case WM_KEYDOWN:
        if (!list_)
            break;
        if (wparam == VK_UP || wparam == VK_DOWN) {
            MoveKey(wparam == VK_UP ? -1 : 1);
            *result = 0;
            return true;
        }
        if (wparam == VK_RETURN) {
            // Enter with no keyboard item is swallowed and leaves the list open.
            if (key_index_ >= 0)
                Choose(key_index_);
            *result = 0;
            return true;
        }
        break;
    default:
        break;
    }
    return UIHostWnd::WindowProc(hwnd, message, wparam, lparam, result, reserved);
}

// Only an open list chooses: a release that arrives after the list was closed (by focus
// loss or Escape while an item was pressed) chooses nothing.
LRESULT UIComboListWidget::OnNotify(UINotify *notify)
{
    // The sender's class is compared by name before the cast to UIComboBoxItem.
    if (notify->name == "click" && notify->sender &&
        std::strcmp(notify->sender->GetClassName(), "UIComboBoxItem") == 0 && IsOpen())
        Choose(static_cast<UIComboBoxItem *>(notify->sender)->Index());
    return UIHostWnd::OnNotify(notify);
}
