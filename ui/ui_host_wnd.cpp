#include "ui/ui_host_wnd.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/draw_font.h"
#include "ui/ui_builder.h"
#include "ui/ui_registry.h"
#include "ui/ui_timer_id.h"

namespace {

// A font key: the face before the first '_' (the default face without one), the size in
// pixels at the start of the rest (at most kMaxFontPixels), and the style letters b, i, u, s
// anywhere in the rest.
Gdiplus::Font *MakeFontForKey(const std::wstring &key)
{
    size_t underscore = key.find(L'_');
    std::wstring face =
        underscore == std::wstring::npos ? GetDefaultFontFace() : key.substr(0, underscore);
    std::wstring rest = underscore == std::wstring::npos ? key : key.substr(underscore + 1);
    int size = 0;
    for (size_t i = 0; i < rest.size() && rest[i] >= L'0' && rest[i] <= L'9'; ++i)
        size = std::min(size * 10 + (rest[i] - L'0'), kMaxFontPixels);
    INT style = Gdiplus::FontStyleRegular;
    for (wchar_t c : rest) {
        switch (c) {
        case L'b':
        case L'B':
            style |= Gdiplus::FontStyleBold;
            break;
        case L'i':
        case L'I':
            style |= Gdiplus::FontStyleItalic;
            break;
        case L'u':
        case L'U':
            style |= Gdiplus::FontStyleUnderline;
            break;
        case L's':
        case L'S':
            style |= Gdiplus::FontStyleStrikeout;
            break;
        default:
            break;
        }
    }
    if (size <= 0)
        return nullptr;
    return CreateUIFont(face, static_cast<Gdiplus::REAL>(size), style);
}

bool IsButtonDown(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

UINT MatchingButtonUp(UINT down)
{
    switch (down) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return WM_LBUTTONUP;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return WM_RBUTTONUP;
    default:
        return WM_MBUTTONUP;
    }
}

bool IsKeyboardOrImeMessage(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_UNICHAR) || message == WM_IME_STARTCOMPOSITION ||
           message == WM_IME_ENDCOMPOSITION || message == WM_IME_COMPOSITION ||
           message == WM_IME_CHAR;
}

}   // namespace

UIHostWnd::UIHostWnd(const std::wstring &layout_name) : layout_name_(layout_name) {}

UIHostWnd::~UIHostWnd()
{
    // Normally the window went first and took the tree with it (WM_DESTROY). When the object
    // goes first, its window is unbound and destroyed without reaching it, and the tree still
    // hears WM_DESTROY, so that controls give back what they hold (text services, drop
    // targets). The count is raised so that deliveries during the teardown, which hold and
    // release the root, never bring it to 0 again.
    LeaveRegistry();
    AddRef();
    RevokeOleDropTarget();
    DetachAndDestroyWindow();
    if (!Children().empty())
        DestroyChildren();
    for (auto &cached : fonts_)
        delete cached.second.font;
    fonts_.clear();
}

HWND UIHostWnd::GetHWND()
{
    return hwnd_;
}

bool UIHostWnd::IsLayered()
{
    return (flags_ & kFlagLayered) != 0;
}

bool UIHostWnd::WheelToHovered()
{
    return true;
}

void UIHostWnd::GetHostClientRect(RECT *rect)
{
    *rect = RECT{};
    if (hwnd_)
        ::GetClientRect(hwnd_, rect);
}

// The native capture is let go too (EndCapture), and a mouse move posted so that the hover is
// found again.
bool UIHostWnd::ReleaseCapture()
{
    UIContainer::ReleaseCapture();
    if (!hwnd_)
        return true;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(hwnd_, &cursor);
    ::PostMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y));
    return true;
}

int UIHostWnd::SetCapture(int serial)
{
    UIControl *control = ResolveControl(serial);
    if (!control || control->HasState(kUIStateDisabled))
        return 0;
    if (hwnd_)
        ::SetCapture(hwnd_);
    return UIContainer::SetCapture(serial);
}

bool UIHostWnd::CreateCaret(int serial, HBITMAP bitmap, int width, int height)
{
    return caret_.Create(serial, bitmap, width, height);
}

