// The host window on real layered windows: building and sizing from a layout, painting into the
// canvas, the modal loop and its endings, deactivation mid-click, wheel coordinates, hit
// testing for dragging and resizing, fonts, timers, the caret and the object's lifetime.
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/draw_font.h"
#include "ui/ui_button.h"
#include "ui/ui_registry.h"
#include "ui/ui_timer_id.h"

namespace {

TEST(HostWindow, TakesTheSizeOfItsLayoutsRootAndHostsTheTree) {
    TestWindow* window = OpenWindow(L"XML\\Basic.xml");
    HWND hwnd = window->GetHWND();
    ASSERT_NE(nullptr, hwnd);
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    EXPECT_EQ(320, rect.right - rect.left);
    EXPECT_EQ(200, rect.bottom - rect.top);
    ::GetClientRect(hwnd, &rect);
    EXPECT_EQ(320, rect.right) << "no frame: the client area is the whole window";
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_STREQ("UIHostWnd", window->GetClassName());
    EXPECT_EQ("0,0,320,200", RectText(window->Position()));
    UIControl* content = window->Content();
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(320, content->Width());
    auto* a = Find<ProbeControl>(window, L"a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<IUIContainer*>(window), a->Host());
    EXPECT_EQ(1, a->Count(WM_CREATE));
    EXPECT_EQ(10, a->Position().left);
    EXPECT_EQ(60, a->Position().bottom);
    CloseWindow(window);

    // A layout that cannot be built leaves the window at its creation size, root empty.
    TestWindow* empty = OpenWindow(L"xml\\missing.xml");
    ::GetWindowRect(empty->GetHWND(), &rect);
    EXPECT_EQ(100, rect.right - rect.left);
    EXPECT_EQ(nullptr, empty->Content());
    CloseWindow(empty);
}

TEST(HostWindow, PaintsEveryVisibleControlClippedToItsRectangleAndShape) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    struct Sample {
        int x, y;
        COLORREF colour;
        const char* what;
    } samples[] = {
        {5, 5, RGB(0x20, 0x20, 0x20), "the layout's background"},
        {20, 20, RGB(0xFF, 0, 0), "a"},
        {70, 40, RGB(0, 0xFF, 0), "b, later, paints over a"},
        {150, 70, RGB(0, 0xFF, 0), "b"},
        {230, 40, RGB(0xFF, 0xFF, 0), "round's child inside its shape"},
        {201, 11, RGB(0x20, 0x20, 0x20), "round's corner is clipped away"},
        {20, 110, RGB(0x20, 0x20, 0x20), "hidden is not painted"},
        {210, 110, RGB(0x80, 0x80, 0x80), "passthru"},
        {15, 175, kBlueFrames[0], "btnok's normal frame"},
    };
    for (const Sample& s : samples) {
        Pixel pixel = CanvasPixel(window, s.x, s.y);
        EXPECT_TRUE(Near(s.colour, pixel.Colour())) << s.what << ": " << PixelText(pixel);
        EXPECT_EQ(255, pixel.a) << s.what;
    }
    Find<UIControl>(window, L"b")->SendMessage(WM_SHOWWINDOW, 0, 0);
    PaintNow(window);
    EXPECT_TRUE(Near(RGB(0xFF, 0, 0), CanvasPixel(window, 70, 40).Colour()));
    EXPECT_TRUE(Near(RGB(0x20, 0x20, 0x20), CanvasPixel(window, 150, 70).Colour()));
    CloseWindow(window);
}

// The modal loop ends with the result of "btnok", of "btnclose" and "btncancel", of an explicit
// end, of a plain WM_CLOSE and of WM_QUIT; each time the owner is enabled again and the window
// is gone.
TestWindow* g_modal_window = nullptr;
bool g_safety_fired = false;

void CALLBACK EndExplicitly(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_modal_window->EndModalLoop(7);
}

void CALLBACK SafetyQuit(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_safety_fired = true;
    ::PostQuitMessage(0);
}

TEST(HostWindow, ModalLoopEndsWithItsResultAndEnablesTheOwnerAgain) {
    auto post_click = [](TestWindow* window, const wchar_t* id) {
        POINT centre = Centre(window->FindById(id));
        LPARAM at = MAKELPARAM(centre.x, centre.y);
        ::PostMessageW(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageW(window->GetHWND(), WM_LBUTTONUP, 0, at);
    };
    struct Case {
        const char* what;
        std::function<void(TestWindow*)> act;
        int result;
        bool quit;
    } cases[] = {
        {"btnok", [&](TestWindow* w) { post_click(w, L"btnok"); }, 1, false},
        {"btnclose", [&](TestWindow* w) { post_click(w, L"btnclose"); }, 0, false},
        {"btncancel", [&](TestWindow* w) { post_click(w, L"btncancel"); }, 0, false},
        {"explicit end", [](TestWindow*) { ::SetTimer(nullptr, 0, 20, EndExplicitly); }, 7, false},
        {"plain WM_CLOSE", [](TestWindow* w) { ::PostMessageW(w->GetHWND(), WM_CLOSE, 0, 0); }, 0,
         false},
        {"WM_QUIT", [](TestWindow*) { ::PostQuitMessage(0); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = MakeOwnerWindow();
        ASSERT_NE(nullptr, owner);
        TestWindow* window = OpenWindow(L"xml\\basic.xml", owner);
        HWND hwnd = window->GetHWND();
        g_modal_window = window;
        bool owner_disabled_inside = false;
        window->on_notify = [&](UINotify*) { owner_disabled_inside = !::IsWindowEnabled(owner); };
        g_safety_fired = false;
        UINT_PTR safety = ::SetTimer(nullptr, 0, 10000, SafetyQuit);
        c.act(window);
        int result = window->RunModalLoop(owner);
        ::KillTimer(nullptr, safety);
        EXPECT_FALSE(g_safety_fired) << "the loop did not end by itself";
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(::IsWindowEnabled(owner));
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(nullptr, window->GetHWND());
        EXPECT_FALSE(window->IsRunning());
        if (!window->notes.empty()) {
            EXPECT_TRUE(owner_disabled_inside) << "the owner is disabled while the loop runs";
        }
        MSG quit;
        EXPECT_FALSE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "the WM_QUIT that ended the loop is consumed";
        window->on_notify = nullptr;
        CloseWindow(window);
        ::DestroyWindow(owner);
    }
    // A window that does not exist runs no loop.
    auto* never = new TestWindow(L"xml\\basic.xml");
    EXPECT_EQ(0, never->RunModalLoop(nullptr));
    never->Release();
}

// Deactivation while "btnok" is held inside its modal loop: the button-up it sends clears the
// pressed state, but no click reaches the application (the press never got its release), so
// the loop goes on until it is ended otherwise.
struct MidClick {
    TestWindow* window = nullptr;
    bool pressed_and_captured = false;
    bool pressed_after = true;
    int capture_after = -1;
    bool window_has_native_capture = true;
    int clicks = -1;
    bool running_after = false;
};
MidClick* g_mid_click = nullptr;

void CALLBACK DeactivateMidClick(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    MidClick& m = *g_mid_click;
    TestWindow* window = m.window;
    auto* button = Find<UIButton>(window, L"btnok");
    POINT centre = Centre(button);
    MoveTo(window, centre);
    Press(window, centre);
    m.pressed_and_captured = button->HasState(kUIStatePressed) &&
                             window->GetCapture() == button->Serial();
    ::SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
    m.pressed_after = button->HasState(kUIStatePressed);
    m.capture_after = window->GetCapture();
    m.window_has_native_capture = ::GetCapture() == window->GetHWND();
    Release(window, centre);  // the real release, after the window came back
    m.clicks = window->Count("click");
    m.running_after = window->IsRunning();
    if (m.running_after)
        window->EndModalLoop(7);
}

TEST(HostWindow, DeactivationInTheMiddleOfAClickClicksNothing) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    MidClick mid_click;
    mid_click.window = window;
    g_mid_click = &mid_click;
    g_safety_fired = false;
    UINT_PTR safety = ::SetTimer(nullptr, 0, 10000, SafetyQuit);
    ::SetTimer(nullptr, 0, 20, DeactivateMidClick);
    int result = window->RunModalLoop(nullptr);
    ::KillTimer(nullptr, safety);
    g_mid_click = nullptr;
    EXPECT_FALSE(g_safety_fired) << "the loop did not end by itself";
    EXPECT_TRUE(mid_click.pressed_and_captured);
    EXPECT_FALSE(mid_click.pressed_after);
    EXPECT_EQ(0, mid_click.capture_after);
    EXPECT_FALSE(mid_click.window_has_native_capture);
    EXPECT_EQ(0, mid_click.clicks);
    EXPECT_TRUE(mid_click.running_after) << "a click on btnok would have ended the loop";
    EXPECT_EQ(7, result) << "ended by the program, not by btnok (1)";
    CloseWindow(window);
}

// Both wheels carry screen coordinates; the controls get client ones. The window is placed so
// that the screen point of one control is, read as a client point, over another.
TEST(HostWindow, BothWheelsReachTheControlUnderTheMouseInClientCoordinates) {
    TestWindow* window = OpenWindow(L"xml\\probes.xml", nullptr, 150, 40);
    auto* left = Find<ProbeControl>(window, L"left");
    auto* right = Find<ProbeControl>(window, L"right");
    for (UINT wheel : {WM_MOUSEWHEEL, WM_MOUSEHWHEEL}) {
        SCOPED_TRACE(wheel == WM_MOUSEWHEEL ? "vertical" : "horizontal");
        POINT centre = Centre(left);
        Wheel(window, wheel, centre, 120);
        ASSERT_EQ(1, left->Count(wheel));
        EXPECT_EQ(MAKELPARAM(centre.x, centre.y), left->Last(wheel)->lParam);
        EXPECT_EQ(left->Serial(), window->GetHover());
        EXPECT_EQ(0, right->Count(wheel));
    }
    CloseWindow(window);
}

TEST(HostWindow, TheBackgroundDragsTheWindowAndResizableBordersResize) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    HWND hwnd = window->GetHWND();
    auto hit = [&](int x, int y) {
        POINT screen = {x, y};
        ::ClientToScreen(hwnd, &screen);
        return ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    };
    EXPECT_EQ(HTCAPTION, hit(5, 5)) << "only the root control (the layout takes no hits)";
    EXPECT_EQ(HTCLIENT, hit(20, 20)) << "a control";
    EXPECT_EQ(HTCAPTION, hit(210, 110)) << "a control with hit false";
    EXPECT_EQ(HTCAPTION, hit(1, 100)) << "not resizable";
    window->SetFlags(UIHostWnd::kFlagLayered | UIHostWnd::kFlagResizable);
    struct Border {
        int x, y;
        LRESULT code;
    } borders[] = {{1, 100, HTLEFT},         {318, 100, HTRIGHT},      {100, 1, HTTOP},
                   {100, 198, HTBOTTOM},     {1, 1, HTTOPLEFT},        {318, 198, HTBOTTOMRIGHT},
                   {318, 1, HTTOPRIGHT},     {1, 198, HTBOTTOMLEFT},   {20, 20, HTCLIENT}};
    for (const Border& b : borders)
        EXPECT_EQ(b.code, hit(b.x, b.y)) << b.x << "," << b.y;
    CloseWindow(window);
}

TEST(HostWindow, FontsComeFromTheirKeyAndAreCached) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    Gdiplus::Font* plain = window->GetFont(L"14");
    Gdiplus::Font* bold = window->GetFont(L"14b");
    Gdiplus::Font* styled = window->GetFont(L"Arial_12iU");
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, bold);
    ASSERT_NE(nullptr, styled);
    EXPECT_FLOAT_EQ(14.0f, plain->GetSize());
    EXPECT_EQ(Gdiplus::UnitPixel, plain->GetUnit());
    EXPECT_EQ(Gdiplus::FontStyleRegular, plain->GetStyle());
    EXPECT_EQ(Gdiplus::FontStyleBold, bold->GetStyle());
    EXPECT_FLOAT_EQ(12.0f, styled->GetSize());
    EXPECT_EQ(Gdiplus::FontStyleItalic | Gdiplus::FontStyleUnderline, styled->GetStyle());
    EXPECT_EQ(bold, window->GetFont(L"14b")) << "the same key gives the same font object";
    EXPECT_NE(plain, bold);
    EXPECT_EQ(GetDefaultFont(), window->GetFont(L"")) << "no key: the default font";
    EXPECT_EQ(GetDefaultFont(), window->GetFont(L"bold")) << "no size: the default font";
    CloseWindow(window);
}

