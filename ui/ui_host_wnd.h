// UIHostWnd: a top-level skinned window. Its root control holds the control tree built from
// one layout file; the whole tree is painted into one 32-bit bitmap with per-pixel alpha and
// presented as a layered window. It routes native input to the controls, can be dragged by
// its background, owns the font cache and the caret, and runs a modal loop.
//
// Ownership (see ui/README.md): the object is reference-counted like every control. Its
// creator holds the first reference; the native window holds one more from its creation to
// its final message. Both sides let go with Release, never delete, so the object outlives its
// window whichever of the two ends first.
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <map>
#include <string>

#include "ui/draw_canvas.h"
#include "ui/ui_caret.h"
#include "ui/ui_container.h"
#include "ui/ui_drop_target.h"
#include "ui/ui_window_imp.h"

// A font key's size is read within 1 .. kMaxFontPixels pixels. The font cache keeps at most
// kMaxCachedFonts fonts from one paint to the next: after each paint the fonts asked for least
// recently are freed.
constexpr int kMaxFontPixels = 512;
constexpr size_t kMaxCachedFonts = 64;

class UIHostWnd : public UIContainer, public UIWindowImp, private UICaretSite {
public:
    // Flags (SetFlags): border hit-testing for resizing, and layered presentation.
    static constexpr int kFlagResizable = 1;
    static constexpr int kFlagLayered = 2;

    // A window that shows the layout file `layout_name` of the resource pack (none when empty).
    explicit UIHostWnd(const std::wstring &layout_name);
    ~UIHostWnd() override;

    // Runs the thread's messages until the window ends (a close or OK event, EndModalLoop, a
    // plain WM_CLOSE, or WM_QUIT) with `owner` disabled meanwhile; then enables the owner,
    // hides and destroys the window, and returns the modal result. Returns at once when the
    // window does not exist.
    int RunModalLoop(HWND owner);
    // Ends the modal loop with `result` (also from outside a message of this window).
    void EndModalLoop(int result);
    bool IsRunning() const { return run_ != 0; }

    void SetLayoutName(const std::wstring &name) { layout_name_ = name; }
    void SetFlags(int flags) { flags_ = flags; }
    int Flags() const { return flags_; }
    // The bitmap the tree is painted into (empty before the first paint).
    const DibCanvas &Canvas() const { return canvas_; }
    // The root element of the layout: the root control's first child, or null.
    UIControl *Content() { return GetRelative(UI_REL_FIRST_CHILD); }
    // The window's OLE drop target, which hands drags to the targets registered for its
    // controls. The window does not register it with OLE (RegisterDragDrop) itself, but a
    // window that goes while registered revokes its registration (RevokeDragDrop).
    IDropTarget *DropTarget() { return &drop_dispatcher_; }
    UIDropTargetDispatcher &DropDispatcher() { return drop_dispatcher_; }
    // While the window paints its tree into its canvas, the DC of the canvas it paints into, for controls that
    // draw with GDI (the rich edit); null otherwise.
    HDC PaintingDC() const { return painting_ ? canvas_.dc() : nullptr; }
    size_t CachedFontCount() const { return fonts_.size(); }

    // IUIContainer: the window-bound operations.
    HWND GetHWND() override;
    bool IsLayered() override;
    bool WheelToHovered() override;
    void GetHostClientRect(RECT *rect) override;
    bool ReleaseCapture() override;
    int SetCapture(int serial) override;
    bool CreateCaret(int serial, HBITMAP bitmap, int width, int height) override;
    bool ShowCaret(bool show) override;
    bool SetCaretPos(int x, int y) override;
    void AfterMouseRouting() override;
    Gdiplus::Font *GetFont(const std::wstring &key) override;
    LRESULT Notify(UIControl *sender, const char *name, int wparam, int lparam) override;
    void OnTimer(int number) override;
    void GetMinTrackSize(int *width, int *height) override;
    void GetMaxMargins(RECT *margins) override;
    void GetResizeBorders(RECT *borders) override;
    void PaintTree(Gdiplus::Graphics &graphics) override;
    void OnLayoutLoaded() override;

    // The root control.
    const char *GetClassName() override;
    void Invalidate(const RECT *rect) override;
    // The default notification handler: "btnclose" and "btncancel" end the modal loop with 0,
    // "btnok" with 1, whatever the event. Application windows call it after their own handling.
    LRESULT OnNotify(UINotify *notify) override;

    // The native window.
    bool WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result,
                    int reserved) override;
    // Lets go of the window's reference; a subclass that overrides it calls it last.
    void OnFinalMessage(HWND hwnd) override;

protected:
    // Handles one message; clears msg_handled_ to leave it to the default window procedure.
    virtual LRESULT HandleWindowMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    LRESULT OnWindowCreate();
    void OnWindowDestroy();
    void OnPaint();
    void ClearCanvas(const RECT &rect);
    void PaintControl(Gdiplus::Graphics &graphics, UIControl *control, const RECT &clip,
                      bool shaped);
    LRESULT OnMouseMessage(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT OnWheel(UINT message, WPARAM wparam, LPARAM lparam);
    void OnActivate(WPARAM wparam);
    LRESULT OnKeyboard(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT OnSetCursor(WPARAM wparam, LPARAM lparam);
    void OnGetMinMaxInfo(MINMAXINFO *info);
    LRESULT OnNcCalcSize(WPARAM wparam, LPARAM lparam);
    LRESULT OnNcHitTest(LPARAM lparam);
    void OnTimerMessage(WPARAM id);
    void OnCaptureChanged(HWND gaining);
    void OnSize(WPARAM wparam, LPARAM lparam);
    // Takes the window's drop target back from OLE, when one is registered.
    void RevokeOleDropTarget();

    // UICaretSite
    HWND CaretWindow() override;
    HDC CaretCanvasDC() override;
    int CaretRootSerial() override;
    void InvalidateCaretRect(const RECT &rect) override;
    void StartCaretTimer(UINT_PTR id, UINT milliseconds) override;
    void StopCaretTimer(UINT_PTR id) override;

    struct CachedFont {
        Gdiplus::Font *font;
        unsigned long long last_use;
    };
    void TrimFontCache();

    std::map<std::wstring, CachedFont> fonts_;
    unsigned long long font_uses_ = 0;
    std::wstring layout_name_;
    int alpha_ = 255;
    int mouse_tracking_ = 0;
    int in_size_ = 0;
    int flags_ = 0;
    int run_ = 0;
    UINT last_mouse_message_ = 0;
    WPARAM last_mouse_wparam_ = 0;
    LPARAM last_mouse_lparam_ = 0;
    UICaretController caret_{this};
    DibCanvas canvas_;
    int modal_result_ = 0;
    int painting_ = 0;
    UIDropTargetDispatcher drop_dispatcher_{this};
};
