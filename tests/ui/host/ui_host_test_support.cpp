/*
 * Shared support code for the host UI tests. A global gtest environment starts GDI+, loads the
 * test pack and installs it as the resource loader before any test runs, then undoes this
 * afterwards. Tests open TestWindow instances from layouts, drive them with synthetic mouse and
 * key messages in host client coordinates, and read pixels back from the window's canvas.
 * ProbeControl and TestWindow record the messages, attributes and notifications they see, so tests
 * can count them later. HeldKeys and LayoutFiles are scoped helpers that restore what they change.
 */
#include "tests/ui/host/ui_host_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/test_process.h"
#include "tests/ui/host/canvas_png.h"
#include "tests/support/ui_thread.h"
#include "ui/ui_builder.h"
#include "ui/ui_gdiplus.h"

namespace {

class PackEnvironment : public ::testing::Environment {
public:
    // GDI+ is started before the pack loads. TearDown clears the loader before deleting the
    // session, the reverse of SetUp's order.
    void SetUp() override {
        session_ = new UIGdiplusSession(&TestPack());
        ASSERT_TRUE(session_->Started());
        ASSERT_TRUE(TestPack().LoadPackResource(nullptr, 129));
        SetUIResLoader(&TestPack());
        RegisterProbeClass();
    }
    void TearDown() override {
        SetUIResLoader(nullptr);
        delete session_;
    }

private:
    UIGdiplusSession* session_ = nullptr;
};

::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new PackEnvironment);

// Factory for the "UIProbe" class name, registered by RegisterProbeClass.
UIControl* CreateProbe() {
    return new ProbeControl;
}

POINT ToScreen(TestWindow* window, POINT client) {
    POINT screen = client;
    ::ClientToScreen(window->GetHWND(), &screen);
    return screen;
}

}  // namespace

UIResoureMgr& TestPack() {
    // The pack is allocated on first use and not deleted here, so it stays valid after the
    // environment's TearDown.
    static UIResoureMgr* pack = new UIResoureMgr;
    return *pack;
}

std::string PixelText(const Pixel& pixel) {
    char text[48];
    // Prints each channel as two-digit hex: opaque red gives rgba(FF 00 00 FF).
    std::snprintf(text, sizeof(text), "rgba(%02X %02X %02X %02X)", pixel.r, pixel.g, pixel.b,
                  pixel.a);
    return text;
}

std::string RectText(const RECT& rect) {
    // The result is left,top,right,bottom with no spaces, such as "20,20,320,80", the form that
    // tests compare against.
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

bool Near(COLORREF a, COLORREF b, int slack) {
    // Each of R, G and B must lie within slack. A COLORREF carries no alpha, so alpha plays no
    // part.
    return std::abs(GetRValue(a) - GetRValue(b)) <= slack &&
           std::abs(GetGValue(a) - GetGValue(b)) <= slack &&
           std::abs(GetBValue(a) - GetBValue(b)) <= slack;
}

bool ProbeControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Every message is recorded before the hook runs. A hook that returns true marks the message
    // handled and skips the base class.
    received.push_back({message, wParam, lParam});
    if (on_message && on_message(this, message, wParam, lParam)) {
        SetHandled(true);
        return true;
    }
    return UIControl::HandleMessage(message, wParam, lParam, result);
}

bool ProbeControl::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // The child count is taken only at the first attribute, so tests can see whether children
    // existed before attributes were applied.
    if (attributes.empty())
        children_at_first_attribute = Children().size();
    attributes.push_back(name);
    return UIControl::SetAttribute(name, value);
}

LRESULT ProbeControl::OnCreate(LPARAM) {
    children_at_create = Children().size();
    CreationLog().push_back(Id());
    return 0;
}

std::vector<std::wstring>& ProbeControl::CreationLog() {
    // This function-local static is shared by every probe and not cleared here, so it carries over
    // between tests.
    static std::vector<std::wstring> log;
    return log;
}

int ProbeControl::Count(UINT message) const {
    int count = 0;
    for (const Received& r : received)
        count += r.message == message;
    return count;
}

const ProbeControl::Received* ProbeControl::Last(UINT message) const {
    // Searches from the newest record and gives null when the message never arrived.
    for (auto r = received.rbegin(); r != received.rend(); ++r) {
        if (r->message == message)
            return &*r;
    }
    return nullptr;
}

