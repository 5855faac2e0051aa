#pragma once
// UI-thread fixture: the test's thread owns a task window and pumps messages until a condition
// holds or a deadline passes. Tests that include this link the foundation library.
#include <windows.h>

#include "foundation/thread_task.h"
#include "tests/support/message_pump.h"

#include <functional>

namespace testing_support {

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
