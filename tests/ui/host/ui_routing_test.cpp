// Input routing through a real window: hover with enter and leave, capture, clicks, trackers,
// keyboard and focus, activation, and what goes unhandled to the default procedure.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_registry.h"

namespace {

// Each test opens probes.xml afresh and looks up four probe controls, which record every message
// they receive, so the tests can count and inspect the routed messages.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\probes.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        left = Find<ProbeControl>(window, L"left");
        right = Find<ProbeControl>(window, L"right");
        nested = Find<ProbeControl>(window, L"nested");
        off = Find<ProbeControl>(window, L"off");
    }
    void TearDown() override { CloseWindow(window); }

    TestWindow* window = nullptr;
    ProbeControl* left = nullptr;
    ProbeControl* right = nullptr;
    ProbeControl* nested = nullptr;
    ProbeControl* off = nullptr;
};

TEST_F(Routing, MovesChangeTheHoverWithEnterAndLeave) {
    MoveTo(window, Centre(left));
    EXPECT_EQ(left->Serial(), window->GetHover());
    EXPECT_TRUE(left->HasState(kUIStateHover));
    ASSERT_EQ(1, left->Count(UI_WM_MOUSEHOVER));
    ASSERT_GE(left->received.size(), 2u);
    // The enter (UI_WM_MOUSEHOVER) must be the second-to-last message, with the WM_MOUSEMOVE that
    // caused it last.
    EXPECT_EQ(UI_WM_MOUSEHOVER, left->received[left->received.size() - 2].message)
        << "the enter comes before the move";
    EXPECT_EQ(static_cast<UINT>(WM_MOUSEMOVE), left->received.back().message);

    MoveTo(window, Centre(nested));
    EXPECT_EQ(1, left->Count(UI_WM_MOUSELEAVE));
    EXPECT_FALSE(left->HasState(kUIStateHover));
    EXPECT_EQ(1, nested->Count(UI_WM_MOUSEHOVER));
    EXPECT_EQ(0, right->Count(UI_WM_MOUSEHOVER)) << "only the control under the mouse";

    ::SendMessageW(window->GetHWND(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(1, nested->Count(UI_WM_MOUSELEAVE));
    EXPECT_EQ(0, window->GetHover());
}

TEST_F(Routing, TheCaptureTakesEveryMoveAndStaysTheHoverUntilItIsReleased) {
    MoveTo(window, Centre(left));
    // The test expects SetCapture to return 0 here.
    ASSERT_EQ(0, window->SetCapture(left->Serial()));
    POINT over_right = ClientPoint(right, 90, 90);  // beside nested
    MoveTo(window, over_right);
    // The captured control receives the move with lParam holding the same client coordinates the
    // window got, even though the point lies over right.
    EXPECT_EQ(MAKELPARAM(over_right.x, over_right.y), left->Last(WM_MOUSEMOVE)->lParam);
    EXPECT_EQ(0, right->Count(WM_MOUSEMOVE));
    EXPECT_EQ(left->Serial(), window->GetHover());
    Press(window, over_right);
    EXPECT_EQ(1, left->Count(WM_LBUTTONDOWN));
    EXPECT_EQ(0, right->Count(WM_LBUTTONDOWN));

    window->ReleaseCapture();  // posts a move so the hover is found again
    // The move that ReleaseCapture posts is handled only when messages are pumped, so the test
    // waits until the hover has moved to right.
    EXPECT_TRUE(PumpUntil([&] { return window->GetHover() == right->Serial(); }));
    EXPECT_EQ(1, left->Count(UI_WM_MOUSELEAVE));
}

TEST_F(Routing, AClickWithoutAMoveReachesTheControlWithoutAnEnter) {
    // A press arriving with no earlier move sets the hover directly, without sending an enter.
    POINT at = Centre(nested);
    ::SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(1, nested->Count(WM_LBUTTONDOWN));
    EXPECT_EQ(0, nested->Count(UI_WM_MOUSEHOVER));
    EXPECT_EQ(nested->Serial(), window->GetHover());

    // off is disabled; the click's move and press both skip it.
    Click(window, Centre(off));
    EXPECT_EQ(0, off->Count(WM_LBUTTONDOWN)) << "a disabled control gets no mouse messages";
    EXPECT_EQ(0, off->Count(WM_MOUSEMOVE));
}

TEST_F(Routing, TrackersHearEnterAndLeaveByHitTestWhereverTheMouseIs) {
    // Adding a tracker a second time returns false, so each tracker is listed once.
    ASSERT_TRUE(window->AddMouseTracker(right->Serial()));
    EXPECT_FALSE(window->AddMouseTracker(right->Serial())) << "listed once";
    MoveTo(window, Centre(nested));
    // Trackers are hit-tested against their own rectangle, so right hears the enter while its
    // child nested is the control under the mouse.
    EXPECT_EQ(1, right->Count(UI_WM_MOUSEHOVER)) << "inside, though nested is under the mouse";
    MoveTo(window, Centre(left));
    EXPECT_EQ(1, right->Count(UI_WM_MOUSELEAVE));

    // WM_SHOWWINDOW with wParam 0 hides right, and a hidden tracker gets no enter.
    right->SendMessage(WM_SHOWWINDOW, 0, 0);
    MoveTo(window, Centre(right));
    EXPECT_EQ(1, right->Count(UI_WM_MOUSEHOVER)) << "a hidden tracker is skipped";

    ASSERT_TRUE(window->AddMouseTracker(nested->Serial()));
    // The serial is saved before the children are destroyed; the next move finds it no longer
    // resolves and drops it from the tracker list.
    const int gone = nested->Serial();
    right->DestroyChildren();
    MoveTo(window, Centre(left));
    const std::vector<int>& trackers = window->MouseTrackers();
    EXPECT_EQ(trackers.end(), std::find(trackers.begin(), trackers.end(), gone))
        << "a tracker that no longer resolves is dropped";
    // Removing returns true only while the serial is listed.
    EXPECT_TRUE(window->RemoveMouseTracker(right->Serial()));
    EXPECT_FALSE(window->RemoveMouseTracker(right->Serial()));
}

TEST_F(Routing, KeysGoToTheFocusedControlAndTabWalksTheButtons) {
    UIControl* one = window->FindById(L"one");
    UIControl* two = window->FindById(L"two");
    // Clicking the button gives it the focus. Tab then moves to the next button and Shift+Tab
    // back; HeldKeys keeps Shift down only inside its scope.
    Click(window, Centre(one));
    ASSERT_EQ(one->Serial(), window->GetFocus()) << "a pressed button takes the focus";
    KeyDown(window, VK_TAB);
    EXPECT_EQ(two->Serial(), window->GetFocus());
    {
        HeldKeys shift({VK_SHIFT});
        KeyDown(window, VK_TAB);
    }
    EXPECT_EQ(one->Serial(), window->GetFocus());

    left->SetConfig2(UI_CFG2_FOCUSABLE, true);
    window->SetFocus(left->Serial());
    // on_message returns true to report a message handled; window->handled records, per message,
    // whether the window treated it as handled.
    left->on_message = [](ProbeControl*, UINT message, WPARAM, LPARAM) { return message == WM_CHAR; };
    ::SendMessageW(window->GetHWND(), WM_CHAR, 'x', 1);
    EXPECT_EQ('x', left->Last(WM_CHAR)->wParam);
    EXPECT_TRUE(window->handled[WM_CHAR]) << "the control handled it";
    ::SendMessageW(window->GetHWND(), WM_KEYDOWN, 'Q', 1);
    EXPECT_EQ('Q', left->Last(WM_KEYDOWN)->wParam);
    EXPECT_FALSE(window->handled[WM_KEYDOWN]) << "unhandled keys go to the default procedure";
    left->on_message = nullptr;
}

TEST_F(Routing, AltAndALetterIsOfferedToTheFocusGroupAsACapital) {
    for (ProbeControl* member : {left, right}) {
        member->SetConfig2(UI_CFG2_FOCUSABLE, true);
        member->focus_group = true;
    }
    window->SetFocus(left->Serial());
    {
        HeldKeys alt({VK_MENU});
        ::SendMessageW(window->GetHWND(), WM_SYSCHAR, 'b', 1 << 29);
    }
    EXPECT_EQ(right->Serial(), window->GetFocus()) << "the letter moved focus in the group";
    EXPECT_EQ(0, left->Count(WM_SYSCHAR)) << "a consumed key goes no further";
    EXPECT_EQ(0, right->Count(WM_SYSCHAR));
}

TEST_F(Routing, AnImeCharacterWithNothingFocusedIsLeftToTheDefaultProcedure) {
    // With nothing focused the IME character is not handled; once a focused control claims it, it
    // is.
    window->SetFocus(0);
    ::SendMessageW(window->GetHWND(), WM_IME_CHAR, L'\x4E2D', 1);
    EXPECT_FALSE(window->handled[WM_IME_CHAR]);
    left->SetConfig2(UI_CFG2_FOCUSABLE, true);
    window->SetFocus(left->Serial());
    left->on_message = [](ProbeControl*, UINT message, WPARAM, LPARAM) { return message == WM_IME_CHAR; };
    ::SendMessageW(window->GetHWND(), WM_IME_CHAR, L'\x4E2D', 1);
    EXPECT_TRUE(window->handled[WM_IME_CHAR]);
    left->on_message = nullptr;
}

TEST_F(Routing, TheFocusedControlFollowsTheWindowsKeyboardFocus) {
    left->SetConfig2(UI_CFG2_FOCUSABLE, true);
    window->SetFocus(left->Serial());
    ASSERT_EQ(left->Serial(), window->GetFocus());
    ::SendMessageW(window->GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(1, left->Count(WM_KILLFOCUS));
    EXPECT_EQ(0, window->GetFocus());
    EXPECT_EQ(left->Serial(), window->Focus().Restore());
    ::SendMessageW(window->GetHWND(), WM_SETFOCUS, 0, 0);
    EXPECT_EQ(left->Serial(), window->GetFocus());
    ASSERT_NE(nullptr, left->Last(WM_SETFOCUS));
    EXPECT_EQ(2, left->Last(WM_SETFOCUS)->lParam) << "given back on activation";

    window->SetFocus(0);
    ::SendMessageW(window->GetHWND(), WM_KILLFOCUS, 0, 0);
    // Restore reports -1 when the focus was lost while nothing was focused.
    EXPECT_EQ(-1, window->Focus().Restore()) << "lost with nothing focused";
}

TEST_F(Routing, ActivateAppReachesEveryControl) {
    ::SendMessageW(window->GetHWND(), WM_ACTIVATEAPP, TRUE, 0);
    for (ProbeControl* probe : {left, right, nested, off})
        EXPECT_EQ(1, probe->Count(WM_ACTIVATEAPP));
}

}  // namespace
