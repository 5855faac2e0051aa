// Process-wide registry of live controls: serials are weak handles to controls.
#pragma once

#include <map>

#include "ui/ui_windows.h"

class UIControl;

// Serial 0 means "no control" wherever a serial is stored. Serials start at 1 and are never
// given out twice in a process. Whoever holds a serial resolves it each time it is used and
// treats a null answer as an empty handle; the lock is held for the look-up only.
class UIControlRegistry {
public:
    // Created on first use, never destroyed.
    static UIControlRegistry &Instance();

    int Register(UIControl *control);
    void Unregister(int serial);
    UIControl *Resolve(int serial);

    UIControlRegistry(const UIControlRegistry &) = delete;
    UIControlRegistry &operator=(const UIControlRegistry &) = delete;

private:
    UIControlRegistry();

    CRITICAL_SECTION lock_;
    int next_serial_ = 1;
    std::map<int, UIControl *> controls_;
};

// Shorthand for UIControlRegistry::Instance().Resolve(serial).
UIControl *ResolveControl(int serial);
