// Repaint speed: a 640 x 480 window of 60 controls (pack/xml/bench.xml) repainted whole,
// against one GDI+ draw of a 640 x 480 image into the same canvas. Rounds of the two alternate;
// the best round of each counts.
//
//   UiRepaintBench.exe [rounds] [repaints per round]
#include "ui/ui_windows.h"

#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>

#include "ui/resource_pack.h"
#include "ui/ui_gdiplus.h"
#include "ui/ui_host_wnd.h"

namespace {

// The result is in milliseconds: the counter is divided by the counter frequency, which is queried
// on each call, and scaled by 1000.
double Now() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Counts the given control plus every descendant, recursively, so the root itself is included in
// the total.
int CountControls(UIControl* control) {
    int count = 1;
    for (UIControl* child : control->Children())
        count += CountControls(child);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // The defaults are 7 rounds of 40 repaints; atoi turns a non-numeric argument into 0.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const int repaints = argc > 2 ? std::atoi(argv[2]) : 40;
    UIResoureMgr pack;
    UIGdiplusSession gdiplus(&pack);
    // The program exits with code 1 if GDI+ did not start or the pack could not be loaded; both
    // are needed before any window can load its XML.
    if (!gdiplus.Started() || !pack.LoadPackResource(nullptr, 129))
        return 1;
    // The pack is registered as the resource loader so the window can find xml\bench.xml and its
    // images; it is unregistered again before exit.
    SetUIResLoader(&pack);

    auto* window = new UIHostWnd(L"xml\\bench.xml");
    window->SetFlags(UIHostWnd::kFlagLayered);
    HWND hwnd = window->Create(WS_POPUP, 0, 0, 100, 100, nullptr);
    if (!hwnd || !window->Content())
        return 1;
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
    const DibCanvas& canvas = window->Canvas();

    // The image: an opaque 640 x 480 picture with some variety in it.
    Gdiplus::Bitmap image(640, 480, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&image);
        Gdiplus::LinearGradientBrush brush(Gdiplus::Point(0, 0), Gdiplus::Point(640, 480),
                                           Gdiplus::Color(255, 0x2D, 0x7F, 0xF9),
                                           Gdiplus::Color(255, 0xF9, 0xFA, 0xFB));
        graphics.FillRectangle(&brush, 0, 0, 640, 480);
    }

    // Both bests start far above any real time, so the first round always replaces them.
    double repaint_best = 1e300, image_best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        double started = Now();
        // InvalidateRect followed by UpdateWindow sends WM_PAINT synchronously, so each iteration
        // times one full repaint of the tree and its presentation.
        for (int i = 0; i < repaints; ++i) {
            ::InvalidateRect(hwnd, nullptr, FALSE);
            ::UpdateWindow(hwnd);
        }
        double each = (Now() - started) / repaints;
        if (each < repaint_best)
            repaint_best = each;

        started = Now();
        for (int i = 0; i < repaints; ++i) {
            // Through the canvas as the window paints it.
            Gdiplus::Graphics graphics(canvas.surface());
            graphics.DrawImage(&image, 0, 0, 640, 480);
        }
        ::GdiFlush();
        each = (Now() - started) / repaints;
        if (each < image_best)
            image_best = each;
    }
    std::printf("window: %d x %d, %d controls under the root\n", canvas.width(), canvas.height(),
                CountControls(window->Content()));
    std::printf("full repaint (WM_PAINT: tree and presentation): %7.3f ms\n", repaint_best);
    std::printf("one GDI+ draw of a 640 x 480 image:              %7.3f ms\n", image_best);
    std::printf("ratio repaint / image draw: %.2f (aim: at most 4), best of %d rounds of %d\n",
                repaint_best / image_best, rounds, repaints);
    ::DestroyWindow(hwnd);
    // The window object is released only after its HWND has been destroyed.
    window->Release();
    SetUIResLoader(nullptr);
    return 0;
}
