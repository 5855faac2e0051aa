// UITextHost: the ITextHost through which riched20's windowless text services ask a UIEdit
// about its place, formats, caret, capture, focus and input context. One per edit; it holds
// the services, and the edit holds it.
#pragma once

#include "ui/ui_windows.h"

#include "ui/ui_text_services.h"

class UIEdit;

class UITextHost final : public ITextHost {
public:
    // One reference, the edit's.
    explicit UITextHost(UIEdit *edit);
    UITextHost(const UITextHost &) = delete;
    UITextHost &operator=(const UITextHost &) = delete;

    // Creates the text services for this host; false when riched20.dll, its export or the
    // creation fails.
    bool CreateServices();
    // Null before CreateServices and after Detach.
    ITextServices *Services() const { return services_; }
    // Lets go of the services (whatever they hold of this host goes with them) and of the
    // edit: every later question is answered without it. The edit calls it before its
    // Release.
    void Detach();

    bool Focused() const { return focused_ != 0; }
    void SetFocused(bool focused) { focused_ = focused ? 1 : 0; }
    POINT CaretPos() const { return POINT{caret_x_, caret_y_}; }

    // Hosts alive in this process (each edit with text services has one).
    static LONG LiveCount();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ITextHost, in the interface's order.
    HDC TxGetDC() override;
    INT TxReleaseDC(HDC dc) override;
    WINBOOL TxShowScrollBar(INT bar, WINBOOL show) override;
    WINBOOL TxEnableScrollBar(INT bars, INT arrows) override;
    WINBOOL TxSetScrollRange(INT bar, LONG minimum, INT maximum, WINBOOL redraw) override;
    WINBOOL TxSetScrollPos(INT bar, INT position, WINBOOL redraw) override;
    void TxInvalidateRect(LPCRECT rect, WINBOOL mode) override;
    void TxViewChange(WINBOOL update) override;
    WINBOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
    WINBOOL TxShowCaret(WINBOOL show) override;
    WINBOOL TxSetCaretPos(INT x, INT y) override;
    WINBOOL TxSetTimer(UINT id, UINT timeout) override;
    void TxKillTimer(UINT id) override;
    void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update_region,
                          LPRECT update, UINT flags) override;
    void TxSetCapture(WINBOOL capture) override;
    void TxSetFocus() override;
    void TxSetCursor(HCURSOR cursor, WINBOOL text) override;
    WINBOOL TxScreenToClient(LPPOINT point) override;
    WINBOOL TxClientToScreen(LPPOINT point) override;
    HRESULT TxActivate(LONG *old_state) override;
    HRESULT TxDeactivate(LONG new_state) override;
    HRESULT TxGetClientRect(LPRECT rect) override;
    HRESULT TxGetViewInset(LPRECT rect) override;
    HRESULT TxGetCharFormat(const CHARFORMATW **format) override;
    HRESULT TxGetParaFormat(const PARAFORMAT **format) override;
    COLORREF TxGetSysColor(int index) override;
    HRESULT TxGetBackStyle(TXTBACKSTYLE *style) override;
    HRESULT TxGetMaxLength(DWORD *length) override;
    HRESULT TxGetScrollBars(DWORD *bars) override;
    HRESULT TxGetPasswordChar(TCHAR *character) override;
    HRESULT TxGetAcceleratorPos(LONG *position) override;
    HRESULT TxGetExtent(LPSIZEL extent) override;
    HRESULT OnTxCharFormatChange(const CHARFORMATW *format) override;
    HRESULT OnTxParaFormatChange(const PARAFORMAT *format) override;
    HRESULT TxGetPropertyBits(DWORD mask, DWORD *bits) override;
    HRESULT TxNotify(DWORD notification, void *data) override;
    HIMC TxImmGetContext() override;
    void TxImmReleaseContext(HIMC context) override;
    HRESULT TxGetSelectionBarWidth(LONG *width) override;

private:
    // Freed by the last Release, never deleted directly.
    ~UITextHost();
    HWND HostWindow() const;

    volatile LONG refs_ = 1;
    ITextServices *services_ = nullptr;
    UIEdit *edit_;   // not owned; null after Detach
    int caret_x_ = 0;
    int caret_y_ = 0;
    BYTE focused_ = 0;
};