void RegisterProbeClass() {
    RegisterControlClass(L"UIProbe", &CreateProbe);
}

LRESULT TestWindow::OnNotify(UINotify* notify) {
    notes.push_back({notify->sender_id, notify->name, notify->lParam});
    if (on_notify)
        on_notify(notify);
    return UIHostWnd::OnNotify(notify);
}

bool TestWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result, int reserved) {
    bool was_handled = UIHostWnd::WindowProc(hwnd, message, wParam, lParam, result, reserved);
    // Only the latest result per message is kept; earlier results are overwritten.
    handled[message] = was_handled;
    return was_handled;
}

int TestWindow::Count(const std::string& name, const std::wstring& id) const {
    int count = 0;
    for (const Note& note : notes)
        count += note.name == name && (id.empty() || note.id == id);
    return count;
}

std::vector<std::string> TestWindow::Names() const {
    std::vector<std::string> names;
    for (const Note& note : notes)
        names.push_back(note.name);
    return names;
}

TestWindow* OpenWindow(const std::wstring& layout, HWND owner, int x, int y) {
    auto* window = new TestWindow(layout);
    window->SetFlags(UIHostWnd::kFlagLayered);
    // The window is created at 100x100 and shown without activation. On failure it is still
    // returned, so callers can test GetHWND and pass it to CloseWindow.
    HWND hwnd = window->Create(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, 100, 100, owner);
    if (!hwnd)
        return window;
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    PaintNow(window);
    return window;
}

HWND MakeOwnerWindow() {
    return ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
}

void CloseWindow(TestWindow* window) {
    if (!window)
        return;
    if (HWND hwnd = window->GetHWND())
        ::DestroyWindow(hwnd);
    // Drops the reference taken by new. Windows that are null or have no HWND are accepted above.
    window->Release();
}

void PaintNow(TestWindow* window) {
    if (HWND hwnd = window->GetHWND())
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
}

Pixel CanvasPixel(TestWindow* window, int x, int y) {
    const DibCanvas& canvas = window->Canvas();
    // Coordinates out of range, or a canvas without bits, give a transparent black pixel instead
    // of a read past the buffer.
    if (!canvas.bits() || x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height())
        return Pixel{0, 0, 0, 0};
    ::GdiFlush();
    // Each pixel is 4 bytes in B,G,R,A order, row by row with no padding, so pixel (x,y) starts at
    // (y*width+x)*4.
    const BYTE* p = canvas.bits() + (static_cast<size_t>(y) * canvas.width() + x) * 4;
    return Pixel{p[2], p[1], p[0], p[3]};
}

bool SaveCanvas(UIHostWnd* window, const std::wstring& name) {
    // The folder lies one level above the test binaries. A CreateDirectoryW failure, such as when
    // the folder already exists, is ignored.
    std::wstring folder = testing_support::TestBinDir() + L"..\\canvas";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return SaveCanvasPng(window->Canvas(), folder + L"\\" + name + L".png", 8);
}

POINT ClientPoint(UIControl* control, int x, int y) {
    POINT point = {x, y};
    // Each Position is relative to the parent, so summing up to the root gives host client
    // coordinates: (5,5) in a control at (20,20) under a root at (0,0) gives (25,25).
    for (UIControl* c = control; c; c = c->Parent()) {
        point.x += c->Position().left;
        point.y += c->Position().top;
    }
    return point;
}

POINT Centre(UIControl* control) {
    return ClientPoint(control, control->Width() / 2, control->Height() / 2);
}

Pixel ControlPixel(TestWindow* window, UIControl* control, int x, int y) {
    POINT point = ClientPoint(control, x, y);
    return CanvasPixel(window, point.x, point.y);
}

void MouseMessage(TestWindow* window, UINT message, POINT client, WPARAM wParam) {
    // The real cursor is moved too, so code that asks the system for the cursor position agrees
    // with the message.
    POINT screen = ToScreen(window, client);
    ::SetCursorPos(screen.x, screen.y);
    ::SendMessageW(window->GetHWND(), message, wParam, MAKELPARAM(client.x, client.y));
}

void MoveTo(TestWindow* window, POINT client) {
    MouseMessage(window, WM_MOUSEMOVE, client);
}

void Press(TestWindow* window, POINT client) {
    MouseMessage(window, WM_LBUTTONDOWN, client, MK_LBUTTON);
}

