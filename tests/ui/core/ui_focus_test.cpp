// Focus moves with Tab, Shift+Tab and inside focus groups; the caret and its blink timer.
#include <gtest/gtest.h>

#include <memory>

#include "ui/draw_canvas.h"
#include "ui/ui_caret.h"
#include "ui/ui_focus.h"
#include "ui/ui_registry.h"
#include "ui/ui_timer_id.h"
#include "ui_test_support.h"

namespace {

// Fixture that builds a 300x200 root wired to a FakeHost for each test. The host is a fixture
// member, so it is destroyed only after TearDown has released the root.
class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is created with new and balanced by the Release in TearDown; controls added
        // later are owned through the tree.
        root = new RootControl;
        root->MoveTo(0, 0, 300, 200);
        host = std::make_unique<FakeHost>(root);
        // The root and the host point at each other for the whole test, so focus and caret calls
        // made on the host act on this tree.
        root->SetHost(host.get());
    }
    void TearDown() override {
        // WM_DESTROY goes to the tree before the final Release, while the host it refers to still
        // exists.
        root->SendMessage(WM_DESTROY, 0, 0);
        root->Release();
    }

    // Children are appended in call order, so the order of Add calls in a test is the document
    // order that Tab walks.
    TestControl* Add(UIControl* parent, const std::wstring& id, bool focusable) {
        auto* control = new TestControl(id, focusable);
        parent->AddChild(control);
        return control;
    }
    // Presses a key with the given modifiers; true when focus navigation consumed it.
    bool Press(WPARAM key, bool shift = false, bool control = false) {
        // keys lives only for this call, so the shift and control states apply to this one
        // OnKeyDown and nothing after it.
        HeldKeys keys(shift, control);
        return host->focus.OnKeyDown(key);
    }
    std::wstring FocusedId() {
        // GetFocus gives a serial and ResolveControl maps it back to a control. "(none)" covers
        // both serial 0 and a serial whose control is gone.
        UIControl* focused = ResolveControl(host->GetFocus());
        return focused ? focused->Id() : L"(none)";
    }

    RootControl* root;
    std::unique_ptr<FakeHost> host;
};

TEST_F(FocusTest, TabAndShiftTabWalkTheButtonsAndWrap) {
    // label and panel are not focusable and B sits inside panel, so the expected Tab cycle is A,
    // B, C and then back to A.
    TestControl* a = Add(root, L"A", true);
    Add(root, L"label", false);
    TestControl* panel = Add(root, L"panel", false);
    Add(panel, L"B", true);
    Add(root, L"C", true);

    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"A", FocusedId()) << "from nothing Tab starts at the first control";
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"B", FocusedId()) << "controls inside containers are visited in document order";
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"C", FocusedId());
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"A", FocusedId()) << "Tab on the last control wraps";
    EXPECT_TRUE(Press(VK_TAB, true));
    EXPECT_EQ(L"C", FocusedId()) << "Shift+Tab on the first control wraps to the last";
    EXPECT_TRUE(Press(VK_TAB, true));
    EXPECT_EQ(L"B", FocusedId());
    EXPECT_TRUE(Press(VK_TAB, true));
    EXPECT_EQ(L"A", FocusedId());

    // Focus moves are delivered: the control that gets focus learns the reason (1: keyboard),
    // the one that loses it learns who got it.
    EXPECT_EQ(1, a->Last(WM_SETFOCUS)->lParam);
    // B's pointer was not kept by Add, so it is looked up by id.
    TestControl* b = static_cast<TestControl*>(root->FindById(L"B"));
    // The last move was Shift+Tab from B to A, so B's kill-focus wParam carries A's serial.
    EXPECT_EQ(static_cast<WPARAM>(a->Serial()), b->Last(WM_KILLFOCUS)->wParam);
}

