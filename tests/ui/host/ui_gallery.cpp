// The gallery snapshot: builds the test pack's gallery window (every control of the framework),
// puts its controls into their states (hovered, pressed, selected, disabled, checked, on,
// dragged, scrolled), paints it and saves the window's canvas as a PNG over a light backdrop.
//
//   UiGallery.exe [output.png]      (default: ui-gallery.png two folders above the program)
#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/host/canvas_png.h"
#include "ui/resource_pack.h"
#include "ui/ui_builder.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"
#include "ui/ui_gdiplus.h"
#include "ui/ui_host_wnd.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"

namespace {

std::wstring DefaultOutput() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    for (int i = 0; i < 3; ++i)
        folder = folder.substr(0, folder.find_last_of(L'\\'));
    return folder + L"\\ui-gallery.png";
}

// A list of items in a vertical view, scrolled a little so that its bar shows.
void FillList(UIControl* place) {
    auto* view = new UIScrollVertView;
    place->AddChild(view);
    const wchar_t* items[] = {L"Browser files", L"Shortcuts", L"Taskbar pins", L"Settings",
                              L"Downloads", L"Cache", L"Extensions", L"Crash reports"};
    for (const wchar_t* text : items) {
        auto* item = new UILabel;
        item->SetAttribute(L"height", L"24");
        item->SetAttribute(L"xstart", L"10");
        item->SetAttribute(L"txtattr", L"font=12|clr=#ff344054|vert=1");
        item->SetAttribute(L"txt", text);
        view->Content()->AddChild(item);
    }
    place->Arrange();
    view->ScrollBar()->SetScrollPos(30);
    view->ScrollBar()->FireEvent("scollposchanged", 0, 30);
    view->ScrollBar()->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
}

void SetStates(UIHostWnd* window) {
    for (const wchar_t* id : {L"primary_hover", L"secondary_hover", L"link_hover", L"check_hover"})
        window->FindById(id)->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    static_cast<UISwitch*>(window->FindById(L"switch_on"))->OnClick();
    auto* slider = static_cast<UISlider*>(window->FindById(L"slider"));
    slider->SetValue(60);
    static_cast<UISlider*>(window->FindById(L"slider_disabled"))->SetValue(25);
    // Hover the slider's thumb as the mouse would.
    POINT thumb = {slider->Width() * 60 / 100, slider->Height() / 2};
    for (UIControl* c = slider; c; c = c->Parent()) {
        thumb.x += c->Position().left;
        thumb.y += c->Position().top;
    }
    slider->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(thumb.x, thumb.y));
    FillList(window->FindById(L"list_place"));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring output = argc > 1 ? argv[1] : DefaultOutput();
    UIResoureMgr pack;
    UIGdiplusSession gdiplus(&pack);
    if (!gdiplus.Started() || !pack.LoadPackResource(nullptr, 129)) {
        std::fprintf(stderr, "gallery: GDI+ or the pack is missing\n");
        return 1;
    }
    SetUIResLoader(&pack);

    auto* window = new UIHostWnd(L"xml\\gallery.xml");
    window->SetFlags(UIHostWnd::kFlagLayered);
    HWND hwnd = window->Create(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 24, 24, 100, 100, nullptr);
    if (!hwnd || !window->Content()) {
        std::fprintf(stderr, "gallery: the window could not be built\n");
        return 1;
    }
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetStates(window);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
    ::GdiFlush();

    const DibCanvas& canvas = window->Canvas();
    int result = 1;
    if (SaveCanvasPng(canvas, output, 24)) {
        std::printf("gallery: %d x %d window saved to %ls\n", canvas.width(), canvas.height(),
                    output.c_str());
        result = 0;
    } else {
        std::fprintf(stderr, "gallery: cannot write %ls\n", output.c_str());
    }
    ::DestroyWindow(hwnd);
    window->Release();
    SetUIResLoader(nullptr);
    return result;
}