TEST(HostWindow, ControlTimersReachTheirControlAndTimersOfGoneControlsAreKilled) {
    TestWindow* window = OpenWindow(L"xml\\probes.xml");
    HWND hwnd = window->GetHWND();
    auto* left = Find<ProbeControl>(window, L"left");
    UINT_PTR id = MakeControlTimerId(left->Serial(), 5);
    ASSERT_NE(0u, ::SetTimer(hwnd, id, 10, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return left->Count(WM_TIMER) >= 2; }));
    EXPECT_EQ(5u, left->Last(WM_TIMER)->wParam);
    ::KillTimer(hwnd, id);

    auto* nested = Find<ProbeControl>(window, L"nested");
    bool gone = false;
    nested->on_destroyed = [&] { gone = true; };
    UINT_PTR orphan = MakeControlTimerId(nested->Serial(), 3);
    ::SetTimer(hwnd, orphan, 10, nullptr);
    Find<UIControl>(window, L"right")->DestroyChildren();
    ASSERT_TRUE(gone);
    PumpFor(100);
    EXPECT_FALSE(::KillTimer(hwnd, orphan)) << "the host killed it when it fired";
    CloseWindow(window);
}

TEST(HostWindow, TheCaretBlinksInTheCanvasInsideItsOwner) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    auto* a = Find<ProbeControl>(window, L"a");  // red, at (10, 10)
    ASSERT_TRUE(window->CreateCaret(a->Serial(), nullptr, 2, 12));
    ASSERT_TRUE(window->SetCaretPos(20, 20));
    ASSERT_TRUE(window->ShowCaret(true));
    PaintNow(window);
    EXPECT_TRUE(Near(RGB(0, 0xFF, 0xFF), CanvasPixel(window, 20, 20).Colour()))
        << "red inverted: " << PixelText(CanvasPixel(window, 20, 20));
    EXPECT_EQ(255, CanvasPixel(window, 20, 20).a);
    EXPECT_TRUE(Near(RGB(0xFF, 0, 0), CanvasPixel(window, 22, 20).Colour()));
    // The blink timer takes it off and puts it on again.
    EXPECT_TRUE(PumpUntil([&] { return Near(RGB(0xFF, 0, 0), CanvasPixel(window, 20, 20).Colour()); },
                          ::GetCaretBlinkTime() * 4 + 2000));
    EXPECT_TRUE(PumpUntil([&] { return Near(RGB(0, 0xFF, 0xFF), CanvasPixel(window, 20, 20).Colour()); },
                          ::GetCaretBlinkTime() * 4 + 2000));
    window->ShowCaret(false);
    PaintNow(window);
    EXPECT_TRUE(Near(RGB(0xFF, 0, 0), CanvasPixel(window, 20, 20).Colour()));
    CloseWindow(window);
}

