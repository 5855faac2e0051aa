/*
 * Implements the framework's own caret. UICaret inverts a caret-sized rectangle into a DC's bitmap
 * with DSTINVERT, cut to its owner control's rectangle in host coordinates and keeping the alpha
 * bytes. UICaretController tracks whether the caret is shown (the blink timer is running), whether
 * it is drawn (currently inverted in the canvas), and the rectangle it last inverted. Every toggle
 * goes through PutOn and TakeOff. Because inverting twice restores the pixels, taking the caret
 * off means inverting that stored rectangle again, so inverted_ must always match the bitmap;
 * BeforePaint and AfterPaint keep it matching across repaints.
 */
#include "ui/ui_caret.h"

#include "ui/draw_canvas.h"
#include "ui/ui_control.h"
#include "ui/ui_registry.h"
#include "ui/ui_timer_id.h"

namespace {

// The control's rectangle in host client coordinates.
RECT HostRect(UIControl *control)
{
    // Positions are relative to the parent, so they are summed up the chain. For example, a
    // control at (5,3) inside a parent at (10,20) under a root at (0,0) gives left 15 and top 23.
    int left = 0, top = 0;
    for (UIControl *c = control; c; c = c->Parent()) {
        left += c->Position().left;
        top += c->Position().top;
    }
    return RECT{left, top, left + control->Width(), top + control->Height()};
}

}   // namespace