void Release(TestWindow* window, POINT client) {
    MouseMessage(window, WM_LBUTTONUP, client);
}

void Click(TestWindow* window, POINT client) {
    MoveTo(window, client);
    Press(window, client);
    Release(window, client);
}

// lParam 1 is a repeat count of 1. On key-up, 0xC0000001 sets the previous-state and transition
// bits that a real release carries.
void KeyDown(TestWindow* window, WPARAM key) {
    ::SendMessageW(window->GetHWND(), WM_KEYDOWN, key, 1);
    ::SendMessageW(window->GetHWND(), WM_KEYUP, key, 0xC0000001);
}

LRESULT Wheel(TestWindow* window, UINT message, POINT client, short delta) {
    POINT screen = ToScreen(window, client);
    // Wheel messages carry the delta in the high word of wParam and screen coordinates in lParam.
    return ::SendMessageW(window->GetHWND(), message, MAKEWPARAM(0, delta),
                          MAKELPARAM(screen.x, screen.y));
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
    return testing_support::PumpMessagesUntil(done, timeout_ms);
}

void PumpFor(DWORD ms) {
    testing_support::PumpMessagesFor(ms);
}

HeldKeys::HeldKeys(std::initializer_list<int> keys) {
    ::GetKeyboardState(saved_);
    BYTE state[256];
    std::memcpy(state, saved_, sizeof(state));
    // The high bit 0x80 marks a key as down in the thread's keyboard state. The physical keys are
    // untouched.
    for (int key : keys)
        state[key] = 0x80;
    ::SetKeyboardState(state);
}

HeldKeys::~HeldKeys() {
    ::SetKeyboardState(saved_);
}

// Installs itself as the resource loader for its lifetime and puts the previous loader back on
// destruction. Nested instances must therefore end in reverse order.
LayoutFiles::LayoutFiles() : previous_(GetUIResLoader()) {
    SetUIResLoader(this);
}

LayoutFiles::~LayoutFiles() {
    SetUIResLoader(previous_);
}

std::string LayoutFiles::GetData(const std::wstring& name) {
    auto found = files_.find(name);
    // Unknown names give an empty string.
    return found == files_.end() ? std::string() : found->second;
}

SkinBitmap* LayoutFiles::GetImage(const std::wstring& name) {
    // Images still come from the test pack; only layout data is replaced.
    return TestPack().GetImage(name);
}

PaintSurface::PaintSurface(int width, int height) {
    canvas_.Resize(nullptr, width, height);
    graphics_ = new Gdiplus::Graphics(canvas_.dc());
    Clear();
}

PaintSurface::~PaintSurface() {
    // Deleted in the destructor body, so it is gone before the canvas member it draws on.
    delete graphics_;
}

void PaintSurface::Clear() {
    std::memset(canvas_.bits(), 0, static_cast<size_t>(canvas_.width()) * canvas_.height() * 4);
}

Pixel PaintSurface::At(int x, int y) {
    // GDI+ is flushed synchronously, then GDI, so the read sees everything drawn so far.
    graphics_->Flush(Gdiplus::FlushIntentionSync);
    ::GdiFlush();
    if (x < 0 || y < 0 || x >= canvas_.width() || y >= canvas_.height())
        return Pixel{0, 0, 0, 0};
    const BYTE* p = canvas_.bits() + (static_cast<size_t>(y) * canvas_.width() + x) * 4;
    return Pixel{p[2], p[1], p[0], p[3]};
}

RECT PaintSurface::InkBox(int threshold) {
    graphics_->Flush(Gdiplus::FlushIntentionSync);
    ::GdiFlush();
    // The box starts inverted so the first pixel with alpha above threshold sets all four edges.
    // Right and bottom are exclusive, so a single pixel at (3,5) gives 3,5,4,6.
    RECT box = {canvas_.width(), canvas_.height(), 0, 0};
    for (int y = 0; y < canvas_.height(); ++y) {
        const BYTE* row = canvas_.bits() + static_cast<size_t>(y) * canvas_.width() * 4;
        for (int x = 0; x < canvas_.width(); ++x) {
            if (row[x * 4 + 3] <= threshold)
                continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    // When no pixel qualifies, right stays at or below left, and an all-zero rect is returned.
    if (box.right <= box.left)
        box = RECT{};
    return box;
}
