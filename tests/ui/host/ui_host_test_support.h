// Host windows built from the test pack (tests/ui/host/pack, embedded as PAK 129), real input
// messages, and the window's canvas read back pixel by pixel.
#pragma once

#include "ui/ui_windows.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ui/resource_pack.h"
#include "ui/ui_control.h"
#include "ui/ui_host_wnd.h"

// The state colours of the test pack's strips (tests/ui/host/make_pack_images.py).
constexpr COLORREF kBlueFrames[4] = {RGB(0x2D, 0x7F, 0xF9), RGB(0x4B, 0x93, 0xFA),
                                     RGB(0x1F, 0x6A, 0xD9), RGB(0xB8, 0xC4, 0xD6)};
constexpr COLORREF kTrackColour = RGB(0xE4, 0xE7, 0xEC);

// One canvas pixel: its colour and alpha.
struct Pixel {
    BYTE r, g, b, a;
    COLORREF Colour() const { return RGB(r, g, b); }
};
std::string PixelText(const Pixel& pixel);
// "left,top,right,bottom", for readable failures.
std::string RectText(const RECT& rect);
// Whether two colours differ by at most `slack` in each channel.
bool Near(COLORREF a, COLORREF b, int slack = 2);

// A control class for layouts ("UIProbe") that records what it receives, the order in which
// it saw its attributes, children and WM_CREATE, and lets a test act inside its handling.
class ProbeControl : public UIControl {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const char* GetClassName() override { return "UIProbe"; }
    bool IsFocusGroup() override { return focus_group; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
    LRESULT OnCreate(LPARAM lParam) override;
    int Count(UINT message) const;
    const Received* Last(UINT message) const;

    bool focus_group = false;
    std::vector<Received> received;
    std::vector<std::wstring> attributes;     // names in the order they came
    size_t children_at_first_attribute = 0;
    size_t children_at_create = 0;
    // Runs before the base handling; true ends the delivery as handled.
    std::function<bool(ProbeControl*, UINT, WPARAM, LPARAM)> on_message;
    // Called when the control is destroyed.
    std::function<void()> on_destroyed;
    // The ids of the probes that got WM_CREATE, in order, for every probe of the program.
    static std::vector<std::wstring>& CreationLog();
    ~ProbeControl() override {
        if (on_destroyed)
            on_destroyed();
    }
};
// The probe registered as "UIProbe" (after the built-in classes).
void RegisterProbeClass();

// A host window that records the events reaching it and can act on them.
class TestWindow : public UIHostWnd {
public:
    struct Note {
        std::wstring id;
        std::string name;
        int lParam;
    };
    explicit TestWindow(const std::wstring& layout) : UIHostWnd(layout) {}
    LRESULT OnNotify(UINotify* notify) override;
    bool WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                    int reserved) override;

    // How many events of that name (from that sender id, when given) arrived.
    int Count(const std::string& name, const std::wstring& id = L"") const;
    std::vector<std::string> Names() const;

    std::vector<Note> notes;
    std::function<void(UINotify*)> on_notify;
    // Whether the window procedure handled the last message of this kind itself.
    std::map<UINT, bool> handled;
};

// The pack of this test program and GDI+ for the whole program (a gtest environment).
UIResoureMgr& TestPack();

// A loader of layout files given by the test (UTF-8 text by name), with the images of the
// test pack; the process's loader while it lives.
class LayoutFiles : public UIResLoader {
public:
    LayoutFiles();
    ~LayoutFiles() override;
    void Add(const std::wstring& name, const std::string& utf8) { files_[name] = utf8; }
    std::string GetData(const std::wstring& name) override;
    SkinBitmap* GetImage(const std::wstring& name) override;

private:
    std::map<std::wstring, std::string> files_;
    UIResLoader* previous_;
};

// A 32-bit canvas with a GDI+ graphics on it, transparent to start with.
class PaintSurface {
public:
    PaintSurface(int width, int height);
    ~PaintSurface();
    Gdiplus::Graphics& graphics() { return *graphics_; }
    Pixel At(int x, int y);
    // The box around every pixel with alpha above `threshold`; empty when there is none.
    RECT InkBox(int threshold = 40);
    void Clear();

private:
    DibCanvas canvas_;
    Gdiplus::Graphics* graphics_;
};

// Creates a layered window for `layout` at (x, y) on the screen, shown without activation and
// painted. The caller holds one reference. (Windows that were activated, or own others, take
// the X server two seconds to go under Wine without a window manager; a test that needs the
// window active activates it itself.)
TestWindow* OpenWindow(const std::wstring& layout, HWND owner = nullptr, int x = 40, int y = 40);
// An owner for modal windows: a hidden plain window.
HWND MakeOwnerWindow();
// Destroys the window (when it still exists) and lets go of the caller's reference.
void CloseWindow(TestWindow* window);
// Paints the window now, the whole of it.
void PaintNow(TestWindow* window);
// A pixel of the canvas, in client coordinates.
Pixel CanvasPixel(TestWindow* window, int x, int y);
// Saves the window's canvas over a light backdrop as "<name>.png" in the folder "canvas"
// beside the test programs' folder (build/x64/tests/canvas), for looking at; false when it
// cannot be written.
bool SaveCanvas(UIHostWnd* window, const std::wstring& name);
// A control's point (x, y in the control's coordinates) in client coordinates.
POINT ClientPoint(UIControl* control, int x, int y);
// The control's centre in client coordinates.
POINT Centre(UIControl* control);
// A pixel of the canvas at a point of a control.
Pixel ControlPixel(TestWindow* window, UIControl* control, int x, int y);
template <class T>
T* Find(TestWindow* window, const std::wstring& id) {
    return static_cast<T*>(window->FindById(id));
}

// Real input, sent to the window's procedure as Windows would: the cursor is put there first
// (so that leave tracking sees it over the window).
void MouseMessage(TestWindow* window, UINT message, POINT client, WPARAM wParam = 0);
void MoveTo(TestWindow* window, POINT client);
void Press(TestWindow* window, POINT client);
void Release(TestWindow* window, POINT client);
// A move to the point, a press and a release.
void Click(TestWindow* window, POINT client);
void KeyDown(TestWindow* window, WPARAM key);
// The wheel at a client point (the message carries screen coordinates); horizontal for
// WM_MOUSEHWHEEL.
LRESULT Wheel(TestWindow* window, UINT message, POINT client, short delta);

// Holds the thread's keyboard state so that GetKeyState sees the given keys down.
class HeldKeys {
public:
    explicit HeldKeys(std::initializer_list<int> keys);
    ~HeldKeys();

private:
    BYTE saved_[256];
};

// Pumps this thread's messages until `done` or the time limit.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000);
void PumpFor(DWORD ms);