bool UIHostWnd::ShowCaret(bool show)
{
    return caret_.Show(show);
}

bool UIHostWnd::SetCaretPos(int x, int y)
{
    return caret_.SetPos(x, y);
}

void UIHostWnd::AfterMouseRouting() {}

Gdiplus::Font *UIHostWnd::GetFont(const std::wstring &key)
{
    auto cached = fonts_.find(key);
    if (cached != fonts_.end()) {
        cached->second.last_use = ++font_uses_;
        return cached->second.font;
    }
    Gdiplus::Font *font = key.empty() ? nullptr : MakeFontForKey(key);
    if (!font)
        return GetDefaultFont();
    fonts_[key] = CachedFont{font, ++font_uses_};
    return font;
}

// Between paints no font handed out is in use, so the least recently asked for can go.
void UIHostWnd::TrimFontCache()
{
    if (fonts_.size() <= kMaxCachedFonts)
        return;
    std::vector<unsigned long long> uses;
    uses.reserve(fonts_.size());
    for (const auto &cached : fonts_)
        uses.push_back(cached.second.last_use);
    const size_t surplus = fonts_.size() - kMaxCachedFonts;
    std::nth_element(uses.begin(), uses.begin() + (surplus - 1), uses.end());
    const unsigned long long newest_to_free = uses[surplus - 1];
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        if (it->second.last_use <= newest_to_free) {
            delete it->second.font;
            it = fonts_.erase(it);
        } else {
            ++it;
        }
    }
}

LRESULT UIHostWnd::Notify(UIControl *sender, const char *name, int, int lparam)
{
    UINotify notify;
    notify.sender = sender;
    notify.name = name ? name : "";
    notify.sender_id = sender ? sender->Id() : std::wstring();
    notify.wParam = 0;
    notify.lParam = lparam;
    return OnNotify(&notify);
}

LRESULT UIHostWnd::OnNotify(UINotify *notify)
{
    const std::wstring &id = notify->sender_id;
    if (id == L"btnclose" || id == L"btncancel")
        EndModalLoop(0);
    else if (id == L"btnok")
        EndModalLoop(1);
    return 1;
}

void UIHostWnd::EndModalLoop(int result)
{
    modal_result_ = result;
    run_ = 0;
    if (hwnd_)
        ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

void UIHostWnd::OnTimer(int) {}

void UIHostWnd::GetMinTrackSize(int *width, int *height)
{
    *width = 500;
    *height = 500;
}

void UIHostWnd::GetMaxMargins(RECT *margins)
{
    *margins = RECT{};
}

void UIHostWnd::GetResizeBorders(RECT *borders)
{
    *borders = RECT{6, 6, 6, 6};
}

void UIHostWnd::OnLayoutLoaded() {}

const char *UIHostWnd::GetClassName()
{
    return "UIHostWnd";
}

void UIHostWnd::Invalidate(const RECT *rect)
{
    if (hwnd_)
        ::InvalidateRect(hwnd_, rect, FALSE);
}

int UIHostWnd::RunModalLoop(HWND owner)
{
    UIRefGuard hold(this);
    if (!hwnd_)
        return modal_result_;
    if (owner)
        ::EnableWindow(owner, FALSE);
    run_ = 1;
    MSG msg;
    for (;;) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1 || msg.message == WM_QUIT)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        if (!run_)
            break;
    }
    run_ = 0;
    if (owner && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (hwnd_ && ::IsWindow(hwnd_)) {
        HWND hwnd = hwnd_;
        ::ShowWindow(hwnd, SW_HIDE);
        ::DestroyWindow(hwnd);
    }
    return modal_result_;
}

bool UIHostWnd::WindowProc(HWND, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result, int)
{
    int saved = msg_handled_;
    msg_handled_ = 1;
    *result = HandleWindowMessage(message, wparam, lparam);
    bool handled = msg_handled_ != 0;
    msg_handled_ = saved;
    return handled;
}

void UIHostWnd::OnFinalMessage(HWND)
{
    Release();   // the window's reference
}

