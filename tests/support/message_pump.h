#pragma once
// The message pump of the tests: the test's thread dispatches its own messages (timers, posted
// tasks, window messages) while it waits. Needs only <windows.h>, so stand-in programs use it too.
#include <windows.h>

#include <functional>

namespace testing_support {

// Dispatches every message queued for this thread now.
inline void DispatchQueuedMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Dispatches this thread's messages until `done` returns true or `timeout_ms` has passed.
// Returns the last answer of `done`.
inline bool PumpMessagesUntil(const std::function<bool()> &done, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        // The condition and the deadline are checked after every message, so a queue that
        // never runs dry cannot keep the pump going for ever.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done())
                return true;
            if (GetTickCount64() >= deadline)
                return false;
        }
        if (done())
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now < 20 ? deadline - now : 20),
                                  QS_ALLINPUT);
    }
}

// Dispatches what is queued, then goes on for `ms`, for checks that something does NOT
// happen: the queue is drained at least once even when `ms` is 0 or this process got no
// processor time for that long.
inline void PumpMessagesFor(DWORD ms)
{
    const ULONGLONG deadline = GetTickCount64() + ms;
    DispatchQueuedMessages();
    const ULONGLONG now = GetTickCount64();
    if (now < deadline)
        PumpMessagesUntil([] { return false; }, static_cast<DWORD>(deadline - now));
}

} // namespace testing_support
