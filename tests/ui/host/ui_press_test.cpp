// Presses and releases across every control that acts on a button-up: a release acts only when
// it ends the control's own press, and a press that is lost (the window deactivated, the
// capture taken by another window or another control) acts on nothing and leaves nothing
// pressed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_combo.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"

namespace {

// How the press ends.
enum class Ending {
    kRelease,               // the release over the control, while it holds the capture
    kDeactivation,          // the window is deactivated, then the button comes up
    kOtherWindowCaptures,   // another window takes the mouse capture
    kOtherControlCaptures,  // another control of the same window takes the capture
    kNoPress,               // a release that no press on the control began
};

const char* EndingName(Ending ending) {
    switch (ending) {
    case Ending::kRelease: return "release";
    case Ending::kDeactivation: return "deactivation";
    case Ending::kOtherWindowCaptures: return "another window captures";
    case Ending::kOtherControlCaptures: return "another control captures";
    default: return "release without press";
    }
}

// How the button is held before the press ends: still where it went down, or dragged out of
// the window and back (the control is then pressed again by hovering while it holds the
// capture, and the window's last mouse message is a move, not the button-down).
enum class Hold { kStill, kOutAndBack };

// The control to press, its window, and another control of that window.
struct Target {
    UIHostWnd* host = nullptr;
    UIControl* control = nullptr;
    UIControl* other = nullptr;
};

class Presses : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\press.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        auto* bar = new UIScrollBar;
        bar->SetAttribute(L"id", L"bar");
        window->Content()->AddChild(bar);
        bar->SetPos(400, 10, 8, 100);
        bar->SetRange(1000);
        bar->SetPage(100);
        other_window = MakeOwnerWindow();
        ASSERT_NE(nullptr, other_window);
    }
    void TearDown() override {
        if (window->GetHWND() && Combo() && Combo()->Popup())
            Combo()->Popup()->Close();
        CloseWindow(window);
        ::DestroyWindow(other_window);
    }

