// GDI+ for the lifetime of a scope, ended in the right order: the pack's decoded images are
// GDI+ objects and are freed before GdiplusShutdown.
#pragma once

#include "ui/ui_windows.h"

#include <gdiplus.h>

class UIResoureMgr;

class UIGdiplusSession {
public:
    // Starts GDI+. `images`, when given, is freed of its decoded images before GDI+ ends.
    explicit UIGdiplusSession(UIResoureMgr *images = nullptr);
    ~UIGdiplusSession();
    UIGdiplusSession(const UIGdiplusSession &) = delete;
    UIGdiplusSession &operator=(const UIGdiplusSession &) = delete;

    bool Started() const { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
    UIResoureMgr *images_;
};