UICaret::UICaret(int owner_serial, HBITMAP shape, int width, int height)
    : owner_(owner_serial), width_(width), height_(height)
{
    HDC screen = ::GetDC(nullptr);
    // A zero or negative size still gets at least a 1x1 bitmap.
    bitmap_ = ::CreateCompatibleBitmap(screen, width > 0 ? width : 1, height > 0 ? height : 1);
    HDC target = ::CreateCompatibleDC(screen);
    HGDIOBJ old_target = ::SelectObject(target, bitmap_);
    RECT all = {0, 0, width, height};
    ::FillRect(target, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    BITMAP source_info = {};
    // Without a shape, or when its size cannot be read, the bitmap stays black.
    if (shape && ::GetObjectW(shape, sizeof(source_info), &source_info)) {
        HDC source = ::CreateCompatibleDC(screen);
        HGDIOBJ old_source = ::SelectObject(source, shape);
        ::StretchBlt(target, 0, 0, width, height, source, 0, 0, source_info.bmWidth,
                     source_info.bmHeight, SRCCOPY);
        ::SelectObject(source, old_source);
        ::DeleteDC(source);
    }
    ::SelectObject(target, old_target);
    ::DeleteDC(target);
    ::ReleaseDC(nullptr, screen);
}

UICaret::~UICaret()
{
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

RECT UICaret::DrawToDC(HDC dc, int x, int y)
{
    RECT drawn = {};
    // The owner is looked up by serial on each draw, so once it is gone nothing is drawn and an
    // empty rectangle comes back.
    UIControl *owner = ResolveControl(owner_);
    if (!owner)
        return drawn;
    RECT caret = {x, y, x + width_, y + height_};
    RECT owner_rect = HostRect(owner);
    // For example, a caret at x 95 with width 10, in an owner spanning 0-100, inverts only 95-100.
    if (!::IntersectRect(&drawn, &caret, &owner_rect))
        return drawn;
    InvertRect(dc, drawn);
    return drawn;
}

void UICaret::InvertRect(HDC dc, const RECT &rect)
{
    if (!dc || ::IsRectEmpty(&rect))
        return;
    // GDI writes alpha 0; the inversion must change the colour only.
    DibAlphaSave alpha;
    // If the alpha cannot be saved, the inversion still happens but nothing is restored.
    bool saved = SaveDibAlpha(dc, rect, &alpha);
    HDC shape = ::CreateCompatibleDC(dc);
    HGDIOBJ old_shape = ::SelectObject(shape, bitmap_);
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, shape, 0, 0,
             DSTINVERT);
    ::SelectObject(shape, old_shape);
    ::DeleteDC(shape);
    if (saved)
        RestoreDibAlpha(dc, &alpha);
}

RECT UICaret::Draw(Gdiplus::Graphics &graphics, int x, int y)
{
    // GDI+ hands out its HDC only between GetHDC and ReleaseHDC, and the GDI drawing happens in
    // between.
    HDC dc = graphics.GetHDC();
    RECT drawn = DrawToDC(dc, x, y);
    graphics.ReleaseHDC(dc);
    return drawn;
}

UICaretController::~UICaretController()
{
    UIReleaseAndClear(caret_);
}

UINT_PTR UICaretController::BlinkTimerId()
{
    // The id combines the host root's serial with the fixed caret number, so each host has its own
    // blink timer.
    return MakeControlTimerId(site_->CaretRootSerial(), kCaretBlinkTimerNumber);
}

void UICaretController::PutOn(HDC dc)
{
    // drawn_ is set even without a caret or DC, so the next tick takes the caret off; with
    // inverted_ empty, that take-off inverts nothing.
    drawn_ = true;
    inverted_ = RECT{};
    if (!caret_ || !dc)
        return;
    inverted_ = caret_->DrawToDC(dc, x_, y_);
    if (!::IsRectEmpty(&inverted_))
        site_->InvalidateCaretRect(inverted_);
}

void UICaretController::TakeOff(HDC dc)
{
    drawn_ = false;
    // The rectangle is cleared before inverting, so a second TakeOff cannot invert it back on.
    RECT inverted = inverted_;
    inverted_ = RECT{};
    if (!caret_ || !dc || ::IsRectEmpty(&inverted))
        return;
    caret_->InvertRect(dc, inverted);
    site_->InvalidateCaretRect(inverted);
}

bool UICaretController::Create(int owner_serial, HBITMAP shape, int width, int height)
{
    // As for the system caret, a width or height of 0 is the window border's (a text caret
    // asks for width 0).
    if (width <= 0)
        width = ::GetSystemMetrics(SM_CXBORDER);
    if (height <= 0)
        height = ::GetSystemMetrics(SM_CYBORDER);
    // The framework draws its own caret; the system caret only tells input methods where it is.
    if (HWND window = site_->CaretWindow()) {
        ::CreateCaret(window, nullptr, width, height);
        ::HideCaret(window);
    }
    // TakeOff goes through the old caret object, so it has to run before that object is released.
    if (drawn_)
        TakeOff(site_->CaretCanvasDC());   // the old shape must not stay in the bitmap
    UIReleaseAndClear(caret_);
    caret_ = new UICaret(owner_serial, shape, width, height);
    return true;
}

bool UICaretController::Show(bool show)
{
    shown_ = show;
    if (show) {
        site_->StartCaretTimer(BlinkTimerId(), ::GetCaretBlinkTime());
        // Drawing only when not already drawn keeps a second Show(true) from inverting the caret
        // back off.
        if (!drawn_ && caret_)
            PutOn(site_->CaretCanvasDC());
    } else {
        site_->StopCaretTimer(BlinkTimerId());
        if (drawn_)
            TakeOff(site_->CaretCanvasDC());
    }
    return true;
}

bool UICaretController::SetPos(int x, int y)
{
    if (!caret_)
        return false;
    if (site_->CaretWindow())
        ::SetCaretPos(x, y);
    // A visible caret is taken off at the old place and put on at the new one with the same DC;
    // otherwise the position is only stored for the next PutOn.
    if (shown_ && drawn_) {
        HDC dc = site_->CaretCanvasDC();
        TakeOff(dc);
        x_ = x;
        y_ = y;
        PutOn(dc);
    } else {
        x_ = x;
        y_ = y;
    }
    return true;
}

void UICaretController::OnBlinkTimer()
{
    if (!caret_)
        return;
    if (drawn_)
        TakeOff(site_->CaretCanvasDC());
    else
        PutOn(site_->CaretCanvasDC());
}

// Painting redraws the pixels under the caret, so the caret comes off the bitmap first (by the
// rectangle it inverted) and goes on again at its place afterwards, without invalidating:
// the painted area is presented anyway.
void UICaretController::BeforePaint(HDC dc)
{
    // This uses the stored rectangle rather than the current position, because that rectangle is
    // what is actually inverted in the bitmap.
    if (drawn_ && caret_ && dc && !::IsRectEmpty(&inverted_))
        caret_->InvertRect(dc, inverted_);
}

void UICaretController::AfterPaint(HDC dc)
{
    // drawn_ stays as it is; only the inverted rectangle is refreshed, cut to the owner's
    // rectangle as it is now.
    if (drawn_ && caret_ && dc)
        inverted_ = caret_->DrawToDC(dc, x_, y_);
}
