/*
 * Binds a UIWindowImp to its native window through a window property set at WM_NCCREATE and
 * removed at WM_NCDESTROY or on detach. StaticWndProc finds the object again for each message and
 * pushes a frame for it onto a chain of nested messages. It calls OnFinalMessage only after the
 * outermost frame for a destroyed window returns. CenterWindow positions the window over a
 * reference window or inside its monitor's work area.
 */
#include "ui/ui_window_imp.h"

namespace {

const wchar_t kObjectProperty[] = L"skinobj";

}   // namespace

UIWindowImp::~UIWindowImp()
{
    DetachAndDestroyWindow();
}

void UIWindowImp::DetachAndDestroyWindow()
{
    // The handle is cleared and the property removed before DestroyWindow, so the destruction
    // messages find no object and go to DefWindowProc.
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    if (hwnd && ::IsWindow(hwnd)) {
        ::RemovePropW(hwnd, kObjectProperty);
        ::DestroyWindow(hwnd);
    }
}

void UIWindowImp::GetWindowClass(WNDCLASSEXW *window_class)
{
    *window_class = WNDCLASSEXW{};
    window_class->cbSize = sizeof(WNDCLASSEXW);
    window_class->style = GetClassStyle();
    window_class->lpfnWndProc = &UIWindowImp::StaticWndProc;
    window_class->hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));   // IDC_ARROW
    window_class->hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    window_class->lpszClassName = GetWindowClassName();
}

const wchar_t *UIWindowImp::GetWindowClassName()
{
    return L"UIWidget";
}

UINT UIWindowImp::GetClassStyle()
{
    return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
}

bool UIWindowImp::WindowProc(HWND, UINT, WPARAM, LPARAM, LRESULT *, int)
{
    return false;
}

void UIWindowImp::OnFinalMessage(HWND) {}

HWND UIWindowImp::Create(DWORD style, int x, int y, int width, int height, HWND owner)
{
    WNDCLASSEXW window_class;
    GetWindowClass(&window_class);
    ::RegisterClassExW(&window_class);   // fails harmlessly when the class exists
    // Reset so that an object reused for a new window is not treated as destroyed.
    destroyed_ = 0;
    // Passing the object as the creation parameter lets WM_NCCREATE bind it; messages that arrive
    // before that find no property.
    return ::CreateWindowExW(WS_EX_LAYERED, window_class.lpszClassName, L"", style, x, y, width,
                             height, owner, nullptr, nullptr, this);
}

LRESULT CALLBACK UIWindowImp::StaticWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *object = static_cast<UIWindowImp *>(create->lpCreateParams);
        if (object) {
            object->hwnd_ = hwnd;
            ::SetPropW(hwnd, kObjectProperty, object);
        }
    }
    auto *self = static_cast<UIWindowImp *>(::GetPropW(hwnd, kObjectProperty));
    if (!self)
        return ::DefWindowProcW(hwnd, message, wparam, lparam);

    // Each frame links to the enclosing message's frame, so messages sent during a handler nest on
    // the stack.
    UIMessageFrame frame = {hwnd, message, wparam, lparam, 0, self->current_frame_};
    self->current_frame_ = &frame;
    LRESULT result = 0;
    if (!self->WindowProc(hwnd, message, wparam, lparam, &result, 0))
        result = ::DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        // Whether or not the object handled it, this is the window's last message.
        ::RemovePropW(hwnd, kObjectProperty);
        self->destroyed_ = 1;
    }
    frame.result = result;
    self->current_frame_ = frame.previous;

    // Waiting for the outermost frame keeps OnFinalMessage from running while outer handlers still
    // use the object. The handle and flag are reset first, and the object is not touched after the
    // call, since it may delete itself there.
    if (self->destroyed_ && !frame.previous) {
        self->hwnd_ = nullptr;
        self->destroyed_ = 0;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

void UIWindowImp::CenterWindow()
{
    HWND hwnd = hwnd_;
    if (!hwnd)
        return;
    bool child = (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
    HWND reference = child ? ::GetParent(hwnd) : ::GetWindow(hwnd, GW_OWNER);
    if (!reference)
        reference = ::GetActiveWindow();
    // The active window can be the window itself, which cannot serve as the reference.
    if (reference == hwnd)
        reference = nullptr;

    RECT window;
    ::GetWindowRect(hwnd, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;

    RECT centre_on, bound;
    HWND parent = child ? ::GetParent(hwnd) : nullptr;
    // A child is centred on the reference window mapped into its parent's client coordinates and
    // kept inside that client area.
    if (parent && reference) {
        ::GetClientRect(parent, &bound);
        ::GetClientRect(reference, &centre_on);
        ::MapWindowPoints(reference, parent, reinterpret_cast<POINT *>(&centre_on), 2);
    } else {
        // A top-level window is centred on a visible, non-minimised reference, or else on its
        // monitor's work area, and kept inside that work area.
        bool use_reference =
            !child && reference && ::IsWindowVisible(reference) && !::IsIconic(reference);
        HMONITOR monitor =
            ::MonitorFromWindow(use_reference ? reference : hwnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        if (!::GetMonitorInfoW(monitor, &info))
            return;
        bound = info.rcWork;
        if (use_reference)
            ::GetWindowRect(reference, &centre_on);
        else
            centre_on = bound;
    }

    // For example, centring an 800x600 window in (0,0,1920,1040) gives left 560 and top 220. A
    // window larger than the bound ends at the bound's left or top edge, because those clamps run
    // last.
    int left = (centre_on.left + centre_on.right) / 2 - width / 2;
    int top = (centre_on.top + centre_on.bottom) / 2 - height / 2;
    if (left + width > bound.right)
        left = bound.right - width;
    if (left < bound.left)
        left = bound.left;
    if (top + height > bound.bottom)
        top = bound.bottom - height;
    if (top < bound.top)
        top = bound.top;
    ::SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
