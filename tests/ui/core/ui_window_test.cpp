// The native window wrapper on a real (layered) window: binding, nested messages, the final
// message and centring.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/ui_window_imp.h"

namespace {

// Numbers from WM_APP up are free for private use and cannot clash with system messages.
constexpr UINT kOuter = WM_APP + 1;
constexpr UINT kInner = WM_APP + 2;
constexpr UINT kDestroyInside = WM_APP + 3;

// Records its messages and lets a test act inside the window procedure.
class RecordingWindow : public UIWindowImp {
public:
    // kOuter nests kInner inside its own handling to test the frame stack; kDestroyInside destroys
    // the window while a frame is open, to test when the final message arrives.
    bool WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                    int) override {
        // A non-null handle here shows the object was bound before WM_CREATE reached it.
        if (message == WM_CREATE)
            handle_at_create = Handle();
        if (message == kOuter) {
            outer_seen_as = CurrentFrame()->message;
            // Sending to a window of the same thread calls the window procedure directly, so
            // kInner runs nested inside this frame; it returns 7 * 10 = 70 and this handler
            // returns 71.
            LRESULT inner = ::SendMessageW(hwnd, kInner, 7, 0);
            // Reads the current frame again once the nested message returns; 0 would mean no
            // frame.
            frame_after_inner = CurrentFrame() ? CurrentFrame()->message : 0;
            *result = inner + 1;
            return true;
        }
        if (message == kInner) {
            inner_seen_as = CurrentFrame()->message;
            // previous links a nested frame to the one it interrupted; 0 if there is none.
            enclosing = CurrentFrame()->previous ? CurrentFrame()->previous->message : 0;
            *result = static_cast<LRESULT>(wParam) * 10;
            return true;
        }
        if (message == kDestroyInside) {
            ::DestroyWindow(hwnd);
            log.push_back("handler returns");
            *result = 5;
            return true;
        }
        if (message == WM_NCDESTROY) {
            log.push_back("ncdestroy");
            // Claiming WM_NCDESTROY as handled must not stop the wrapper from unbinding and
            // sending the final message.
            if (handle_ncdestroy) {
                *result = 0;
                return true;
            }
        }
        return false;
    }
    void OnFinalMessage(HWND hwnd) override {
        log.push_back("final");
        final_hwnd = hwnd;
        ++final_calls;
        // After delete this, no member may be touched, so this is the last statement.
        if (delete_on_final)
            delete this;
    }

    HWND handle_at_create = nullptr;
    UINT outer_seen_as = 0, inner_seen_as = 0, enclosing = 0, frame_after_inner = 0;
    std::vector<std::string> log;
    HWND final_hwnd = nullptr;
    int final_calls = 0;
    bool delete_on_final = false;
    bool handle_ncdestroy = false;
};

