// The records of one message delivery to a control and of one control event.
#pragma once

#include <string>

#include "ui/ui_windows.h"

class UIControl;

// One synchronous delivery (UIControl::SendMessage), built on the sender's stack.
struct UIEvent {
    HWND hwnd = nullptr;   // the host's native window, or null
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::wstring text;   // empty when sent
    int reserved1 = 0;
    int reserved2 = 0;
    LRESULT result = 0;
    int x = 0;   // low 16 bits of lParam, signed
    int y = 0;   // high 16 bits of lParam, signed
};

// A control event as its bound callback and the host window receive it.
// wParam is always 0; lParam carries a value for "checkchanged" and the scroll-bar events.
struct UINotify {
    UIControl *sender = nullptr;
    std::string name;   // ASCII event name, e.g. "click"
    std::wstring sender_id;
    int wParam = 0;
    int lParam = 0;
    int result = 0;   // the bound callback may set it; FireEvent returns it
};

// The one event receiver a control may bind (UIControl::SetEventCallback).
using UIEventCallback = void (*)(void *receiver, UINotify *notify);
