#pragma once
// A program run under this test as its debugger, so that the test reads what the program writes
// to the debugger output (OutputDebugString) and sees its exit code; and the input a user gives
// its windows, as real mouse messages.
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DebuggedRun {
public:
    DebuggedRun() = default;
    ~DebuggedRun();
    DebuggedRun(const DebuggedRun &) = delete;
    DebuggedRun &operator=(const DebuggedRun &) = delete;

    // Starts `command_line` in `folder` (its own when empty) as the debugged process; false
    // when it could not be started.
    bool Start(const std::wstring &command_line, const std::wstring &folder = L"");
    DWORD ProcessId() const { return process_id_; }
    // Waits for the process to end; false when it has not ended in time (it is then ended).
    bool WaitForExit(DWORD timeout_ms);
    bool Exited() const;
    DWORD ExitCode() const;
    // The debugger output so far, one entry per call.
    std::vector<std::wstring> Output() const;
    // Waits until `pred` holds for the output.
    bool WaitForOutput(const std::function<bool(const std::vector<std::wstring> &)> &pred,
                       DWORD timeout_ms) const;
    bool WaitForLine(const std::wstring &line, DWORD timeout_ms) const;
    // Ends the process now (for a test that failed half-way).
    void Kill();

private:
    void Loop(std::wstring command_line, std::wstring folder, HANDLE started);

    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::wstring> output_;
    HANDLE process_ = nullptr;
    DWORD process_id_ = 0;
    bool start_failed_ = false;
    bool exited_ = false;
    DWORD exit_code_ = 0;
};

// The first visible top-level window of the process; null when none shows in time.
HWND WaitForProcessWindow(DWORD process_id, DWORD timeout_ms);
// A click of the left button at a client point of a window, as the mouse gives it: the cursor
// is put there, then a move, a press and a release reach the window.
void ClickClient(HWND window, int x, int y);
// Alt+F4 as the system gives it to a window (WM_SYSCOMMAND SC_CLOSE).
void SystemClose(HWND window);