LRESULT UIHostWnd::HandleWindowMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_NCCREATE:
        AddRef();   // the window holds the object until its final message
        msg_handled_ = 0;
        return 0;
    case WM_CREATE:
        return OnWindowCreate();
    case WM_DESTROY:
        OnWindowDestroy();
        return 0;
    case WM_SIZE:
        OnSize(wparam, lparam);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINT:
        return 0;
    case WM_SHOWWINDOW:
        if (wparam)
            Invalidate(nullptr);
        msg_handled_ = 0;
        return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        return OnMouseMessage(message, wparam, lparam);
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return OnWheel(message, wparam, lparam);
    case WM_ACTIVATE:
        OnActivate(wparam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        RouteMessage(message, 0, 0);
        return 0;
    case WM_ACTIVATEAPP:
        return RouteMessage(message, wparam, lparam);
    case WM_SETCURSOR:
        return OnSetCursor(wparam, lparam);
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(lparam));
        return 0;
    case WM_WINDOWPOSCHANGING:
        return 0;
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lparam);
        if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW) && header->hwndFrom)
            return ::SendMessageW(header->hwndFrom, 0x204E, wparam, lparam);
        msg_handled_ = 0;
        return 0;
    }
    case WM_NCCALCSIZE:
        return OnNcCalcSize(wparam, lparam);
    case WM_NCHITTEST:
        return OnNcHitTest(lparam);
    case WM_NCACTIVATE:
        return 1;
    case WM_TIMER:
        OnTimerMessage(wparam);
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(reinterpret_cast<HWND>(lparam));
        return 0;
    default:
        break;
    }
    if (message >= WM_LBUTTONDOWN && message <= 0x20E)
        return OnMouseMessage(message, wparam, lparam);
    if (IsKeyboardOrImeMessage(message))
        return OnKeyboard(message, wparam, lparam);
    msg_handled_ = 0;
    return 0;
}

