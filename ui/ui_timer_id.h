// Window timer ids that belong to controls: bit 31 set, the timer number (0 to 127) in bits
// 24 to 30 and the low 24 bits of the control's serial in bits 0 to 23. The host window turns
// such a timer back into a WM_TIMER for the control (wparam = the timer number).
#pragma once

#include "ui/ui_windows.h"

constexpr UINT_PTR MakeControlTimerId(int serial, int number)
{
    return static_cast<UINT_PTR>(0x80000000u | (static_cast<UINT>(number) & 0x7F) << 24 |
                                 (static_cast<UINT>(serial) & 0xFFFFFF));
}

constexpr bool IsControlTimerId(UINT_PTR id)
{
    return (id & 0x80000000u) != 0 && (static_cast<unsigned long long>(id) >> 32) == 0;
}

constexpr int ControlTimerSerial(UINT_PTR id)
{
    return static_cast<int>(id & 0xFFFFFF);
}

constexpr int ControlTimerNumber(UINT_PTR id)
{
    return static_cast<int>((id >> 24) & 0x7F);
}

// Timer number 1 of a host's own root control blinks the caret.
constexpr int kCaretBlinkTimerNumber = 1;
