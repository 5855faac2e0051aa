#include "tests/uninstaller/debugged_run.h"

#include <vector>

namespace {

std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO &info)
{
    const size_t units = info.nDebugStringLength;
    if (!units)
        return std::wstring();
    if (info.fUnicode) {
        std::vector<wchar_t> text(units + 1, 0);
        SIZE_T read = 0;
        ReadProcessMemory(process, info.lpDebugStringData, text.data(), units * sizeof(wchar_t), &read);
        return std::wstring(text.data());
    }
    std::vector<char> text(units + 1, 0);
    SIZE_T read = 0;
    ReadProcessMemory(process, info.lpDebugStringData, text.data(), units, &read);
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), -1, &wide[0], length);
    return std::wstring(wide.c_str());
}

} // namespace

DebuggedRun::~DebuggedRun()
{
    if (thread_.joinable()) {
        if (!WaitForExit(20000))
            Kill();
        thread_.join();
    }
    if (process_)
        CloseHandle(process_);
}

bool DebuggedRun::Start(const std::wstring &command_line, const std::wstring &folder)
{
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread(&DebuggedRun::Loop, this, command_line, folder, started);
    WaitForSingleObject(started, 30000);
    CloseHandle(started);
    std::lock_guard<std::mutex> hold(lock_);
    return process_ && !start_failed_;
}

// The debugger: the thread that started the process must be the one that waits for its events.
void DebuggedRun::Loop(std::wstring command_line, std::wstring folder, HANDLE started)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            start_failed_ = true;
        }
        SetEvent(started);
        return;
    }
    CloseHandle(info.hThread);
    {
        std::lock_guard<std::mutex> hold(lock_);
        process_ = info.hProcess;
        process_id_ = info.dwProcessId;
    }
    SetEvent(started);
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 1000)) {
            if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0)
                break;
            continue;
        }
        DWORD status = DBG_CONTINUE;
        bool done = false;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            std::wstring text = ReadDebugString(info.hProcess, event.u.DebugString);
            std::lock_guard<std::mutex> hold(lock_);
            output_.push_back(text);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT: {
            std::lock_guard<std::mutex> hold(lock_);
            exited_ = true;
            exit_code_ = event.u.ExitProcess.dwExitCode;
            done = true;
            break;
        }
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (done)
            break;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (!exited_) {
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        exit_code_ = code;
        exited_ = true;
    }
}

bool DebuggedRun::WaitForExit(DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!Exited()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
    return true;
}

bool DebuggedRun::Exited() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return exited_ || start_failed_;
}

DWORD DebuggedRun::ExitCode() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return exit_code_;
}

std::vector<std::wstring> DebuggedRun::Output() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return output_;
}

bool DebuggedRun::WaitForOutput(const std::function<bool(const std::vector<std::wstring> &)> &pred,
                                DWORD timeout_ms) const
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (pred(Output()))
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
}

bool DebuggedRun::WaitForLine(const std::wstring &line, DWORD timeout_ms) const
{
    return WaitForOutput(
        [&](const std::vector<std::wstring> &lines) {
            for (const std::wstring &seen : lines) {
                if (seen == line)
                    return true;
            }
            return false;
        },
        timeout_ms);
}

void DebuggedRun::Kill()
{
    HANDLE process = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        process = process_;
    }
    if (process)
        TerminateProcess(process, 99);
}

namespace {

struct WindowSearch {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<WindowSearch *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process_id && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND WaitForProcessWindow(DWORD process_id, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        WindowSearch search = {process_id, nullptr};
        EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        if (GetTickCount64() >= deadline)
            return nullptr;
        Sleep(50);
    }
}

void ClickClient(HWND window, int x, int y)
{
    POINT screen = {x, y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    LPARAM at = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

void SystemClose(HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}