public:
    UIComboBox* Combo() { return Find<UIComboBox>(window, L"combo"); }
    Target InWindow(const wchar_t* id) {
        return Target{window, window->FindById(id), window->FindById(L"spare")};
    }
    bool ListOpen() {
        UIComboListWidget* popup = Combo()->Popup();
        return popup && popup->IsOpen();
    }
    HWND ListWindow() {
        UIComboListWidget* popup = Combo()->Popup();
        return popup ? popup->GetHWND() : nullptr;
    }
    // The item after the selected one in the combo box's list (so that choosing it changes
    // the selection), the list opened by a click when it is closed.
    Target ListItem() {
        if (!ListOpen())
            Click(window, ClientPoint(Combo(), 40, 16));
        UIComboListWidget* popup = Combo()->Popup();
        if (!popup || !popup->IsOpen())
            return Target{};
        const std::vector<UIControl*>& items = popup->ListView()->Content()->Children();
        if (items.size() < 2)
            return Target{};
        const size_t next = static_cast<size_t>(Combo()->SelectedIndex() + 1) % items.size();
        return Target{popup, items[next], items[(next + 1) % items.size()]};
    }

    static void Mouse(UIHostWnd* host, UINT message, POINT client, WPARAM keys = 0) {
        POINT screen = client;
        ::ClientToScreen(host->GetHWND(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::SendMessageW(host->GetHWND(), message, keys, MAKELPARAM(client.x, client.y));
    }
    std::string NewNotes(size_t from) {
        std::string names;
        for (size_t i = from; i < window->notes.size(); ++i)
            names += window->notes[i].name + " ";
        return names;
    }

    TestWindow* window = nullptr;
    HWND other_window = nullptr;
};

TEST_F(Presses, OnlyAReleaseThatEndsTheControlsOwnPressActsAndALostPressActsOnNothing) {
    struct Case {
        const char* what;
        std::function<Target(Presses*)> find;
        POINT at;                   // where it is pressed, in the control's coordinates
        const char* release_event;  // what the release that ends the press raises; null: the
                                    // combo box's list opens
        std::function<bool(UIControl*)> press_kept;  // the control's own record of the press
    } cases[] = {
        {"button", [](Presses* f) { return f->InWindow(L"button"); }, {40, 15}, "click", nullptr},
        {"link", [](Presses* f) { return f->InWindow(L"link"); }, {40, 15}, "click", nullptr},
        {"check box", [](Presses* f) { return f->InWindow(L"check"); }, {40, 15}, "checkchanged",
         nullptr},
        {"radio box", [](Presses* f) { return f->InWindow(L"radio"); }, {40, 15}, "checkchanged",
         nullptr},
        {"switch", [](Presses* f) { return f->InWindow(L"switch"); }, {22, 12}, "click", nullptr},
        {"slider thumb", [](Presses* f) { return f->InWindow(L"slider"); }, {9, 12},
         "sliderendtrack", [](UIControl* c) { return static_cast<UISlider*>(c)->Dragging(); }},
        {"scroll bar thumb", [](Presses* f) { return f->InWindow(L"bar"); }, {4, 16},
         "scollendtrack", [](UIControl* c) { return static_cast<UIScrollBar*>(c)->Dragging(); }},
        {"combo box drop button", [](Presses* f) { return f->InWindow(L"combo"); }, {190, 16},
         nullptr, [](UIControl* c) { return static_cast<UIComboBox*>(c)->DropPressed(); }},
        {"combo box field", [](Presses* f) { return f->InWindow(L"combo"); }, {40, 16}, nullptr,
         nullptr},
        {"combo box list item", [](Presses* f) { return f->ListItem(); }, {30, 14},
         "comboselectchanged", nullptr},
    };
    const Ending endings[] = {Ending::kRelease, Ending::kDeactivation,
                              Ending::kOtherWindowCaptures, Ending::kOtherControlCaptures,
                              Ending::kNoPress};
    for (const Case& c : cases) {
        for (Hold hold : {Hold::kStill, Hold::kOutAndBack}) {
            for (Ending ending : endings) {
                if (ending == Ending::kNoPress && hold == Hold::kOutAndBack)
                    continue;
                SCOPED_TRACE(std::string(c.what) + ", " +
                             (hold == Hold::kStill ? "held still" : "dragged out and back") +
                             ", " + EndingName(ending));
                Target t = c.find(this);
                ASSERT_NE(nullptr, t.control);
                const int serial = t.control->Serial();
                const bool in_list = t.host != window;
                if (!in_list)
                    ::SetFocus(nullptr);   // so that a list taking the focus shows
                const POINT at = ClientPoint(t.control, c.at.x, c.at.y);
                Mouse(t.host, WM_MOUSEMOVE, at);
                if (ending != Ending::kNoPress) {
                    Mouse(t.host, WM_LBUTTONDOWN, at, MK_LBUTTON);
                    if (hold == Hold::kOutAndBack) {
                        ::SendMessageW(t.host->GetHWND(), WM_MOUSELEAVE, 0, 0);
                        Mouse(t.host, WM_MOUSEMOVE, at, MK_LBUTTON);
                        EXPECT_TRUE(t.control->HasState(kUIStatePressed))
                            << "back over the control that holds the capture";
                    }
                    ASSERT_EQ(serial, t.host->GetCapture()) << "the press takes the capture";
                    if (c.press_kept) {
                        ASSERT_TRUE(c.press_kept(t.control));
                    }
                }
                const size_t notes_before = window->notes.size();
                const int events_before = c.release_event ? window->Count(c.release_event) : 0;

                switch (ending) {
                case Ending::kDeactivation:
                    ::SendMessageW(t.host->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
                    break;
                case Ending::kOtherWindowCaptures:
                    ::SetCapture(other_window);
                    ::ReleaseCapture();
                    break;
                case Ending::kOtherControlCaptures:
                    ASSERT_EQ(serial, t.host->SetCapture(t.other->Serial()));
                    t.host->ReleaseCapture();
                    break;
                default:
                    break;
                }
                const bool lost = ending != Ending::kRelease && ending != Ending::kNoPress;
                if (lost) {
                    EXPECT_NE(serial, t.host->GetCapture()) << "the press is lost";
                    EXPECT_FALSE(t.control->HasState(kUIStatePressed)) << "before the release";
                    if (c.press_kept) {
                        EXPECT_FALSE(c.press_kept(t.control)) << "before the release";
                    }
                }
                Mouse(t.host, WM_LBUTTONUP, at);

                EXPECT_EQ(0, t.host->GetCapture());
                EXPECT_FALSE(t.control->HasState(kUIStatePressed));
                if (c.press_kept) {
                    EXPECT_FALSE(c.press_kept(t.control));
                }
                if (ending == Ending::kRelease) {
                    if (c.release_event) {
                        EXPECT_EQ(events_before + 1, window->Count(c.release_event));
                    } else {
                        EXPECT_TRUE(ListOpen()) << "the release opens the list";
                    }
                } else {
                    EXPECT_EQ("", NewNotes(notes_before)) << "nothing acts on the release";
                    if (!in_list) {
                        EXPECT_FALSE(ListOpen()) << "no list opens";
                        EXPECT_TRUE(ListWindow() == nullptr || ::GetFocus() != ListWindow())
                            << "and none takes the keyboard focus";
                    }
                }
                if (UIComboListWidget* popup = Combo()->Popup()) {
                    if (!in_list)
                        popup->Close();
                }
            }
        }
    }
}

}  // namespace
