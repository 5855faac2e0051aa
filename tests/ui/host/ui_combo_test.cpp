// The combo box and its popup list in real windows: attributes, painting per state, the list
// opened by the mouse, placed, filled and scrolled, choosing with the mouse and the keys, and
// closing without a choice.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_combo.h"
#include "ui/ui_registry.h"
#include "ui/ui_scroll.h"

namespace {

// The strips of the test pack (make_pack_images.py).
const COLORREF kFieldBorder[4] = {RGB(0xD0, 0xD5, 0xDD), RGB(0x98, 0xA2, 0xB3),
                                  RGB(0x2D, 0x7F, 0xF9), RGB(0xE4, 0xE7, 0xEC)};
// Both tables are indexed by state as the tests use them: 0 normal, 1 hovered, 3 disabled.
const COLORREF kChevron[4] = {RGB(0x66, 0x70, 0x85), RGB(0x1D, 0x29, 0x39),
                              RGB(0x1F, 0x6A, 0xD9), RGB(0xD0, 0xD5, 0xDD)};

// Each test gets a fresh window built from xml\combo.xml and the box with id combo. A test that
// closes the window itself sets `window` to null.
class Combo : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\combo.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        combo = Find<UIComboBox>(window, L"combo");
        ASSERT_NE(nullptr, combo);
    }
    void TearDown() override { CloseWindow(window); }

    // The darkest pixel of the chevron (its frame is centred in the drop area).
    COLORREF Chevron(UIComboBox* box) {
        // Paints first so the canvas matches the state just set. It then scans the last 25
        // columns, rows 8 to height-8, for the pixel with the smallest R+G+B. The start value of
        // 1000 exceeds the largest sum of 765, so the first pixel scanned is always taken; an
        // empty scan returns 0.
        PaintNow(window);
        int best = 1000;
        COLORREF found = 0;
        for (int x = box->Width() - 25; x < box->Width(); ++x) {
            for (int y = 8; y < box->Height() - 8; ++y) {
                COLORREF c = ControlPixel(window, box, x, y).Colour();
                int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                if (sum < best) {
                    best = sum;
                    found = c;
                }
            }
        }
        return found;
    }
    COLORREF Border(UIComboBox* box) {
        PaintNow(window);
        // Row 0 is the top edge of the field, where its border lies.
        return ControlPixel(window, box, 40, 0).Colour();
    }
    UIComboListWidget* Open(UIComboBox* box) {
        // The point 40,16 lies in the text part, not in the drop area at x 190.
        Click(window, ClientPoint(box, 40, 16));
        UIComboListWidget* popup = box->Popup();
        EXPECT_NE(nullptr, popup);
        if (popup) {
            EXPECT_TRUE(popup->IsOpen());
        }
        return popup;
    }
    // A point of an item of the open list, in the list window's client coordinates.
    POINT ItemPoint(UIComboListWidget* popup, int index) {
        // Items are the children of the list view's content, so index must be below the item
        // count.
        UIControl* item = popup->ListView()->Content()->Children()[static_cast<size_t>(index)];
        return Centre(item);
    }
    // The cursor is also moved to the screen point, so code that reads the cursor position agrees
    // with the message. The message is sent, so it is handled before the call returns, and only a
    // button-down carries MK_LBUTTON.
    void ListMouse(UIComboListWidget* popup, UINT message, POINT client) {
        POINT screen = client;
        ::ClientToScreen(popup->GetHWND(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::SendMessageW(popup->GetHWND(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                       MAKELPARAM(client.x, client.y));
    }

    TestWindow* window = nullptr;
    UIComboBox* combo = nullptr;
};

TEST_F(Combo, DataGivesItemsAndShowsTheFirstWithoutAnEvent) {
    // The data attribute gives three items and selects the first without raising
    // comboselectchanged.
    ASSERT_EQ(3u, combo->Items().size());
    EXPECT_EQ(0, combo->SelectedIndex());
    EXPECT_EQ(L"Apple", combo->Text());
    EXPECT_EQ(0, window->Count("comboselectchanged"));
    // A second data value is split at | and added after the existing items; the selection stays on
    // Apple.
    combo->SetAttribute(L"data", L"Date|Elderberry");
    EXPECT_EQ(5u, combo->Items().size()) << "appended";
    EXPECT_EQ(0, combo->SelectedIndex());
    EXPECT_EQ(L"Apple", combo->Text());

    // The current index, -1, and 5 (which equals the item count) each leave the selection as it is
    // and raise no event.
    combo->SelectIndex(0, true);
    combo->SelectIndex(-1, true);
    combo->SelectIndex(5, true);
    EXPECT_EQ(0, window->Count("comboselectchanged")) << "the same index or out of range";
    combo->SelectIndex(4, true);
    EXPECT_EQ(L"Elderberry", combo->Text());
    EXPECT_EQ(1, window->Count("comboselectchanged", L"combo"));
    // With notify false, the selection and text change silently.
    combo->SelectIndex(1, false);
    EXPECT_EQ(L"Banana", combo->Text());
    EXPECT_EQ(1, window->Count("comboselectchanged"));

    struct {
        const wchar_t* value;
        bool click_drop;
    } cases[] = {{L"true", true}, {L"1", true}, {L"yes", false}, {L"TRUE", false}, {L"0", false}};
    // Only true and 1 turn click-drop on, and the match is case-sensitive.
    for (const auto& c : cases) {
        combo->SetAttribute(L"clickdrop", c.value);
        EXPECT_EQ(c.click_drop, combo->ClickDrop()) << c.value;
    }

    // Drop heights: the item height and 4 for an empty list; up to 8 items.
    EXPECT_EQ(32, Find<UIComboBox>(window, L"empty")->GetDropHeight());
    // Drop height is items × 28 plus 4, so 5 × 28 + 4 = 144 here. The empty box gets one slot: 28
    // + 4 = 32.
    EXPECT_EQ(5 * 28 + 4, combo->GetDropHeight());
    auto* box = Find<UIComboBox>(window, L"long");
    for (int i = 0; i < 20; ++i)
        box->SetAttribute(L"data", L"Item " + std::to_wstring(i));
    // Twenty items are capped at eight: 8 × 28 + 4 = 228.
    EXPECT_EQ(228, box->GetDropHeight());
    RECT text = {};
    combo->GetTextRect(&text);
    // Chevron's last 25 columns and the drop-area point at x 190 both fall to the right of this
    // rectangle's 175.
    EXPECT_EQ("5,0,175,32", RectText(text));
}

TEST_F(Combo, TheFieldAndTheDropButtonShowTheirState) {
    EXPECT_TRUE(Near(kFieldBorder[0], Border(combo), 3)) << "normal";
    EXPECT_TRUE(Near(kChevron[0], Chevron(combo), 24)) << "normal";
    // At x 40 the field hovers but the chevron stays normal; only the drop area at x 190 changes
    // the chevron.
    MoveTo(window, ClientPoint(combo, 40, 16));
    EXPECT_TRUE(Near(kFieldBorder[1], Border(combo), 3)) << "hovered";
    EXPECT_TRUE(Near(kChevron[0], Chevron(combo), 24)) << "the text part is hovered";
    MoveTo(window, ClientPoint(combo, 190, 16));
    EXPECT_TRUE(Near(kChevron[1], Chevron(combo), 24)) << "the drop area is hovered";
    // A point away from the box clears both hover states.
    MoveTo(window, POINT{300, 210});
    EXPECT_TRUE(Near(kChevron[0], Chevron(combo), 24)) << "left";
    EXPECT_FALSE(combo->DropHover());

    auto* disabled = Find<UIComboBox>(window, L"empty");
    EXPECT_TRUE(Near(kFieldBorder[3], Border(disabled), 3)) << "disabled";
    // The text: the selected item in the text rectangle, the label's colour.
    PaintNow(window);
    // Counts pixels within 40 of the label colour in the text area; more than ten shows that Apple
    // was drawn.
    int ink = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 8; y < 24; ++y)
            ink += Near(RGB(0x1D, 0x29, 0x39), ControlPixel(window, combo, x, y).Colour(), 40);
    EXPECT_GT(ink, 10) << "\"Apple\"";
    EXPECT_TRUE(SaveCanvas(window, L"combo-closed"));
}

TEST_F(Combo, AClickOpensTheListBelowTheBoxAndAnItemClickChoosesIt) {
    UIComboListWidget* popup = Open(combo);
    ASSERT_NE(nullptr, popup);
    HWND list = popup->GetHWND();
    // The list is a separate layered window owned by the host window, placed at the box's left and
    // bottom edges.
    EXPECT_EQ(window->GetHWND(), ::GetWindow(list, GW_OWNER));
    EXPECT_TRUE(::GetWindowLongW(list, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT place = {};
    ::GetWindowRect(list, &place);
    RECT box = combo->ScreenRect();
    EXPECT_EQ(box.left, place.left);
    EXPECT_EQ(box.bottom, place.top) << "below the box";
    EXPECT_EQ(200, place.right - place.left);
    // Three items make 3 × 28 + 4 = 88, the same rule as GetDropHeight.
    EXPECT_EQ(88, place.bottom - place.top) << "three items";
    EXPECT_EQ(::GetFocus(), list) << "the list has the keyboard";
    const auto& items = popup->ListView()->Content()->Children();
    ASSERT_EQ(3u, items.size());
    EXPECT_STREQ("UIComboBoxItem", items[1]->GetClassName());
    EXPECT_EQ(L"Banana", items[1]->Text());
    EXPECT_FALSE(popup->ListView()->ScrollBar()->HasConfig(UI_CFG_VISIBLE)) << "no bar for three";

    // The selected item, an odd one and the item text.
    PaintNow(static_cast<TestWindow*>(static_cast<UIHostWnd*>(popup)));
    auto pixel = [&](int index, int x, int y) {
        return ControlPixel(static_cast<TestWindow*>(static_cast<UIHostWnd*>(popup)),
                            items[static_cast<size_t>(index)], x, y);
    };
    // Item 0 is the selected one, item 1 has an odd index and item 2 an even one.
    EXPECT_TRUE(Near(RGB(0xBB, 0xDC, 0xFD), pixel(0, 150, 3).Colour())) << "selected";
    EXPECT_TRUE(Near(RGB(0xFC, 0xFD, 0xFF), pixel(1, 150, 3).Colour())) << "odd";
    EXPECT_TRUE(Near(RGB(0xFF, 0xFF, 0xFF), pixel(2, 150, 3).Colour())) << "even";
    int ink = 0;
    for (int x = 3; x < 60; ++x)
        for (int y = 6; y < 22; ++y)
            ink += Near(RGB(0x60, 0x65, 0x6F), pixel(1, x, y).Colour(), 40);
    EXPECT_GT(ink, 10) << "item text in its colour";
    EXPECT_TRUE(SaveCanvas(popup, L"combo-list"));

    // Move, press and release over item 2 choose it; the list hides, but its window stays.
    ListMouse(popup, WM_MOUSEMOVE, ItemPoint(popup, 2));
    ListMouse(popup, WM_LBUTTONDOWN, ItemPoint(popup, 2));
    ListMouse(popup, WM_LBUTTONUP, ItemPoint(popup, 2));
    EXPECT_FALSE(popup->IsOpen()) << "hidden, not destroyed";
    EXPECT_TRUE(::IsWindow(list));
    EXPECT_EQ(2, combo->SelectedIndex());
    EXPECT_EQ(L"Cherry", combo->Text());
    EXPECT_EQ(1, window->Count("comboselectchanged", L"combo"));

    // The list is reused and filled again.
    EXPECT_EQ(popup, Open(combo));
    EXPECT_EQ(list, popup->GetHWND());
    EXPECT_EQ(3u, popup->ListView()->Content()->Children().size());
    ::SendMessageW(list, WM_CHAR, VK_ESCAPE, 1);
}

TEST_F(Combo, TheKeysMoveThroughTheListAndEnterChooses) {
    UIComboListWidget* popup = Open(combo);
    ASSERT_NE(nullptr, popup);
    HWND list = popup->GetHWND();
    EXPECT_EQ(0, popup->KeyIndex()) << "starts on the selection";
    ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
    ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
    ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(2, popup->KeyIndex()) << "stops at the last";
    ::SendMessageW(list, WM_KEYDOWN, VK_UP, 1);
    // The hover state follows the key index, and moving raises no event until Enter.
    EXPECT_EQ(1, popup->KeyIndex());
    EXPECT_TRUE(popup->ListView()->Content()->Children()[1]->HasState(kUIStateHover));
    EXPECT_EQ(0, window->Count("comboselectchanged"));
    ::SendMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(L"Banana", combo->Text());
    EXPECT_EQ(1, window->Count("comboselectchanged"));

    // Twenty items, the sixteenth selected: the list opens scrolled so that it is in the
    // middle, with a bar; the keys keep the item they stand on in sight.
    auto* box = Find<UIComboBox>(window, L"long");
    for (int i = 0; i < 20; ++i)
        box->SetAttribute(L"data", L"Item " + std::to_wstring(i));
    box->SelectIndex(15, false);
    UIComboListWidget* long_list = Open(box);
    ASSERT_NE(nullptr, long_list);
    UIScrollVertView* view = long_list->ListView();
    // The view shows eight items: 8 × 28 = 224.
    EXPECT_EQ(224, view->Height());
    EXPECT_TRUE(view->ScrollBar()->HasConfig(UI_CFG_VISIBLE));
    // Item 15 starts at 15 × 28 = 420, so scrolling by 420 - 112 = 308 puts it at 112, half the
    // view height.
    EXPECT_EQ(15 * 28 - 112, view->ScrollBar()->ScrollPos());
    UIControl* fifteenth = view->Content()->Children()[15];
    EXPECT_EQ(112, fifteenth->Position().top + view->Content()->Position().top) << "in the middle";
    for (int i = 0; i < 6; ++i)
        ::SendMessageW(long_list->GetHWND(), WM_KEYDOWN, VK_DOWN, 1);
    // From 15, only four of the six downs move, ending on 19.
    EXPECT_EQ(19, long_list->KeyIndex());
    // The last item's bottom at 20 × 28 = 560 meets the view's bottom at scroll position 560 - 224
    // = 336.
    EXPECT_EQ(20 * 28 - 224, view->ScrollBar()->ScrollPos()) << "the last item in sight";
    ::SendMessageW(long_list->GetHWND(), WM_CHAR, VK_ESCAPE, 1);
    EXPECT_EQ(15, box->SelectedIndex()) << "Escape chooses nothing";
    // The one event counted is from the earlier Enter on the first list.
    EXPECT_EQ(1, window->Count("comboselectchanged"));
}

// A list closed without a choice (Escape, focus loss) hides and chooses nothing, even when an
// item was pressed at the time and released afterwards, or when clicks and keys reach it later.
TEST_F(Combo, AListClosedByEscapeOrFocusLossChoosesNothing) {
    // A second window takes the focus in the focus-loss round.
    HWND elsewhere = MakeOwnerWindow();
    // Round 0 closes with Escape and round 1 by moving the focus. Both rounds start with a key
    // move and a press on item 1.
    for (int way = 0; way < 2; ++way) {
        UIComboListWidget* popup = Open(combo);
        ASSERT_NE(nullptr, popup);
        HWND list = popup->GetHWND();
        ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
        ListMouse(popup, WM_MOUSEMOVE, ItemPoint(popup, 1));
        ListMouse(popup, WM_LBUTTONDOWN, ItemPoint(popup, 1));
        if (way == 0)
            ::SendMessageW(list, WM_CHAR, VK_ESCAPE, 1);
        else
            ::SetFocus(elsewhere);
        EXPECT_FALSE(popup->IsOpen()) << way;
        // Closing also gives up mouse capture, so the release below comes to the hidden list as
        // plain input.
        EXPECT_NE(list, ::GetCapture()) << way;
        ListMouse(popup, WM_LBUTTONUP, ItemPoint(popup, 1));
        EXPECT_EQ(0, window->Count("comboselectchanged")) << way;
        // Input still queued for the list when it closed: a whole click, then Enter.
        ListMouse(popup, WM_LBUTTONDOWN, ItemPoint(popup, 2));
        ListMouse(popup, WM_LBUTTONUP, ItemPoint(popup, 2));
        ::SendMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(0, window->Count("comboselectchanged")) << way;
        EXPECT_EQ(0, combo->SelectedIndex()) << way;
    }
    ::DestroyWindow(elsewhere);
}

TEST_F(Combo, TheListGoesWithItsOwnerWithoutAChoice) {
    UIComboListWidget* popup = Open(combo);
    ASSERT_NE(nullptr, popup);
    HWND list = popup->GetHWND();
    // The serial is read while the object is alive, since the pointer is not used after the window
    // closes; ResolveControl then shows whether the object is gone.
    const int popup_serial = popup->Serial();
    // An item is left pressed when the owner closes.
    ListMouse(popup, WM_LBUTTONDOWN, ItemPoint(popup, 2));
    CloseWindow(window);
    window = nullptr;
    EXPECT_FALSE(::IsWindow(list)) << "no window is left behind";
    EXPECT_EQ(nullptr, ResolveControl(popup_serial)) << "the list object is gone too";
}

TEST_F(Combo, ClickDropOffOpensOnlyFromTheDropArea) {
    auto* box = Find<UIComboBox>(window, L"nodrop");
    // With click-drop off, the text part does nothing and only x 190 opens the list.
    Click(window, ClientPoint(box, 40, 16));
    EXPECT_EQ(nullptr, box->Popup()) << "the text part";
    Click(window, ClientPoint(box, 190, 16));
    ASSERT_NE(nullptr, box->Popup()) << "the drop area";
    EXPECT_TRUE(box->Popup()->IsOpen());
    ::SendMessageW(box->Popup()->GetHWND(), WM_CHAR, VK_ESCAPE, 1);
}

TEST_F(Combo, NearTheBottomOfTheWorkAreaTheListOpensAbove) {
    RECT work = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(window->GetHWND(), nullptr, 40, work.bottom - 80, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UIComboListWidget* popup = Open(combo);
    ASSERT_NE(nullptr, popup);
    RECT place = {};
    ::GetWindowRect(popup->GetHWND(), &place);
    // The host window was moved to 80 pixels above the work area's bottom, so the list's bottom
    // sits on the box's top edge.
    EXPECT_EQ(combo->ScreenRect().top, place.bottom) << "above the box";
    EXPECT_EQ(88, place.bottom - place.top);
    ::SendMessageW(popup->GetHWND(), WM_CHAR, VK_ESCAPE, 1);
}

}  // namespace
