// A press that its control loses while the button is still down: the control is hidden,
// disabled or taken out of the window. However the capture ends, the control that held it hears
// WM_CAPTURECHANGED once, shows no press and no drag, and acts on nothing that comes later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_combo.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_progress.h"

namespace {

// How a pressed control loses its press, and how it is given back to the mouse afterwards.
struct Loss {
    const char *what;
    void (*lose)(UIControl *parent, UIControl *control);
    void (*give_back)(UIControl *parent, UIControl *control);
};

const Loss kLosses[] = {
    {"hidden", [](UIControl *, UIControl *control) { control->SendMessage(WM_SHOWWINDOW, 0, 0); },
     [](UIControl *, UIControl *control) { control->SendMessage(WM_SHOWWINDOW, 1, 0); }},
    {"disabled", [](UIControl *, UIControl *control) { control->SendMessage(WM_ENABLE, 0, 0); },
     [](UIControl *, UIControl *control) { control->SendMessage(WM_ENABLE, 1, 0); }},
    // As the uninstall script disables a control: the enable bit alone, no message.
    {"enable bit cleared",
     [](UIControl *, UIControl *control) {
         control->SetConfig(UI_CFG_ENABLED, false);
         control->Invalidate(nullptr);
     },
     [](UIControl *, UIControl *control) {
         control->SetConfig(UI_CFG_ENABLED, true);
         control->Invalidate(nullptr);
     }},
    // The test holds a reference, so the control lives on outside the window.
    {"removed", [](UIControl *parent, UIControl *control) { parent->RemoveChild(control); },
     [](UIControl *parent, UIControl *control) {
         control->AddRef();
         parent->AddChild(control);
         control->Invalidate(nullptr);
     }},
};

std::vector<Pixel> ControlPixels(TestWindow *window, UIControl *control)
{
    PaintNow(window);
    std::vector<Pixel> pixels;
    for (int y = 0; y < control->Height(); ++y) {
        for (int x = 0; x < control->Width(); ++x)
            pixels.push_back(ControlPixel(window, control, x, y));
    }
    return pixels;
}

bool SamePixels(const std::vector<Pixel> &a, const std::vector<Pixel> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Colour() != b[i].Colour() || a[i].a != b[i].a)
            return false;
    }
    return true;
}

bool ButtonPressed(UIControl *button)
{
    return button->HasState(kUIStatePressed);
}

bool SliderDragging(UIControl *slider)
{
    return static_cast<UISlider *>(slider)->Dragging();
}

bool DropButtonPressed(UIControl *combo)
{
    return static_cast<UIComboBox *>(combo)->DropPressed();
}

class LostPresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = OpenWindow(L"xml\\press.xml");
        ASSERT_NE(nullptr, window_->GetHWND());
    }
    void TearDown() override
    {
        UIComboBox *combo = Find<UIComboBox>(window_, L"combo");
        if (combo && combo->Popup())
            combo->Popup()->Close();
        CloseWindow(window_);
    }

    bool ListOpen()
    {
        UIComboBox *combo = Find<UIComboBox>(window_, L"combo");
        return combo && combo->Popup() && combo->Popup()->IsOpen();
    }
    std::string NotesSince(size_t from)
    {
        std::string names;
        for (size_t i = from; i < window_->notes.size(); ++i)
            names += window_->notes[i].name + " ";
        return names;
    }
    bool WindowHoldsMouse() { return ::GetCapture() == window_->GetHWND(); }

    TestWindow *window_ = nullptr;
};

TEST_F(LostPresses, AControlHiddenDisabledOrRemovedMidPressDropsItAndActsOnNothingLater)
{
    struct Case {
        const char *what;
        const wchar_t *id;
        POINT press;   // on the control, in its coordinates
        POINT move;    // a later point on the control, with no button held
        bool (*press_kept)(UIControl *control);
    } cases[] = {
        {"button", L"button", {40, 15}, {70, 15}, ButtonPressed},
        {"slider thumb", L"slider", {9, 12}, {150, 12}, SliderDragging},
        {"combo box drop button", L"combo", {190, 16}, {100, 16}, DropButtonPressed},
    };
    for (const Case &c : cases) {
        for (const Loss &loss : kLosses) {
            SCOPED_TRACE(std::string(c.what) + ", " + loss.what + " mid-press");
            UIControl *control = window_->FindById(c.id);
            ASSERT_NE(nullptr, control);
            UIRefGuard hold(control);
            UIControl *parent = control->Parent();
            const int serial = control->Serial();
            const POINT press = ClientPoint(control, c.press.x, c.press.y);
            const POINT later = ClientPoint(control, c.move.x, c.move.y);
            ::SetFocus(nullptr);   // so that a list that opens would show

            MoveTo(window_, press);
            const std::vector<Pixel> unpressed = ControlPixels(window_, control);
            const int value = static_cast<UISlider *>(window_->FindById(L"slider"))->Value();
            Press(window_, press);
            ASSERT_EQ(serial, window_->GetCapture());
            ASSERT_TRUE(WindowHoldsMouse());
            ASSERT_TRUE(c.press_kept(control));
            const size_t notes_before = window_->notes.size();

            loss.lose(parent, control);
            PumpFor(20);              // the mouse move the window posts itself
            MoveTo(window_, later);   // no button held
            EXPECT_EQ(0, window_->GetCapture());
            EXPECT_FALSE(WindowHoldsMouse()) << "the window lets the mouse go";
            EXPECT_FALSE(control->HasState(kUIStatePressed));
            EXPECT_FALSE(c.press_kept(control));

            loss.give_back(parent, control);
            MoveTo(window_, later);
            Release(window_, press);
            MoveTo(window_, press);

            EXPECT_EQ(0, window_->GetCapture());
            EXPECT_FALSE(WindowHoldsMouse());
            EXPECT_FALSE(control->HasState(kUIStatePressed));
            EXPECT_FALSE(c.press_kept(control));
            EXPECT_EQ(value, static_cast<UISlider *>(window_->FindById(L"slider"))->Value())
                << "no move after the loss drags the slider";
            EXPECT_EQ("", NotesSince(notes_before)) << "nothing acts on the later release";
            EXPECT_FALSE(ListOpen()) << "the later release opens no list";
            EXPECT_TRUE(SamePixels(unpressed, ControlPixels(window_, control)))
                << "drawn as before the press";
            if (ListOpen())
                Find<UIComboBox>(window_, L"combo")->Popup()->Close();
        }
    }
}

