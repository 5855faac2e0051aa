#pragma once
// UI-thread fixture: the test's thread owns a task window and pumps messages until a condition
// holds or a deadline passes. Tests that include this link the foundation library.
#include <windows.h>

#include "foundation/thread_task.h"

#include <functional>

namespace testing_support {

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

// Pumps for a fixed time, for checks that something does NOT happen.
inline void PumpMessagesFor(DWORD ms)
{
    PumpMessagesUntil([] { return false; }, ms);
}

// Owns the process's task window for the life of the fixture.
class UiThreadFixture {
public:
    explicit UiThreadFixture(const wchar_t *class_name = L"ThreadSyn@Wnd")
    {
        created_ = CreateTaskWindow(class_name);
    }
    ~UiThreadFixture()
    {
        if (created_)
            DestroyTaskWindow();
    }
    UiThreadFixture(const UiThreadFixture &) = delete;
    UiThreadFixture &operator=(const UiThreadFixture &) = delete;

    bool created() const { return created_; }
    bool PumpUntil(const std::function<bool()> &done, DWORD timeout_ms = 5000)
    {
        return PumpMessagesUntil(done, timeout_ms);
    }

private:
    bool created_ = false;
};

} // namespace testing_support