// The window holds the object until its final message: released first, the object lives on
// until the window is destroyed; then the window's reference is the last.
TEST(HostWindow, TheWindowHoldsItsObjectUntilItsFinalMessage) {
    TestWindow* window = OpenWindow(L"xml\\probes.xml");
    HWND hwnd = window->GetHWND();
    const int serial = window->Serial();
    auto* left = Find<ProbeControl>(window, L"left");
    bool left_destroyed = false;
    left->on_destroyed = [&] { left_destroyed = true; };
    window->Release();
    ASSERT_EQ(window, ResolveControl(serial)) << "the window's reference keeps it";
    EXPECT_FALSE(left_destroyed);
    ::DestroyWindow(hwnd);
    EXPECT_EQ(nullptr, ResolveControl(serial));
    EXPECT_TRUE(left_destroyed);
}

// An object destroyed before its window (deleted directly) still sends WM_DESTROY through its
// tree, so that controls give back what they hold; its window goes without reaching it.
TEST(HostWindow, AnObjectDestroyedBeforeItsWindowStillTearsDownItsTree) {
    TestWindow* window = OpenWindow(L"xml\\probes.xml");
    HWND hwnd = window->GetHWND();
    auto* nested = Find<ProbeControl>(window, L"nested");
    int destroys_heard = 0;
    bool nested_gone = false;
    nested->on_message = [&](ProbeControl*, UINT message, WPARAM, LPARAM) {
        destroys_heard += message == WM_DESTROY;
        return false;
    };
    nested->on_destroyed = [&] { nested_gone = true; };
    delete window;
    EXPECT_EQ(1, destroys_heard);
    EXPECT_TRUE(nested_gone);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(HostWindow, CaptureTakenByAnotherWindowEndsTheControlsCapture) {
    TestWindow* window = OpenWindow(L"xml\\probes.xml");
    auto* left = Find<ProbeControl>(window, L"left");
    ASSERT_EQ(0, window->SetCapture(left->Serial()));
    ASSERT_EQ(window->GetHWND(), ::GetCapture());
    HWND other = MakeOwnerWindow();
    ::SetCapture(other);
    EXPECT_EQ(0, window->GetCapture());
    EXPECT_EQ(1, left->Count(WM_CAPTURECHANGED));
    ::ReleaseCapture();
    ::DestroyWindow(other);
    auto* off = Find<ProbeControl>(window, L"off");
    off->SendMessage(WM_ENABLE, 0, 0);
    EXPECT_EQ(0, window->SetCapture(off->Serial())) << "a disabled control cannot capture";
    EXPECT_EQ(0, window->GetCapture());
    CloseWindow(window);
}

TEST(HostWindow, ButtonsShowTheHandCursorAndTheRestTheArrow) {
    TestWindow* window = OpenWindow(L"xml\\basic.xml");
    HWND hwnd = window->GetHWND();
    MoveTo(window, Centre(window->FindById(L"btnok")));
    ::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::LoadCursorW(nullptr, IDC_HAND), ::GetCursor());
    MoveTo(window, Centre(window->FindById(L"a")));
    ::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::LoadCursorW(nullptr, IDC_ARROW), ::GetCursor());
    CloseWindow(window);
}

}  // namespace