// The root control and its descendants get this window as host; the layout is built under the
// root control and the window takes the size of the layout's root.
LRESULT UIHostWnd::OnWindowCreate()
{
    SetHost(this);
    UIBuilder builder(this);
    RegisterBuiltinControls();
    if (!layout_name_.empty()) {
        if (UIControl *content = builder.LoadLayoutFile(this, layout_name_)) {
            ::SetWindowPos(hwnd_, nullptr, 0, 0, content->Width(), content->Height(),
                           SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    }
    RECT window = {};
    ::GetWindowRect(hwnd_, &window);
    SetPos(0, 0, window.right - window.left, window.bottom - window.top);
    OnLayoutLoaded();
    if (UIControl *content = Content())
        content->SetPos(0, 0, Width(), Height());
    return 0;
}

// The tree and the drop targets are released. A window destroyed while its modal loop runs
// (a plain WM_CLOSE, or DestroyWindow from outside) ends the loop, with result 0 as a close
// does.
void UIHostWnd::OnWindowDestroy()
{
    RevokeOleDropTarget();
    SendMessage(WM_DESTROY, 0, 0);
    // The controls gave back what they registered; whatever is left goes with the window.
    drop_dispatcher_.Reset();
    RevokeAllDropTargets();
    if (run_) {
        modal_result_ = 0;
        run_ = 0;
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    }
}

// OLE keeps the drop target registered for a window (with the dispatcher, a member of this
// object) until it is revoked, and a window that goes while registered would leave OLE calling
// into freed memory. Nothing is done when the window is not registered.
void UIHostWnd::RevokeOleDropTarget()
{
    if (hwnd_ && ::IsWindow(hwnd_))
        ::RevokeDragDrop(hwnd_);
}

void UIHostWnd::OnSize(WPARAM wparam, LPARAM lparam)
{
    int width = LOWORD(lparam), height = HIWORD(lparam);
    if (wparam == SIZE_MINIMIZED || width == 0 || height == 0)
        return;
    in_size_ = 1;
    SetPos(0, 0, width, height);
    if (UIControl *content = Content())
        content->SetPos(0, 0, width, height);
    in_size_ = 0;
}

void UIHostWnd::OnPaint()
{
    RECT window = {};
    ::GetWindowRect(hwnd_, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const bool layered = IsLayered();
    RECT paint_rect = {};
    if (layered && (!::GetUpdateRect(hwnd_, &paint_rect, FALSE) || ::IsRectEmpty(&paint_rect)))
        ::GetClientRect(hwnd_, &paint_rect);
    PAINTSTRUCT paint = {};
    HDC dc = ::BeginPaint(hwnd_, &paint);
    if (!layered)
        paint_rect = paint.rcPaint;
    DibCanvas::Resized resized = canvas_.Resize(dc, width, height);
    if (resized == DibCanvas::Resized::kFailed || width <= 0 || height <= 0) {
        // Nothing to paint into: the window keeps what it showed, and the next paint tries
        // again.
        ::EndPaint(hwnd_, &paint);
        return;
    }
    if (resized == DibCanvas::Resized::kCreated)
        ::GetClientRect(hwnd_, &paint_rect);
    GetDefaultFont();
    ClearCanvas(paint_rect);
    if (Gdiplus::Bitmap *surface = canvas_.surface()) {
        Gdiplus::Graphics graphics(surface);
        graphics.SetClip(Gdiplus::Rect(paint_rect.left, paint_rect.top,
                                       paint_rect.right - paint_rect.left,
                                       paint_rect.bottom - paint_rect.top));
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        ++painting_;
        PaintTree(graphics);
        --painting_;
    }
    if (layered) {
        if (!::IsRectEmpty(&paint_rect)) {
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha_), AC_SRC_ALPHA};
            SIZE size = {width, height};
            POINT origin = {0, 0};
            ::UpdateLayeredWindow(hwnd_, dc, nullptr, &size, canvas_.dc(), &origin, 0, &blend,
                                  ULW_ALPHA);
        }
    } else {
        ::BitBlt(dc, 0, 0, width, height, canvas_.dc(), 0, 0, SRCCOPY);
    }
    ::EndPaint(hwnd_, &paint);
    TrimFontCache();
}

// The paint rectangle of the canvas becomes transparent (0x00FFFFFF), written straight into the
// bitmap: a GDI+ fill of the same pixels costs as much as drawing an image over them.
void UIHostWnd::ClearCanvas(const RECT &rect)
{
    RECT area = {0, 0, canvas_.width(), canvas_.height()};
    if (!canvas_.bits() || !::IntersectRect(&area, &area, &rect))
        return;
    ::GdiFlush();
    const DWORD transparent_white = 0x00FFFFFF;
    for (int y = area.top; y < area.bottom; ++y) {
        auto *row = reinterpret_cast<DWORD *>(canvas_.bits() +
                                              static_cast<size_t>(y) * canvas_.width() * 4);
        std::fill(row + area.left, row + area.right, transparent_white);
    }
}

// The caret comes off the bitmap, the tree is painted, the caret goes on again.
void UIHostWnd::PaintTree(Gdiplus::Graphics &graphics)
{
    graphics.Flush(Gdiplus::FlushIntentionSync);
    caret_.BeforePaint(canvas_.dc());
    ::GdiFlush();
    Gdiplus::Rect bounds;
    graphics.GetClipBounds(&bounds);
    RECT clip = {bounds.X, bounds.Y, bounds.GetRight(), bounds.GetBottom()};
    PaintControl(graphics, this, clip, CornerRadius() > 0);
    graphics.Flush(Gdiplus::FlushIntentionSync);
    caret_.AfterPaint(canvas_.dc());
    ::GdiFlush();
}

// A control, then each visible child that meets the clip, clipped to its rectangle (and its
// shape) with its top-left corner as origin. Later children paint over earlier ones. `clip` is
// the clip in the control's coordinates; while no shape is involved the clip stays a rectangle,
// which is set as such (GDI+ draws much sooner under a plain rectangle than under a combination
// of regions); below a shape the regions are combined.
void UIHostWnd::PaintControl(Gdiplus::Graphics &graphics, UIControl *control, const RECT &clip,
                             bool shaped)
{
    if (!control->HasConfig(UI_CFG_VISIBLE))
        return;
    control->Paint(graphics);
    UIRefListGuard<UIControl> children(control->Children());
    for (UIControl *child : children) {
        if (!child->HasConfig(UI_CFG_VISIBLE))
            continue;
        const RECT &place = child->Position();
        RECT visible;
        if (!::IntersectRect(&visible, &clip, &place))
            continue;
        Gdiplus::GraphicsState state = graphics.Save();
        Gdiplus::Rect area(visible.left, visible.top, visible.right - visible.left,
                           visible.bottom - visible.top);
        if (shaped)
            graphics.IntersectClip(area);
        else
            graphics.SetClip(area, Gdiplus::CombineModeReplace);
        graphics.TranslateTransform(static_cast<Gdiplus::REAL>(place.left),
                                    static_cast<Gdiplus::REAL>(place.top));
        child->ClipToShape(graphics);
        ::OffsetRect(&visible, -place.left, -place.top);
        PaintControl(graphics, child, visible, shaped || child->CornerRadius() > 0);
        graphics.Restore(state);
    }
}

LRESULT UIHostWnd::OnMouseMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_MOUSEMOVE) {
        if (!mouse_tracking_) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
            mouse_tracking_ = ::TrackMouseEvent(&track) ? 1 : 0;
        }
        last_mouse_message_ = 0;
    } else if (message == WM_MOUSELEAVE) {
        mouse_tracking_ = 0;
        last_mouse_message_ = WM_MOUSELEAVE;
        wparam = 0;
        lparam = 0;
    } else if (IsButtonDown(message)) {
        last_mouse_message_ = message;
        if (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)
            ::SetFocus(hwnd_);
    } else if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP) {
        last_mouse_message_ = 0;
    }
    last_mouse_wparam_ = wparam;
    last_mouse_lparam_ = lparam;
    RouteMessage(message, wparam, lparam);
    AfterMouseRouting();
    return 0;
}

