/*
 * Implements the host side of the windowless text services for one UIEdit. Each callback forwards
 * to the edit, or to the container that hosts it, while the edit is attached, and falls back to a
 * fixed default once Detach has cleared the edit pointer. The object starts with one reference,
 * and the last Release detaches it and deletes it. Caret, capture and focus requests go to the
 * container keyed by the edit's serial. Rectangles coming from the services, which are in
 * host-window client coordinates, are moved into the edit's own coordinates before invalidating.
 */
#include "ui/ui_text_host.h"

#include <cstdio>

#include "ui/ui_edit.h"
#include "ui/ui_host_interface.h"

namespace {

// Raised by every constructor and lowered by the destructor with interlocked operations; LiveCount
// reads it.
volatile LONG live_hosts = 0;

}   // namespace

UITextHost::UITextHost(UIEdit *edit) : edit_(edit)
{
    ::InterlockedIncrement(&live_hosts);
}

UITextHost::~UITextHost()
{
    ::InterlockedDecrement(&live_hosts);
}

LONG UITextHost::LiveCount()
{
    return live_hosts;
}

bool UITextHost::CreateServices()
{
    // A second call keeps the existing services and still reports true.
    if (!services_)
        services_ = CreateTextServicesFor(this);
    return services_ != nullptr;
}

void UITextHost::Detach()
{
    // The member is cleared before the release, and the edit pointer only after it, so a callback
    // made while the services shut down sees no services but still reaches the edit.
    ITextServices *services = services_;
    services_ = nullptr;
    if (services)
        TextServices::Release(services);
    edit_ = nullptr;
}

HWND UITextHost::HostWindow() const
{
    IUIContainer *host = edit_ ? edit_->Host() : nullptr;
    return host ? host->GetHWND() : nullptr;
}

