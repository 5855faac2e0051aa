/*
 * Wraps a real child window of the host window in a skinned control. CreateNativeWindow builds the
 * window from the virtual class, style and text hooks, stores the control in its user data and
 * subclasses it. StaticWindowProc can then pass each message to WindowProc and on to the window's
 * own procedure. Place and visibility are pushed to the window as the control is arranged, moved,
 * painted or hidden, and both teardown paths detach the control before the window goes.
 */
#include "ui/ui_native.h"

#include "ui/ui_attr.h"
#include "ui/ui_host_interface.h"

UINativeCtrl::~UINativeCtrl()
{
    DestroyNativeWindow();
}

// For destructors: the window is given back its own procedure first, so that none of its
// last messages reaches the control being destroyed.
void UINativeCtrl::DestroyNativeWindow()
{
    // native_ is cleared first, so a second call (UINativeEdit's destructor, then the base one)
    // does nothing, and IsWindow skips a window already destroyed elsewhere.
    HWND window = native_;
    native_ = nullptr;
    if (!window || !::IsWindow(window))
        return;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (previous_proc_)
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_proc_));
    ::DestroyWindow(window);
}

const wchar_t *UINativeCtrl::GetWindowClassName()
{
    return L"static";
}

DWORD UINativeCtrl::GetWindowStyle()
{
    return WS_CHILD;
}

DWORD UINativeCtrl::GetWindowExStyle()
{
    return 0;
}

std::wstring UINativeCtrl::GetWindowText()
{
    return text_;
}

void UINativeCtrl::GetHostRect(RECT *rect)
{
    int left = 0, top = 0;
    // Positions are relative to the parent, so the chain is summed including this control: at
    // (5,6) in a parent at (100,20) under a root at (0,0), it gives left 105, top 26.
    for (UIControl *control = this; control; control = control->Parent()) {
        left += control->Position().left;
        top += control->Position().top;
    }
    *rect = RECT{left, top, left + Width(), top + Height()};
}

void UINativeCtrl::SyncNativeWindow()
{
    if (!native_)
        return;
    const bool hidden = HasState(kUIStateHidden);
    const bool shown = ::IsWindowVisible(native_) != FALSE;
    if (hidden && shown)
        ::ShowWindow(native_, SW_HIDE);
    else if (!hidden && !shown)
        ::ShowWindow(native_, SW_SHOW);
}

void UINativeCtrl::PlaceNativeWindow()
{
    if (!native_)
        return;
    RECT place;
    GetHostRect(&place);
    // Paint calls this on every repaint, so an unchanged rectangle skips SetWindowPos.
    if (::EqualRect(&place, &placed_))
        return;
    placed_ = place;
    ::SetWindowPos(native_, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// An ancestor that moves tells its descendants nothing; the repaint that follows a move puts
// the window right.
void UINativeCtrl::Paint(Gdiplus::Graphics &graphics)
{
    UIControl::Paint(graphics);
    PlaceNativeWindow();
}

void UINativeCtrl::Arrange()
{
    UIControl::Arrange();
    PlaceNativeWindow();
}

void UINativeCtrl::OnMoved()
{
    UIControl::OnMoved();
    PlaceNativeWindow();
}

void UINativeCtrl::OnStateChanged(int old_state, int new_state)
{
    UIControl::OnStateChanged(old_state, new_state);
    if ((old_state ^ new_state) & kUIStateHidden)
        SyncNativeWindow();
}

void UINativeCtrl::AfterCreate()
{
    SyncNativeWindow();
}

bool UINativeCtrl::CreateNativeWindow()
{
    if (native_)
        return true;
    HWND parent = host_ ? host_->GetHWND() : nullptr;
    if (!parent)
        return false;
    RECT place;
    GetHostRect(&place);
    // Messages sent during creation reach only the class procedure, because the subclassing below
    // comes after.
    HWND window = ::CreateWindowExW(GetWindowExStyle(), GetWindowClassName(),
                                    GetWindowText().c_str(), GetWindowStyle(), place.left,
                                    place.top, place.right - place.left, place.bottom - place.top,
                                    parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return false;
    native_ = window;
    placed_ = place;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous_proc_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UINativeCtrl::StaticWindowProc)));
    AfterCreate();
    // UINativeEdit's AfterCreate does not sync and its style has WS_VISIBLE, so this call is what
    // hides the window of a hidden control.
    SyncNativeWindow();
    return true;
}

LRESULT CALLBACK UINativeCtrl::StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam)
{
    auto *self = reinterpret_cast<UINativeCtrl *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wparam, lparam);
    UIRefGuard hold(self);
    return self->WindowProc(window, message, wparam, lparam);
}

LRESULT UINativeCtrl::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WNDPROC previous = previous_proc_;
    // On its last message the window gets its own procedure back and forgets the control; the
    // message still goes on to that procedure so the class can finish.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        native_ = nullptr;
    }
    return previous ? ::CallWindowProcW(previous, window, message, wparam, lparam)
                    : ::DefWindowProcW(window, message, wparam, lparam);
}

UINativeEdit::~UINativeEdit()
{
    // The window goes before the font, so it never holds a freed font.
    DestroyNativeWindow();
    if (font_)
        ::DeleteObject(font_);
}

bool UINativeEdit::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    BYTE option = name == L"nspassword"    ? kPassword
                  : name == L"nsmultiline" ? kMultiLine
                  : name == L"nsborder"    ? kBorder
                                           : 0;
    if (option)
        options_ = ParseBool(value) ? (options_ | option) : (options_ & ~option);
    return UIControl::SetAttribute(name, value);
}

const wchar_t *UINativeEdit::GetWindowClassName()
{
    return L"EDIT";
}

DWORD UINativeEdit::GetWindowStyle()
{
    // Options are read only when CreateNativeWindow makes the window, so later changes leave an
    // existing window's style alone. Example: options 5 adds ES_PASSWORD and WS_BORDER.
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (options_ & kPassword)
        style |= ES_PASSWORD;
    if (options_ & kMultiLine)
        style |= ES_MULTILINE;
    if (options_ & kBorder)
        style |= WS_BORDER;
    return style;
}

LRESULT UINativeEdit::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = UINativeCtrl::WindowProc(window, message, wparam, lparam);
    if (message == WM_CHAR && wparam == 13)
        FireEvent("vkreturn", 0, 0);
    return result;
}

void UINativeEdit::AfterCreate()
{
    if (!native_)
        return;
    if (font_)
        ::DeleteObject(font_);
    // A negative height asks GDI for the character height rather than the cell height; TRUE makes
    // the edit redraw with the new font.
    font_ = ::CreateFontW(-font_height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"Arial");
    ::SendMessageW(native_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}