// Wheel positions come in screen coordinates; the controls work in client coordinates.
LRESULT UIHostWnd::OnWheel(UINT message, WPARAM wparam, LPARAM lparam)
{
    POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ::ScreenToClient(hwnd_, &point);
    return RouteMessage(message, wparam, MAKELPARAM(point.x, point.y)) ? 1 : 0;
}

// Deactivation in the middle of a click ends the press, whether or not the mouse moved since
// it began: the control that captured the mouse loses the capture first (so it clears its
// pressed state and acts on no release), then, right after a button-down, the button-up is
// delivered so that nothing under the mouse stays pressed.
void UIHostWnd::OnActivate(WPARAM wparam)
{
    if (LOWORD(wparam) != WA_INACTIVE) {
        ::SetFocus(hwnd_);
        return;
    }
    ::SetFocus(nullptr);
    const bool after_button_down = IsButtonDown(last_mouse_message_);
    const UINT up = MatchingButtonUp(last_mouse_message_);
    const WPARAM down_wparam = last_mouse_wparam_;
    const LPARAM down_lparam = last_mouse_lparam_;
    EndCapture(nullptr);
    if (after_button_down)
        ::SendMessageW(hwnd_, up, down_wparam, down_lparam);
}

LRESULT UIHostWnd::OnKeyboard(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
        UIControl *focused = ResolveControl(focus_.Focused());
        if (!focused || !(focused->GetDialogCode() & UI_DLGC_WANTSYSKEYS)) {
            msg_handled_ = 0;
            return 0;
        }
    }
    LRESULT result = RouteMessage(message, wparam, lparam);
    if (!IsHandled())
        msg_handled_ = 0;
    return result;
}

LRESULT UIHostWnd::OnSetCursor(WPARAM wparam, LPARAM lparam)
{
    if (reinterpret_cast<HWND>(wparam) != hwnd_)
        return 0;
    if (LOWORD(lparam) == HTCLIENT) {
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(hwnd_, &cursor);
        return RouteMessage(WM_SETCURSOR, 0, MAKELPARAM(cursor.x, cursor.y)) ? 1 : 0;
    }
    return ::DefWindowProcW(hwnd_, WM_SETCURSOR, wparam, lparam) ? 1 : 0;
}

