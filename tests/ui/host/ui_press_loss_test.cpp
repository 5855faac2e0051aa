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

void Hide(UIControl *, UIControl *control)
{
    control->SendMessage(WM_SHOWWINDOW, 0, 0);
}

void Show(UIControl *, UIControl *control)
{
    control->SendMessage(WM_SHOWWINDOW, 1, 0);
}

void Disable(UIControl *, UIControl *control)
{
    control->SendMessage(WM_ENABLE, 0, 0);
}

void Enable(UIControl *, UIControl *control)
{
    control->SendMessage(WM_ENABLE, 1, 0);
}

// As the uninstall script disables and enables a control: the enable bit alone, no message.
void ClearEnableBit(UIControl *, UIControl *control)
{
    control->SetConfig(UI_CFG_ENABLED, false);
    control->Invalidate(nullptr);
}

void SetEnableBit(UIControl *, UIControl *control)
{
    control->SetConfig(UI_CFG_ENABLED, true);
    control->Invalidate(nullptr);
}

// The same through the "enable" and "visible" attributes of the panel the control sits in:
// hit-testing refuses the panel's whole subtree, and so must the capture.
void ClearParentEnableBit(UIControl *parent, UIControl *)
{
    parent->SetAttribute(L"enable", L"false");
    parent->Invalidate(nullptr);
}

void SetParentEnableBit(UIControl *parent, UIControl *)
{
    parent->SetAttribute(L"enable", L"true");
    parent->Invalidate(nullptr);
}

// The panel that holds the control's panel: hit-testing refuses the subtree of any ancestor.
void ClearOuterPanelEnableBit(UIControl *parent, UIControl *)
{
    parent->Parent()->SetAttribute(L"enable", L"false");
    parent->Parent()->Invalidate(nullptr);
}

void SetOuterPanelEnableBit(UIControl *parent, UIControl *)
{
    parent->Parent()->SetAttribute(L"enable", L"true");
    parent->Parent()->Invalidate(nullptr);
}

void ClearParentVisibleBit(UIControl *parent, UIControl *)
{
    parent->Invalidate(nullptr);   // while it can still be invalidated
    parent->SetAttribute(L"visible", L"false");
}

void SetParentVisibleBit(UIControl *parent, UIControl *)
{
    parent->SetAttribute(L"visible", L"true");
    parent->Invalidate(nullptr);
}

// The caller holds a reference, so the control lives on outside the window.
void Remove(UIControl *parent, UIControl *control)
{
    parent->RemoveChild(control);
}

void PutBack(UIControl *parent, UIControl *control)
{
    control->AddRef();
    parent->AddChild(control);
    control->Invalidate(nullptr);
}

// How a pressed control loses its press, and how it is given back to the mouse afterwards.
struct Loss {
    const char *what;
    void (*lose)(UIControl *parent, UIControl *control);
    void (*give_back)(UIControl *parent, UIControl *control);
    bool at_once;   // the press ends with the loss itself, not at the next mouse message
};

const Loss kLosses[] = {
    {"hidden", Hide, Show, true},
    {"disabled", Disable, Enable, true},
    {"enable bit cleared", ClearEnableBit, SetEnableBit, false},
    {"parent panel's enable bit cleared", ClearParentEnableBit, SetParentEnableBit, false},
    {"parent panel's visible bit cleared", ClearParentVisibleBit, SetParentVisibleBit, false},
    {"enable bit cleared on the panel two levels up", ClearOuterPanelEnableBit,
     SetOuterPanelEnableBit, false},
    {"removed", Remove, PutBack, true},
};