TEST_F(FocusTest, TabSkipsHiddenAndDisabledControlsButSearchesHiddenContainers) {
    Add(root, L"A", true);
    TestControl* disabled = Add(root, L"disabled", true);
    // WM_ENABLE with wParam 0 disables the control, while it stays focusable by type.
    disabled->SendMessage(WM_ENABLE, 0, 0);
    TestControl* box = Add(root, L"box", false);
    TestControl* inside = Add(box, L"inside", true);
    TestControl* hidden = Add(root, L"hidden", true);
    // WM_SHOWWINDOW with wParam 0 hides the control's own state, unlike the attribute set on box
    // below.
    hidden->SendMessage(WM_SHOWWINDOW, 0, 0);

    // Only the container's layout attribute is off: its child's own state is visible.
    box->SetAttribute(L"visible", L"false");
    host->SetFocus(root->FindById(L"A")->Serial());
    // From A, Tab skips disabled and reaches inside through the hidden-attribute box. The next Tab
    // skips hidden and wraps back to A.
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"inside", FocusedId());
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"A", FocusedId());

    // With inside hidden too, A is the only candidate left. Tab is still consumed even though
    // focus does not move.
    inside->SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"A", FocusedId()) << "the only candidate left is the focused control itself";
}

TEST_F(FocusTest, TabWithNothingFocusableIsConsumedAndChangesNothing) {
    Add(root, L"label", false);
    // A Tab that finds no target is still reported as consumed, and focus stays at serial 0.
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(0, host->GetFocus());
    // A FocusManager built over a childless root with no host shows the same result as the
    // fixture's tree.
    TestControl* empty_root = new RootControl;
    FocusManager empty(empty_root);
    EXPECT_TRUE(empty.OnKeyDown(VK_TAB));
    EXPECT_EQ(0, empty.Focused());
    empty_root->Release();
}

// Going backwards from group lands on A, the control before it in document order, without entering
// child. Going backwards again from A wraps to the last control in document order, which is child,
// nested inside group.
TEST_F(FocusTest, ShiftTabFromAFocusableContainerSkipsItsChildren) {
    Add(root, L"A", true);
    TestControl* group = Add(root, L"group", true);
    Add(group, L"child", true);
    host->SetFocus(group->Serial());
    EXPECT_TRUE(Press(VK_TAB, true));
    EXPECT_EQ(L"A", FocusedId());
    EXPECT_TRUE(Press(VK_TAB, true));
    EXPECT_EQ(L"child", FocusedId()) << "going backwards from A wraps into the deepest last control";
}

TEST_F(FocusTest, FocusDelegateTakesFocusInPlaceOfTheControl) {
    TestControl* outer = Add(root, L"outer", true);
    TestControl* target = Add(root, L"target", true);
    // Tab would pick outer first, but the delegate pointer makes target receive focus instead.
    outer->delegate = target;
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"target", FocusedId());
}

TEST_F(FocusTest, ControlThatWantsTabOrCtrlTabOutsideAGroupIsNotConsumed) {
    TestControl* edit = Add(root, L"edit", true);
    Add(root, L"B", true);
    host->SetFocus(edit->Serial());
    // UI_DLGC_WANTTAB makes Tab belong to the control, so OnKeyDown returns false and focus is
    // left on edit.
    edit->dialog_code = UI_DLGC_WANTTAB;
    EXPECT_FALSE(Press(VK_TAB));
    EXPECT_EQ(L"edit", FocusedId());
    edit->dialog_code = 0;
    // Outside a focus group, neither Ctrl+Tab nor the arrow keys are focus navigation, so both
    // return false.
    EXPECT_FALSE(Press(VK_TAB, false, true)) << "Ctrl+Tab";
    EXPECT_FALSE(Press(VK_LEFT));
    EXPECT_EQ(L"edit", FocusedId());
}