void UIHostWnd::OnGetMinMaxInfo(MINMAXINFO *info)
{
    HMONITOR monitor = ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
    MONITORINFO monitor_info = {};
    monitor_info.cbSize = sizeof(monitor_info);
    if (!monitor || !::GetMonitorInfoW(monitor, &monitor_info))
        return;
    const RECT &work = monitor_info.rcWork;
    const RECT &whole = monitor_info.rcMonitor;
    RECT margins;
    GetMaxMargins(&margins);
    info->ptMaxPosition.x = std::abs(work.left - whole.left) - margins.left;
    info->ptMaxPosition.y = std::abs(work.top - whole.top) - margins.top;
    info->ptMaxSize.x = std::abs(work.right - work.left) + margins.left + margins.right;
    info->ptMaxSize.y = std::abs(work.bottom - work.top) + margins.top + margins.bottom;
    info->ptMaxTrackSize = info->ptMaxSize;
    int min_width = 0, min_height = 0;
    GetMinTrackSize(&min_width, &min_height);
    info->ptMinTrackSize.x = min_width;
    info->ptMinTrackSize.y = min_height;
}

// The client area is the whole window: there is no frame.
LRESULT UIHostWnd::OnNcCalcSize(WPARAM wparam, LPARAM lparam)
{
    if (!wparam)
        return 0;
    auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(lparam);
    const WINDOWPOS *pos = params->lppos;
    if (pos && !(pos->flags & SWP_NOSIZE)) {
        RECT &proposed = params->rgrc[0];
        if (!(pos->flags & SWP_NOMOVE)) {
            proposed.left = pos->x;
            proposed.top = pos->y;
        }
        proposed.right = proposed.left + pos->cx;
        proposed.bottom = proposed.top + pos->cy;
    }
    return 0;
}

LRESULT UIHostWnd::OnNcHitTest(LPARAM lparam)
{
    POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ::ScreenToClient(hwnd_, &point);
    if ((flags_ & kFlagResizable) && !::IsZoomed(hwnd_)) {
        RECT borders, client;
        GetResizeBorders(&borders);
        ::GetClientRect(hwnd_, &client);
        if (point.x > client.right - borders.right) {
            if (point.y > client.bottom - borders.bottom)
                return HTBOTTOMRIGHT;
            return point.y < borders.top ? HTTOPRIGHT : HTRIGHT;
        }
        if (point.x < borders.left) {
            if (point.y > client.bottom - borders.bottom)
                return HTBOTTOMLEFT;
            return point.y < borders.top ? HTTOPLEFT : HTLEFT;
        }
        if (point.y > client.bottom - borders.bottom)
            return HTBOTTOM;
        if (point.y < borders.top)
            return HTTOP;
    }
    // Where only the root control is hit, the window is dragged.
    return ChildFromPoint(point.x, point.y) == this ? HTCAPTION : HTCLIENT;
}

void UIHostWnd::OnTimerMessage(WPARAM id)
{
    if (!IsControlTimerId(id)) {
        msg_handled_ = 0;
        return;
    }
    int serial = ControlTimerSerial(id);
    UIControl *control = serial ? ResolveControl(serial) : nullptr;
    if (!control) {
        ::KillTimer(hwnd_, id);
        return;
    }
    int number = ControlTimerNumber(id);
    if (control != this) {
        control->SendMessage(WM_TIMER, static_cast<WPARAM>(number), 0);
    } else if (number == kCaretBlinkTimerNumber) {
        caret_.OnBlinkTimer();
    } else {
        OnTimer(number);
    }
}

void UIHostWnd::OnCaptureChanged(HWND gaining)
{
    if (gaining == hwnd_ || capture_ == 0)
        return;
    EndCapture(gaining);
}

HWND UIHostWnd::CaretWindow()
{
    return hwnd_;
}

HDC UIHostWnd::CaretCanvasDC()
{
    return canvas_.bitmap() ? canvas_.dc() : nullptr;
}

int UIHostWnd::CaretRootSerial()
{
    return Serial();
}

void UIHostWnd::InvalidateCaretRect(const RECT &rect)
{
    if (hwnd_)
        ::InvalidateRect(hwnd_, &rect, FALSE);
}

void UIHostWnd::StartCaretTimer(UINT_PTR id, UINT milliseconds)
{
    if (hwnd_)
        ::SetTimer(hwnd_, id, milliseconds, nullptr);
}

void UIHostWnd::StopCaretTimer(UINT_PTR id)
{
    if (hwnd_)
        ::KillTimer(hwnd_, id);
}