// The control's pixels as the window paints it now, row by row (read straight from the canvas:
// a read per pixel flushes GDI every time).
std::vector<Pixel> ControlPixels(TestWindow *window, UIControl *control)
{
    PaintNow(window);
    ::GdiFlush();
    const DibCanvas &canvas = window->Canvas();
    const POINT origin = ClientPoint(control, 0, 0);
    std::vector<Pixel> pixels;
    for (int y = origin.y; y < origin.y + control->Height(); ++y) {
        for (int x = origin.x; x < origin.x + control->Width(); ++x) {
            if (!canvas.bits() || x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height())
                continue;
            const BYTE *p = canvas.bits() + (static_cast<size_t>(y) * canvas.width() + x) * 4;
            pixels.push_back(Pixel{p[2], p[1], p[0], p[3]});
        }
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
    void TearDown() override { CloseTestWindow(); }

    void OpenTestWindow()
    {
        CloseTestWindow();
        window_ = OpenWindow(L"xml\\press.xml");
    }
    void CloseTestWindow()
    {
        if (!window_)
            return;
        UIComboBox *combo = Find<UIComboBox>(window_, L"combo");
        if (combo && combo->Popup())
            combo->Popup()->Close();
        CloseWindow(window_);
        window_ = nullptr;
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
    // One window for all the cases (a window that took the focus takes seconds to go under
    // Wine); each case starts with the slider at 0 and the list closed.
    OpenTestWindow();
    ASSERT_NE(nullptr, window_->GetHWND());
    UISlider *slider = Find<UISlider>(window_, L"slider");
    for (const Case &c : cases) {
        for (const Loss &loss : kLosses) {
            SCOPED_TRACE(std::string(c.what) + ", " + loss.what + " mid-press");
            slider->SetValue(0);
            if (ListOpen())
                Find<UIComboBox>(window_, L"combo")->Popup()->Close();
            UIControl *control = window_->FindById(c.id);
            ASSERT_NE(nullptr, control);
            UIRefGuard hold(control);
            UIControl *parent = control->Parent();
            ASSERT_EQ(window_->FindById(L"panel"), parent) << "the control lies two panels deep";
            const int serial = control->Serial();
            const POINT press = ClientPoint(control, c.press.x, c.press.y);
            const POINT later = ClientPoint(control, c.move.x, c.move.y);
            ::SetFocus(nullptr);   // so that a list that opens would show

            MoveTo(window_, press);
            const std::vector<Pixel> unpressed = ControlPixels(window_, control);
            Press(window_, press);
            ASSERT_EQ(serial, window_->GetCapture());
            ASSERT_TRUE(WindowHoldsMouse());
            ASSERT_TRUE(c.press_kept(control));
            const size_t notes_before = window_->notes.size();

            const auto expect_press_dropped = [&](const char *when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(0, window_->GetCapture());
                EXPECT_FALSE(WindowHoldsMouse()) << "the window lets the mouse go";
                EXPECT_FALSE(control->HasState(kUIStatePressed));
                EXPECT_FALSE(c.press_kept(control));
            };
            loss.lose(parent, control);
            if (loss.at_once)
                expect_press_dropped("right after the loss");
            PumpFor(20);   // the mouse move the window posts itself
            MoveTo(window_, later);
            expect_press_dropped("after a move with no button held");

            loss.give_back(parent, control);
            MoveTo(window_, later);
            Release(window_, press);
            MoveTo(window_, press);
            expect_press_dropped("after a later release");
            EXPECT_EQ(0, slider->Value()) << "no move after the loss drags the slider";
            EXPECT_EQ("", NotesSince(notes_before)) << "nothing acts on the later release";
            EXPECT_FALSE(ListOpen()) << "the later release opens no list";
            EXPECT_TRUE(SamePixels(unpressed, ControlPixels(window_, control)))
                << "drawn as before the press";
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
             EXPECT_EQ(window->GetHWND(), ::GetCapture())
                 << "the window keeps the mouse while the capture passes between its controls";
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
        OpenTestWindow();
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
        EXPECT_EQ(1, capture_changes) << "told when the capture ends";
        EXPECT_EQ(0, window_->GetCapture());
        EXPECT_NE(window_->GetHWND(), ::GetCapture());
        EXPECT_EQ(ending.control_goes, destroyed);

        PumpFor(20);
        Release(window_, centre);
        EXPECT_EQ(1, capture_changes) << "and never again";
        EXPECT_EQ(0, window_->GetCapture());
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
