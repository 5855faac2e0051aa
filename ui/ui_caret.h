// The framework's own caret: a bitmap-sized rectangle inverted into the window's bitmap inside
// the control that owns it, and the blinking, moving and painting around it.
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include "ui/ui_refobj.h"

class UICaret : public UIRefObj {
public:
    // A width x height caret for the control with owner_serial: the shape bitmap is the given
    // bitmap stretched to that size, or black without one.
    UICaret(int owner_serial, HBITMAP shape, int width, int height);
    ~UICaret() override;

    // Inverts the caret at (x, y) (host client coordinates) in the 32-bit bitmap of dc, cut to
    // the owner's rectangle; the alpha bytes stay. Returns the rectangle inverted (empty when
    // nothing was, e.g. when the owner is gone).
    virtual RECT Draw(Gdiplus::Graphics &graphics, int x, int y);
    virtual RECT DrawToDC(HDC dc, int x, int y);
    // Inverts `rect` of the 32-bit bitmap of dc, keeping its alpha bytes: how a drawn caret is
    // taken off again, by the rectangle it inverted, whether or not its owner still exists.
    void InvertRect(HDC dc, const RECT &rect);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int owner_;
    HBITMAP bitmap_ = nullptr;
    int width_;
    int height_;
};

// What the caret needs from the window that shows it.
class UICaretSite {
public:
    virtual HWND CaretWindow() = 0;      // for the system caret (input methods); may be null
    virtual HDC CaretCanvasDC() = 0;     // the DC of the window's bitmap; null before painting
    virtual int CaretRootSerial() = 0;   // the host's root control: owner of the blink timer
    virtual void InvalidateCaretRect(const RECT &rect) = 0;
    virtual void StartCaretTimer(UINT_PTR id, UINT milliseconds) = 0;
    virtual void StopCaretTimer(UINT_PTR id) = 0;

protected:
    ~UICaretSite() = default;
};

// The caret state of one host window: shown, drawn, position and the caret object. The host
// forwards its caret operations, the blink timer and painting here.
class UICaretController {
public:
    explicit UICaretController(UICaretSite *site) : site_(site) {}
    ~UICaretController();
    UICaretController(const UICaretController &) = delete;
    UICaretController &operator=(const UICaretController &) = delete;

    // A new caret replaces the previous one; the system caret is made too but kept hidden. A
    // width or height of 0 means the system's window border width or height.
    bool Create(int owner_serial, HBITMAP shape, int width, int height);
    // Showing starts the blink timer and draws the caret; hiding stops it and takes it off.
    bool Show(bool show);
    // False without a caret.
    bool SetPos(int x, int y);
    // The blink timer fired: invert the caret and flip the drawn flag.
    void OnBlinkTimer();
    // Around painting the tree into the bitmap: the caret is taken off first and drawn again after.
    void BeforePaint(HDC dc);
    void AfterPaint(HDC dc);

    UINT_PTR BlinkTimerId();
    bool IsDrawn() const { return drawn_; }
    POINT Position() const { return POINT{x_, y_}; }
    UICaret *Caret() const { return caret_; }

private:
    // Draws the caret at the current position into dc (cut to its owner), or takes it off by
    // the rectangle it inverted; either way invalidates what changed and flips drawn.
    void PutOn(HDC dc);
    void TakeOff(HDC dc);

    UICaretSite *site_;
    bool shown_ = false;
    bool drawn_ = false;
    RECT inverted_ = {};   // what the drawn caret inverted (empty when its owner was gone)
    int x_ = 0;
    int y_ = 0;
    UICaret *caret_ = nullptr;
};
