/*
 * Implements the out-of-line parts of the test host and helpers: capture that refuses unknown or
 * disabled controls, a timer firing that reaches the caret only for the root's blink timer, a
 * scoped keyboard state and rectangle text.
 */
#include "ui_test_support.h"

#include <cstring>

#include "ui/ui_registry.h"
#include "ui/ui_timer_id.h"

int FakeHost::SetCapture(int serial) {
    UIControl* control = ResolveControl(serial);
    // A refused capture returns 0 and leaves the current capture as it was.
    if (!control || control->HasState(kUIStateDisabled))
        return 0;
    int previous = capture;
    capture = serial;
    return previous;
}

void FakeHost::FireTimer(UINT_PTR id) {
    if (timers.count(id) == 0)
        return;
    if (ControlTimerSerial(id) == root_->Serial() &&
        ControlTimerNumber(id) == kCaretBlinkTimerNumber)
        caret.OnBlinkTimer();
}

HeldKeys::HeldKeys(bool shift, bool control) {
    ::GetKeyboardState(saved_);
    BYTE keys[256];
    std::memcpy(keys, saved_, sizeof(keys));
    // 0x80 is the high bit GetKeyState reports for a key held down; 0 reports it up.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

HeldKeys::~HeldKeys() {
    ::SetKeyboardState(saved_);
}

std::string RectText(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}