TEST(WindowImp, CreatesALayeredWindowBoundToItsObject) {
    RecordingWindow window;
    HWND hwnd = window.Create(WS_POPUP, 10, 20, 120, 80, nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(hwnd, window.Handle());
    EXPECT_EQ(hwnd, window.handle_at_create) << "bound from WM_NCCREATE on";
    // The window property "skinobj" holds the object pointer.
    EXPECT_EQ(&window, ::GetPropW(hwnd, L"skinobj"));
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    wchar_t class_name[64] = {};
    ::GetClassNameW(hwnd, class_name, 64);
    EXPECT_STREQ(L"UIWidget", class_name);
    // Outside any message there is no frame.
    EXPECT_EQ(nullptr, window.CurrentFrame());

    // A second window of the same class: the registration that fails is ignored.
    RecordingWindow second;
    ASSERT_NE(nullptr, second.Create(WS_POPUP, 0, 0, 10, 10, nullptr));
    ::DestroyWindow(second.Handle());

    ::DestroyWindow(hwnd);
    EXPECT_EQ(1, window.final_calls);
    EXPECT_EQ(hwnd, window.final_hwnd);
    EXPECT_EQ(nullptr, window.Handle());
    // Destruction removes the property as well as clearing Handle().
    EXPECT_EQ(nullptr, ::GetPropW(hwnd, L"skinobj"));
}

TEST(WindowImp, NestedMessagesGetTheirOwnFrames) {
    RecordingWindow window;
    HWND hwnd = window.Create(WS_POPUP, 0, 0, 50, 50, nullptr);
    ASSERT_NE(nullptr, hwnd);
    // 7 * 10 from kInner plus 1 from kOuter.
    EXPECT_EQ(71, ::SendMessageW(hwnd, kOuter, 0, 0));
    EXPECT_EQ(kOuter, window.outer_seen_as);
    EXPECT_EQ(kInner, window.inner_seen_as);
    EXPECT_EQ(kOuter, window.enclosing);
    EXPECT_EQ(kOuter, window.frame_after_inner) << "the outer frame is current again";
    EXPECT_EQ(nullptr, window.CurrentFrame());
    ::DestroyWindow(hwnd);
}

TEST(WindowImp, FinalMessageComesOnceAfterTheOuterHandlerThatDestroyedTheWindow) {
    RecordingWindow window;
    HWND hwnd = window.Create(WS_POPUP, 0, 0, 50, 50, nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(5, ::SendMessageW(hwnd, kDestroyInside, 0, 0));
    // "ncdestroy" comes from inside DestroyWindow, "final" only after the handler that called it
    // returns.
    EXPECT_EQ((std::vector<std::string>{"ncdestroy", "handler returns", "final"}), window.log);
    EXPECT_EQ(1, window.final_calls);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(nullptr, window.Handle());
}

// WM_NCDESTROY is the window's last message whoever handles it.
TEST(WindowImp, AnObjectThatHandlesWmNcDestroyIsStillUnboundOnce) {
    RecordingWindow window;
    window.handle_ncdestroy = true;
    HWND hwnd = window.Create(WS_POPUP, 0, 0, 50, 50, nullptr);
    ASSERT_NE(nullptr, hwnd);
    ::DestroyWindow(hwnd);
    EXPECT_EQ(1, window.final_calls);
    EXPECT_EQ(nullptr, window.Handle());
    EXPECT_EQ((std::vector<std::string>{"ncdestroy", "final"}), window.log);
}

TEST(WindowImp, ObjectMayDeleteItselfInItsFinalMessage) {
    auto* window = new RecordingWindow;
    window->delete_on_final = true;
    HWND hwnd = window->Create(WS_POPUP, 0, 0, 50, 50, nullptr);
    ASSERT_NE(nullptr, hwnd);
    ::DestroyWindow(hwnd);  // window is gone now; nothing may touch it afterwards
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(WindowImp, DeletingTheObjectFirstUnbindsAndDestroysItsWindow) {
    auto* window = new RecordingWindow;
    HWND hwnd = window->Create(WS_POPUP, 0, 0, 50, 50, nullptr);
    ASSERT_NE(nullptr, hwnd);
    // Deleted while its window is still alive: the destructor must destroy the window itself.
    delete window;
    EXPECT_FALSE(::IsWindow(hwnd));
}

// The work area of the monitor nearest the window, which is where centring must stay.
RECT WorkAreaOf(HWND hwnd) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

TEST(WindowImp, CentresInTheWorkAreaWithoutAReferenceWindow) {
    RecordingWindow window;
    HWND hwnd = window.Create(WS_POPUP, 0, 0, 200, 100, nullptr);
    ASSERT_NE(nullptr, hwnd);
    ASSERT_EQ(nullptr, ::GetActiveWindow()) << "this thread has no active window";
    RECT work = WorkAreaOf(hwnd);
    window.CenterWindow();
    RECT placed;
    ::GetWindowRect(hwnd, &placed);
    // Centre of the work area minus half the 200 by 100 window, so -100 and -50.
    EXPECT_EQ((work.left + work.right) / 2 - 100, placed.left);
    EXPECT_EQ((work.top + work.bottom) / 2 - 50, placed.top);
    EXPECT_EQ(200, placed.right - placed.left) << "not resized";
    ::DestroyWindow(hwnd);

    RecordingWindow huge;
    // Larger than the work area by 300 and 200 pixels.
    int width = work.right - work.left + 300, height = work.bottom - work.top + 200;
    hwnd = huge.Create(WS_POPUP, 50, 50, width, height, nullptr);
    ASSERT_NE(nullptr, hwnd);
    huge.CenterWindow();
    ::GetWindowRect(hwnd, &placed);
    EXPECT_EQ(work.left, placed.left) << "a window larger than the work area goes to its left";
    EXPECT_EQ(work.top, placed.top);
    ::DestroyWindow(hwnd);
}

TEST(WindowImp, CentresOnAVisibleOwnerWithinTheWorkArea) {
    RecordingWindow owner;
    HWND owner_hwnd = owner.Create(WS_POPUP, 100, 100, 400, 300, nullptr);
    ASSERT_NE(nullptr, owner_hwnd);
    ::ShowWindow(owner_hwnd, SW_SHOWNOACTIVATE);
    RecordingWindow dialog;
    HWND hwnd = dialog.Create(WS_POPUP, 0, 0, 100, 50, owner_hwnd);
    ASSERT_NE(nullptr, hwnd);
    dialog.CenterWindow();
    RECT placed;
    ::GetWindowRect(hwnd, &placed);
    // Owner rect 100,100 to 500,400 has centre 300,250; minus half the 100 by 50 dialog gives
    // 250,225.
    EXPECT_EQ(300 - 50, placed.left);
    EXPECT_EQ(250 - 25, placed.top);

    // An owner near the edge: the window is pushed back inside the work area.
    RECT work = WorkAreaOf(owner_hwnd);
    ::SetWindowPos(owner_hwnd, nullptr, work.left - 350, work.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dialog.CenterWindow();
    ::GetWindowRect(hwnd, &placed);
    EXPECT_EQ(work.left, placed.left);

    // A hidden owner does not count: the window centres in its own work area.
    ::ShowWindow(owner_hwnd, SW_HIDE);
    dialog.CenterWindow();
    ::GetWindowRect(hwnd, &placed);
    // Hidden owner ignored: the dialog centres in the work area, 50 being half its width.
    EXPECT_EQ((work.left + work.right) / 2 - 50, placed.left);
    ::DestroyWindow(hwnd);
    ::DestroyWindow(owner_hwnd);
}

TEST(WindowImp, ChildWindowCentresInItsParentsClientArea) {
    RecordingWindow parent;
    HWND parent_hwnd = parent.Create(WS_POPUP, 0, 0, 300, 200, nullptr);
    ASSERT_NE(nullptr, parent_hwnd);
    RecordingWindow child;
    HWND hwnd = child.Create(WS_CHILD, 0, 0, 100, 40, parent_hwnd);
    ASSERT_NE(nullptr, hwnd);
    child.CenterWindow();
    RECT placed;
    ::GetWindowRect(hwnd, &placed);
    ::MapWindowPoints(nullptr, parent_hwnd, reinterpret_cast<POINT*>(&placed), 2);
    RECT client;
    ::GetClientRect(parent_hwnd, &client);
    // Half the parent's client size minus half the 100 by 40 child.
    EXPECT_EQ(client.right / 2 - 50, placed.left);
    EXPECT_EQ(client.bottom / 2 - 20, placed.top);
    ::DestroyWindow(parent_hwnd);
}

}  // namespace