TEST_F(FocusTest, ArrowKeysMoveInsideAFocusGroupAndWrap) {
    // The container itself is not focusable. Only the three members flagged focus_group form the
    // group, and gap is skipped because it is not focusable.
    TestControl* group = Add(root, L"group", false);
    TestControl* first = Add(group, L"first", true);
    TestControl* middle = Add(group, L"middle", true);
    Add(group, L"gap", false);
    TestControl* last = Add(group, L"last", true);
    Add(root, L"after", true);
    for (TestControl* member : {first, middle, last})
        member->focus_group = true;

    struct Case {
        TestControl* from;
        WPARAM key;
        const wchar_t* to;
    } cases[] = {
        {middle, VK_RIGHT, L"first"}, {middle, VK_DOWN, L"first"}, {middle, VK_LEFT, L"last"},
        {middle, VK_UP, L"last"},     {first, VK_RIGHT, L"last"},  {last, VK_LEFT, L"first"},
        {middle, 'A', L"last"},
    };
    for (const Case& c : cases) {
        host->SetFocus(c.from->Serial());
        EXPECT_TRUE(Press(c.key));
        // The trailing message names the starting control and key of any case that fails.
        EXPECT_EQ(c.to, FocusedId()) << c.from->Id().c_str() << " key " << c.key;
    }

    // Tab leaves the group instead of visiting its other members.
    host->SetFocus(first->Serial());
    // Tab from the first member leaves the group for after, instead of going to middle.
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(L"after", FocusedId());
    // Ctrl+Tab inside a group steps to the next member.
    host->SetFocus(first->Serial());
    EXPECT_TRUE(Press(VK_TAB, false, true));
    EXPECT_EQ(L"middle", FocusedId());
}

TEST_F(FocusTest, SetFocusRecordsOnlyWhileTheWindowIsInactive) {
    TestControl* a = Add(root, L"A", true);
    TestControl* b = Add(root, L"B", true);
    host->SetFocus(a->Serial());
    // A restore value of -1 marks the native window as inactive. SetFocus then only records b as
    // the control to restore and delivers nothing.
    host->focus.SetRestore(-1);  // the native window lost focus
    host->SetFocus(b->Serial());
    EXPECT_EQ(a->Serial(), host->GetFocus());
    EXPECT_EQ(b->Serial(), host->focus.Restore());
    EXPECT_EQ(0, b->Count(WM_SETFOCUS));

    // This sets up nothing focused with a pending restore of 5, to show that SetFocus(0) clears
    // the pending value.
    host->focus.SetRestore(0);
    host->focus.SetFocused(0);
    host->focus.SetRestore(5);
    host->SetFocus(0);
    EXPECT_EQ(0, host->focus.Restore()) << "SetFocus(0) with nothing focused clears restore";

    host->SetFocus(a->Serial());
    int deliveries = a->Count(WM_SETFOCUS);
    // A second SetFocus on the already-focused control sends no further WM_SETFOCUS.
    host->SetFocus(a->Serial());
    EXPECT_EQ(deliveries, a->Count(WM_SETFOCUS)) << "focusing the focused control does nothing";
    // Focus set through the host carries reason 0 in lParam, unlike the 1 seen for keyboard moves.
    EXPECT_EQ(0, a->Last(WM_SETFOCUS)->lParam) << "reason 0 from the container";
}

TEST_F(FocusTest, ControlThatCannotTakeFocusLeavesNoneFocused) {
    TestControl* a = Add(root, L"A", true);
    TestControl* label = Add(root, L"label", false);
    TestControl* disabled = Add(root, L"disabled", true);
    disabled->SendMessage(WM_ENABLE, 0, 0);
    // Each round first focuses A, then asks for a control that refuses. A loses focus, no control
    // gains it, and the refused control gets no WM_SETFOCUS.
    for (TestControl* refused : {label, disabled}) {
        host->SetFocus(a->Serial());
        host->SetFocus(refused->Serial());
        EXPECT_EQ(0, host->GetFocus());
        EXPECT_EQ(0, refused->Count(WM_SETFOCUS));
    }
}