// A control that takes the capture on a press and lets it go on the release, counting what it
// hears of the capture's end.
ProbeControl *AddCapturingProbe(UIControl *parent, int *capture_changes)
{
    auto *probe = new ProbeControl;
    probe->SetAttribute(L"pos", L"300,140,60,30");
    probe->on_message = [capture_changes](ProbeControl *self, UINT message, WPARAM, LPARAM) {
        IUIContainer *host = self->Host();
        if (message == WM_LBUTTONDOWN && host)
            host->SetCapture(self->Serial());
        if (message == WM_LBUTTONUP && host && host->GetCapture() == self->Serial())
            host->ReleaseCapture();
        if (message == WM_CAPTURECHANGED)
            ++*capture_changes;
        return false;
    };
    parent->AddChild(probe);
    return probe;
}

TEST_F(LostPresses, EveryEndOfACaptureTellsTheControlThatHeldItOnce)
{
    HWND other_window = MakeOwnerWindow();
    ASSERT_NE(nullptr, other_window);
    struct Ending {
        const char *what;
        void (*end)(TestWindow *window, ProbeControl *probe, HWND other_window);
        bool control_goes;   // the window's reference was the last one
    } endings[] = {
        {"its own release",
         [](TestWindow *window, ProbeControl *probe, HWND) { Release(window, Centre(probe)); },
         false},
        {"hidden",
         [](TestWindow *, ProbeControl *probe, HWND) { probe->SendMessage(WM_SHOWWINDOW, 0, 0); },
         false},
        {"parent hidden",
         [](TestWindow *, ProbeControl *probe, HWND) {
             probe->Parent()->SendMessage(WM_SHOWWINDOW, 0, 0);
         },
         false},
        {"disabled",
         [](TestWindow *, ProbeControl *probe, HWND) { probe->SendMessage(WM_ENABLE, 0, 0); },
         false},
        {"parent disabled",
         [](TestWindow *, ProbeControl *probe, HWND) {
             probe->Parent()->SendMessage(WM_ENABLE, 0, 0);
         },
         false},
        {"removed and kept",
         [](TestWindow *, ProbeControl *probe, HWND) {
             probe->AddRef();
             probe->Parent()->RemoveChild(probe);
         },
         false},
        {"removed and destroyed",
         [](TestWindow *, ProbeControl *probe, HWND) { probe->Parent()->RemoveChild(probe); },
         true},
        {"another control captures",
         [](TestWindow *window, ProbeControl *, HWND) {
             window->SetCapture(window->FindById(L"spare")->Serial());
             window->ReleaseCapture();
         },
         false},
        {"another window captures",
         [](TestWindow *, ProbeControl *, HWND other_window) {
             ::SetCapture(other_window);
             ::ReleaseCapture();
         },
         false},
        {"window deactivated",
         [](TestWindow *window, ProbeControl *, HWND) {
             ::SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
         },
         false},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        CloseWindow(window_);
        window_ = OpenWindow(L"xml\\press.xml");
        ASSERT_NE(nullptr, window_->GetHWND());
        int capture_changes = 0;
        bool destroyed = false;
        ProbeControl *probe = AddCapturingProbe(window_->Content(), &capture_changes);
        probe->on_destroyed = [&destroyed] { destroyed = true; };
        const int serial = probe->Serial();
        const POINT centre = Centre(probe);
        MoveTo(window_, centre);
        Press(window_, centre);
        ASSERT_EQ(serial, window_->GetCapture());

        ending.end(window_, probe, other_window);
        PumpFor(20);
        Release(window_, centre);

        EXPECT_EQ(1, capture_changes);
        EXPECT_EQ(0, window_->GetCapture());
        EXPECT_NE(window_->GetHWND(), ::GetCapture());
        EXPECT_EQ(ending.control_goes, destroyed);
        if (!destroyed) {
            // The probe may outlive this pass (it goes with its window); what it reports to
            // does not.
            probe->on_message = nullptr;
            probe->on_destroyed = nullptr;
            if (!probe->Parent())
                probe->Release();   // the reference kept for the removal
        }
    }
    ::DestroyWindow(other_window);
}

}   // namespace