HRESULT STDMETHODCALLTYPE UITextHost::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    // Only IUnknown and ITextHost are answered, both with the same pointer, and each success adds
    // a reference.
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, kIIDTextHost)) {
        *object = static_cast<ITextHost *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE UITextHost::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE UITextHost::Release()
{
    // The local count is returned because the object may already be deleted by then.
    LONG refs = ::InterlockedDecrement(&refs_);
    if (refs == 0) {
        Detach();
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HDC UITextHost::TxGetDC()
{
    // A screen DC, not one of the host window.
    return ::GetDC(nullptr);
}

INT UITextHost::TxReleaseDC(HDC dc)
{
    return ::ReleaseDC(nullptr, dc);
}

// The edit shows no scroll bars.
WINBOOL UITextHost::TxShowScrollBar(INT, WINBOOL)
{
    // Scroll bar requests here and below are accepted and reported as done, with no effect.
    return TRUE;
}

WINBOOL UITextHost::TxEnableScrollBar(INT, INT)
{
    return TRUE;
}

WINBOOL UITextHost::TxSetScrollRange(INT, LONG, INT, WINBOOL)
{
    return TRUE;
}

WINBOOL UITextHost::TxSetScrollPos(INT, INT, WINBOOL)
{
    return TRUE;
}

// The services speak in host-window client coordinates (TxGetClientRect); the edit
// invalidates in its own.
void UITextHost::TxInvalidateRect(LPCRECT rect, WINBOOL)
{
    if (!edit_)
        return;
    if (!rect) {
        edit_->Invalidate(nullptr);
        return;
    }
    // For example, with the edit at (100,50,300,80), a request for (120,60,400,70) is clipped to
    // (120,60,300,70) and then shifted to (20,10,200,20). A request that misses the edit is
    // dropped, and a null rectangle invalidates the whole edit.
    RECT bounds = edit_->HostRect();
    RECT area;
    if (!::IntersectRect(&area, rect, &bounds))
        return;
    ::OffsetRect(&area, -bounds.left, -bounds.top);
    edit_->Invalidate(&area);
}

void UITextHost::TxViewChange(WINBOOL update)
{
    // Only a change that asks for an update repaints, and it repaints the whole edit.
    if (edit_ && update)
        edit_->Invalidate(nullptr);
}

WINBOOL UITextHost::TxCreateCaret(HBITMAP bitmap, INT width, INT height)
{
    IUIContainer *host = edit_ ? edit_->Host() : nullptr;
    // The caret is registered under the edit's serial, so the container knows which control owns
    // it.
    return host && host->CreateCaret(edit_->Serial(), bitmap, width, height);
}

WINBOOL UITextHost::TxShowCaret(WINBOOL show)
{
    IUIContainer *host = edit_ ? edit_->Host() : nullptr;
    // Showing is refused unless TxActivate has marked the host focused; hiding is always passed
    // on.
    if (!host || (show && !focused_))
        return FALSE;
    return host->ShowCaret(show != FALSE);
}

WINBOOL UITextHost::TxSetCaretPos(INT x, INT y)
{
    // The position is kept for CaretPos even when there is no container to move the caret.
    caret_x_ = x;
    caret_y_ = y;
    char trace[48];
    std::snprintf(trace, sizeof(trace), "TxSetCaretPos %d,%d\r\n", x, y);
    ::OutputDebugStringA(trace);
    if (IUIContainer *host = edit_ ? edit_->Host() : nullptr)
        host->SetCaretPos(x, y);
    return TRUE;
}

// Timers are accepted but never set, and TxKillTimer below does nothing.
WINBOOL UITextHost::TxSetTimer(UINT, UINT)
{
    return TRUE;
}

void UITextHost::TxKillTimer(UINT) {}

void UITextHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT)
{
    // Scrolling repaints the whole edit instead of moving pixels.
    if (edit_)
        edit_->Invalidate(nullptr);
}

void UITextHost::TxSetCapture(WINBOOL capture)
{
    IUIContainer *host = edit_ ? edit_->Host() : nullptr;
    if (!host)
        return;
    // Capture is released only while the edit holds it, so another control's capture is left
    // alone.
    if (capture)
        host->SetCapture(edit_->Serial());
    else if (host->GetCapture() == edit_->Serial())
        host->ReleaseCapture();
}

void UITextHost::TxSetFocus()
{
    IUIContainer *host = edit_ ? edit_->Host() : nullptr;
    // Focus is asked for only when the edit says it can take it.
    if (host && edit_->CanTakeFocus())
        host->SetFocus(edit_->Serial());
}

void UITextHost::TxSetCursor(HCURSOR cursor, WINBOOL)
{
    ::SetCursor(cursor);
}

WINBOOL UITextHost::TxScreenToClient(LPPOINT point)
{
    if (!point)
        return FALSE;
    return ::ScreenToClient(HostWindow(), point);
}

WINBOOL UITextHost::TxClientToScreen(LPPOINT point)
{
    if (!point)
        return FALSE;
    return ::ClientToScreen(HostWindow(), point);
}

HRESULT UITextHost::TxActivate(LONG *old_state)
{
    // The previous focus state is reported before the flag is set; TxDeactivate clears it, and the
    // flag gates TxShowCaret.
    if (old_state)
        *old_state = focused_;
    focused_ = 1;
    return S_OK;
}

HRESULT UITextHost::TxDeactivate(LONG)
{
    focused_ = 0;
    return S_OK;
}

// Reports the edit's rectangle in host-window coordinates, the same frame TxInvalidateRect
// converts from; empty when detached.
HRESULT UITextHost::TxGetClientRect(LPRECT rect)
{
    if (!rect)
        return E_INVALIDARG;
    *rect = edit_ ? edit_->HostRect() : RECT{};
    return S_OK;
}

HRESULT UITextHost::TxGetViewInset(LPRECT rect)
{
    if (!rect)
        return E_INVALIDARG;
    *rect = edit_ ? edit_->ViewInset() : RECT{};
    return S_OK;
}

// Hands out a pointer to what the edit's accessor refers to, with no copy.
HRESULT UITextHost::TxGetCharFormat(const CHARFORMATW **format)
{
    if (!format || !edit_)
        return E_FAIL;
    *format = reinterpret_cast<const CHARFORMATW *>(&edit_->CharFormat());
    return S_OK;
}

HRESULT UITextHost::TxGetParaFormat(const PARAFORMAT **format)
{
    if (!format || !edit_)
        return E_FAIL;
    *format = reinterpret_cast<const PARAFORMAT *>(&edit_->ParaFormat());
    return S_OK;
}

COLORREF UITextHost::TxGetSysColor(int index)
{
    return ::GetSysColor(index);
}

// A transparent back style lets whatever the edit draws behind the text show through.
HRESULT UITextHost::TxGetBackStyle(TXTBACKSTYLE *style)
{
    if (!style)
        return E_INVALIDARG;
    *style = TXTBACK_TRANSPARENT;
    return S_OK;
}

// The edit's limit, or the default limit once detached.
HRESULT UITextHost::TxGetMaxLength(DWORD *length)
{
    if (!length)
        return E_INVALIDARG;
    *length = static_cast<DWORD>(edit_ ? edit_->MaxLength() : kEditDefaultMaxLength);
    return S_OK;
}

HRESULT UITextHost::TxGetScrollBars(DWORD *bars)
{
    if (!bars)
        return E_INVALIDARG;
    *bars = edit_ ? (edit_->Style() & 0x3020C0) : 0;
    return S_OK;
}

// The services read a wide character here, whatever the header's TCHAR is.
HRESULT UITextHost::TxGetPasswordChar(TCHAR *character)
{
    if (!character)
        return E_INVALIDARG;
    *reinterpret_cast<WCHAR *>(character) = L'*';
    return S_OK;
}

// The edit's accelerator position, or -1 once detached.
HRESULT UITextHost::TxGetAcceleratorPos(LONG *position)
{
    if (!position)
        return E_INVALIDARG;
    *position = edit_ ? edit_->AcceleratorPos() : -1;
    return S_OK;
}

HRESULT UITextHost::TxGetExtent(LPSIZEL extent)
{
    if (!extent)
        return E_INVALIDARG;
    *extent = edit_ ? edit_->Extent() : SIZEL{};
    return S_OK;
}

HRESULT UITextHost::OnTxCharFormatChange(const CHARFORMATW *)
{
    return S_OK;
}

HRESULT UITextHost::OnTxParaFormatChange(const PARAFORMAT *)
{
    return S_OK;
}

// Only the bits in the mask are returned, taken from the edit's bits; all are zero once detached.
HRESULT UITextHost::TxGetPropertyBits(DWORD mask, DWORD *bits)
{
    if (!bits)
        return E_INVALIDARG;
    *bits = mask & (edit_ ? edit_->TextServicesBits() : 0);
    return S_OK;
}

// Every notification is accepted and ignored.
HRESULT UITextHost::TxNotify(DWORD, void *)
{
    return S_OK;
}

HIMC UITextHost::TxImmGetContext()
{
    // The input context belongs to the host window; with no window there is none, and
    // TxImmReleaseContext then releases nothing.
    HWND window = HostWindow();
    return window ? ::ImmGetContext(window) : nullptr;
}

void UITextHost::TxImmReleaseContext(HIMC context)
{
    if (HWND window = HostWindow())
        ::ImmReleaseContext(window, context);
}

// No selection bar: its width is always zero.
HRESULT UITextHost::TxGetSelectionBarWidth(LONG *width)
{
    if (!width)
        return E_INVALIDARG;
    *width = 0;
    return S_OK;
}