// The old control's kill-focus handler may destroy the control that was to get the focus.
TEST_F(FocusTest, NewControlIsLookedUpAgainAfterTheOldOneLostFocus) {
    TestControl* a = Add(root, L"A", true);
    TestControl* b = Add(root, L"B", true);
    host->SetFocus(a->Serial());
    bool b_destroyed = false;
    b->on_destroyed = [&](TestControl*) { b_destroyed = true; };
    // The serial is saved before the handler runs, because b may be freed once DestroyChildren and
    // Release have run.
    const int b_serial = b->Serial();
    a->on_message = [&](TestControl*, UINT message) {
        if (message == WM_KILLFOCUS) {
            // Take b out of the tree and let it go.
            b->AddRef();
            root->DestroyChildren();
            b->Release();
        }
        return false;
    };
    // SetFocus must look the serial up again after A's WM_KILLFOCUS. By then b is gone, so nobody
    // receives focus.
    host->SetFocus(b_serial);
    EXPECT_TRUE(b_destroyed);
    EXPECT_EQ(0, host->GetFocus()) << "nothing is focused; the gone control got nothing";
}

TEST_F(FocusTest, FocusOfADestroyedOrDetachedControlIsDropped) {
    TestControl* a = Add(root, L"A", true);
    TestControl* b = Add(root, L"B", true);
    host->SetFocus(a->Serial());
    // The extra reference keeps b alive after DestroyChildren removes it from the tree.
    b->AddRef();
    root->DestroyChildren();  // a is destroyed, b survives outside the tree
    // SetFocused stores a serial without any checks. ValidateFocus then drops it because b is no
    // longer in the tree.
    host->focus.SetFocused(b->Serial());
    host->focus.ValidateFocus();
    EXPECT_EQ(0, host->GetFocus());
    b->Release();
    // Now a stale serial of a destroyed control is focused. Tab is still consumed, and with an
    // empty tree focus ends at 0.
    host->focus.SetFocused(a->Serial());
    EXPECT_TRUE(Press(VK_TAB));
    EXPECT_EQ(0, host->GetFocus());
}

// The caret: a host that paints into a 32-bit bitmap and keeps its timers in a table.
class CaretTest : public FocusTest {
protected:
    void SetUp() override {
        FocusTest::SetUp();
        // The canvas is 64x32 with 4 bytes per pixel and rows of width*4 bytes, which is the
        // layout the Pixel helper indexes.
        ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 64, 32));
        // Opaque white, except a transparent column band from x = 40.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                BYTE* pixel = Pixel(x, y);
                pixel[0] = pixel[1] = pixel[2] = 0xFF;
                // Bytes 0 to 2 are colour and byte 3 is alpha. Columns 40 to 63 get alpha 0.
                pixel[3] = x >= 40 ? 0 : 0xFF;
            }
        }
        host->canvas_dc = canvas.dc();
        edit = Add(root, L"edit", true);
        // MoveTo takes x, y, width and height. Caret positions in these tests line up with bitmap
        // pixels.
        edit->MoveTo(4, 2, 10, 20);  // host rectangle (4, 2) - (14, 22)
    }
    BYTE* Pixel(int x, int y) { return canvas.bits() + (y * canvas.width() + x) * 4; }
    // White inverts to 0, so checking the first colour byte is enough to tell whether a pixel has
    // been inverted.
    bool Inverted(int x, int y) { return Pixel(x, y)[0] == 0; }

    DibCanvas canvas;
    TestControl* edit;
};

TEST_F(CaretTest, ShowStartsTheBlinkTimerAndEachTickInvertsTheCaret) {
    // A 2x10 caret at (6,4) covers x 6 to 7 and y 4 to 13. So (7,13) inverts, (8,4) and (6,14) do
    // not, and the invalidated rect is 6,4,8,14.
    ASSERT_TRUE(host->CreateCaret(edit->Serial(), nullptr, 2, 10));
    ASSERT_TRUE(host->SetCaretPos(6, 4));
    EXPECT_FALSE(Inverted(6, 4)) << "not drawn before it is shown";

    host->ShowCaret(true);
    // The blink timer belongs to the root, not to edit. Its id keeps the low 24 bits of the root's
    // serial under fixed high bits.
    UINT_PTR blink = MakeControlTimerId(root->Serial(), 1);
    EXPECT_EQ(0x81000000u | (root->Serial() & 0xFFFFFF), blink);
    ASSERT_EQ(1u, host->timers.count(blink));
    EXPECT_EQ(::GetCaretBlinkTime(), host->timers[blink]);
    EXPECT_TRUE(host->caret.IsDrawn());
    EXPECT_TRUE(Inverted(6, 4));
    EXPECT_TRUE(Inverted(7, 13));
    EXPECT_FALSE(Inverted(8, 4));
    EXPECT_FALSE(Inverted(6, 14));
    ASSERT_FALSE(host->caret_invalidated.empty());
    EXPECT_EQ("6,4,8,14", RectText(host->caret_invalidated.back()));

    // Each tick toggles the caret, first off and then on again.
    host->FireTimer(blink);
    EXPECT_FALSE(host->caret.IsDrawn());
    EXPECT_FALSE(Inverted(6, 4));
    host->FireTimer(blink);
    EXPECT_TRUE(Inverted(6, 4));

    host->SetCaretPos(9, 4);  // moved while drawn: off at the old place, on at the new
    EXPECT_FALSE(Inverted(6, 4));
    EXPECT_TRUE(Inverted(9, 4));

    // Hiding removes the timer entry and erases the drawn caret. Firing the old id afterwards
    // draws nothing.
    host->ShowCaret(false);
    EXPECT_EQ(0u, host->timers.count(blink));
    EXPECT_FALSE(host->caret.IsDrawn());
    EXPECT_FALSE(Inverted(9, 4));
    host->FireTimer(blink);
    EXPECT_FALSE(Inverted(9, 4)) << "a killed timer draws nothing";
}

TEST_F(CaretTest, CaretIsCutToItsOwnerAndKeepsAlpha) {
    edit->MoveTo(36, 2, 10, 20);  // host rectangle (36, 2) - (46, 22): crosses the clear band
    // A caret 30 wide at x 30 would reach x 60. It is cut to the owner's x range of 36 to 46 and
    // is 4 tall, which gives the invalidated rect 36,5,46,9.
    ASSERT_TRUE(host->CreateCaret(edit->Serial(), nullptr, 30, 4));
    host->SetCaretPos(30, 5);
    host->ShowCaret(true);
    EXPECT_FALSE(Inverted(35, 5)) << "left of the owner";
    EXPECT_TRUE(Inverted(36, 5));
    EXPECT_TRUE(Inverted(45, 5));
    EXPECT_FALSE(Inverted(46, 5)) << "right of the owner";
    EXPECT_EQ(0xFF, Pixel(36, 5)[3]);
    // Pixel 42 lies in the transparent band: its colour is inverted but its alpha byte is left as
    // it was.
    EXPECT_EQ(0, Pixel(42, 5)[3]) << "over a transparent area the alpha stays 0";
    EXPECT_EQ("36,5,46,9", RectText(host->caret_invalidated.back()));
}

TEST_F(CaretTest, CaretOfADestroyedOwnerDrawsNothingAndSetPosNeedsACaret) {
    // SetCaretPos fails until a caret exists.
    EXPECT_FALSE(host->SetCaretPos(1, 1)) << "no caret yet";
    host->CreateCaret(edit->Serial(), nullptr, 2, 10);
    // After its owner is destroyed, the caret neither draws nor invalidates anything.
    root->DestroyChildren();
    host->SetCaretPos(6, 4);
    host->ShowCaret(true);
    EXPECT_FALSE(Inverted(6, 4));
    EXPECT_TRUE(host->caret_invalidated.empty());
}

// The owner goes while the caret is drawn: the caret comes off by the rectangle it inverted.
TEST_F(CaretTest, CaretDrawnWhenItsOwnerIsDestroyedStillComesOff) {
    // Each pass rebuilds edit and its caret, then takes the drawn caret off in one of three ways
    // after the owner has gone. The final ShowCaret(false) resets state for the next pass.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "hidden" : way == 1 ? "blink" : "painted over");
        edit = Add(root, L"edit", true);
        edit->MoveTo(4, 2, 10, 20);
        host->CreateCaret(edit->Serial(), nullptr, 2, 10);
        host->SetCaretPos(6, 4);
        host->ShowCaret(true);
        ASSERT_TRUE(Inverted(6, 4));
        root->DestroyChildren();
        host->caret_invalidated.clear();
        if (way == 0) {
            host->ShowCaret(false);
        } else if (way == 1) {
            // The blink timer number used by the host is given by kCaretBlinkTimerNumber.
            host->FireTimer(MakeControlTimerId(root->Serial(), kCaretBlinkTimerNumber));
        } else {
            host->caret.BeforePaint(canvas.dc());
            host->caret.AfterPaint(canvas.dc());
        }
        EXPECT_FALSE(Inverted(6, 4));
        EXPECT_FALSE(Inverted(7, 13));
        EXPECT_EQ(0xFF, Pixel(6, 4)[3]);
        // The paint path is not checked for invalidation. The other two must invalidate exactly
        // the rectangle that was inverted.
        if (way < 2) {
            ASSERT_EQ(1u, host->caret_invalidated.size());
            EXPECT_EQ("6,4,8,14", RectText(host->caret_invalidated[0]));
        }
        host->ShowCaret(false);
    }
}

// Draw goes through the graphics object's device context: the pixels under the caret invert.
TEST_F(CaretTest, DrawThroughGraphicsInvertsThePixelsInsideTheOwner) {
    host->CreateCaret(edit->Serial(), nullptr, 2, 10);
    RECT drawn;
    {
        Gdiplus::Graphics graphics(canvas.dc());
        // Draw returns the rect it inverted: a 2x10 caret at (12,4) ends at x 14, which is also
        // the owner's right edge.
        drawn = host->caret.Caret()->Draw(graphics, 12, 4);
    }
    EXPECT_EQ("12,4,14,14", RectText(drawn));
    EXPECT_TRUE(Inverted(12, 4));
    EXPECT_TRUE(Inverted(13, 13));
    EXPECT_FALSE(Inverted(14, 4)) << "the owner ends at x 14";
    EXPECT_EQ(0xFF, Pixel(12, 4)[3]);
}

TEST_F(CaretTest, PaintingTakesTheCaretOffAndPutsItBack) {
    host->CreateCaret(edit->Serial(), nullptr, 2, 10);
    host->SetCaretPos(6, 4);
    host->ShowCaret(true);
    // BeforePaint takes the caret off, so the tree paints onto pixels with no inversion.
    host->caret.BeforePaint(canvas.dc());
    EXPECT_FALSE(Inverted(6, 4)) << "the tree is painted without the caret";
    Pixel(6, 4)[0] = Pixel(6, 4)[1] = Pixel(6, 4)[2] = 0x10;  // the tree paints a dark pixel
    host->caret.AfterPaint(canvas.dc());
    // AfterPaint inverts the newly painted value: 0xFF - 0x10 = 0xEF.
    EXPECT_EQ(0xEF, Pixel(6, 4)[0]) << "the caret inverts what was painted";
    EXPECT_FALSE(Inverted(6, 3));
}

TEST_F(CaretTest, ANewCaretReplacesTheDrawnOne) {
    host->CreateCaret(edit->Serial(), nullptr, 2, 10);
    host->SetCaretPos(6, 4);
    host->ShowCaret(true);
    ASSERT_TRUE(Inverted(6, 4));
    // Creating a caret while one is drawn first erases the old inversion.
    host->CreateCaret(edit->Serial(), nullptr, 1, 5);
    EXPECT_FALSE(Inverted(6, 4)) << "the old caret is taken off the bitmap";
    // (The old object's memory may be reused for the new one, so it is told apart by size.)
    EXPECT_EQ(1, host->caret.Caret()->Width());
    EXPECT_EQ(5, host->caret.Caret()->Height());
}

}  // namespace
