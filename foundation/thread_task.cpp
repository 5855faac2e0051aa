#include "foundation/thread_task.h"

#include <string>
#include <vector>
#include <unordered_map>

#include "foundation/section_lock.h"

namespace {

const wchar_t kWindowProperty[] = L"obj";

enum class Delivery { kPosted, kSent };

struct Outstanding {
    Delivery delivery;
    unsigned long long serial;
};

// Process-wide state of the task window. Never freed: workers may still deliver while the
// process ends.
struct TaskWindowState {
    CriticalSection lock;
    HWND window = nullptr;
    std::wstring class_name;
    HINSTANCE instance = nullptr;
    unsigned long long last_serial = 0;
    std::unordered_map<ThreadTask *, Outstanding> outstanding;   // issued, not yet run or freed
};

TaskWindowState &State()
{
    static TaskWindowState *state = new TaskWindowState();
    return *state;
}

// The module that holds this code: the window class must name it, not the host executable.
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThreadTaskWndProc), &module);
    return module;
}

struct Issued {
    HWND window = nullptr;
    unsigned long long serial = 0;
};

// Registers `task` for delivery to the current window. Without a window the task is deleted
// and the result's window is null.
Issued Issue(ThreadTask *task, Delivery delivery)
{
    TaskWindowState &state = State();
    Issued issued;
    {
        SectionLock lock(state.lock);
        if (state.window) {
            issued.window = state.window;
            issued.serial = ++state.last_serial;
            state.outstanding[task] = Outstanding{delivery, issued.serial};
        }
    }
    if (!issued.window)
        delete task;
    return issued;
}

// Takes `task` back from the outstanding set; false when it was already taken. A serial
// other than 0 must match, so a sender never takes a later task that reuses the address.
bool Withdraw(ThreadTask *task, unsigned long long serial)
{
    TaskWindowState &state = State();
    SectionLock lock(state.lock);
    auto found = state.outstanding.find(task);
    if (found == state.outstanding.end() || (serial != 0 && found->second.serial != serial))
        return false;
    state.outstanding.erase(found);
    return true;
}

void FreeUndelivered(ThreadTask *task, unsigned long long serial)
{
    if (Withdraw(task, serial))
        delete task;
}

void RunTask(ThreadTask *task)
{
    try {
        task->Run();
    } catch (...) {
        // A failing task must not unwind into the message loop of the host.
    }
    if (!task->keep)
        delete task;
}

// Removes the posted tasks still waiting in this thread's queue for `window`.
void DrainQueuedTasks(HWND window)
{
    MSG message;
    while (PeekMessageW(&message, window, WM_THREADTASK, WM_THREADTASK, PM_REMOVE))
        FreeUndelivered(reinterpret_cast<ThreadTask *>(message.lParam), 0);
}

// Frees posted tasks whose poster raced with the destruction; sent tasks belong to their
// senders, who free them when the send fails.
void FreeStrandedPostedTasks()
{
    TaskWindowState &state = State();
    std::vector<ThreadTask *> stranded;
    {
        SectionLock lock(state.lock);
        for (auto it = state.outstanding.begin(); it != state.outstanding.end();) {
            if (it->second.delivery == Delivery::kPosted) {
                stranded.push_back(it->first);
                it = state.outstanding.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (ThreadTask *task : stranded)
        delete task;
}

// Stops `window` from running tasks and frees the posted ones it will never run.
void RetireWindow(HWND window)
{
    // Without the property the window runs nothing more: a send that arrives while the queue
    // drains falls through to the default procedure and its sender frees the task.
    RemovePropW(window, kWindowProperty);
    DrainQueuedTasks(window);
}

// The window is being destroyed by someone other than DestroyTaskWindow.
void ForgetDestroyedWindow(HWND window)
{
    TaskWindowState &state = State();
    {
        SectionLock lock(state.lock);
        if (state.window != window)
            return;
        state.window = nullptr;
    }
    RetireWindow(window);
    FreeStrandedPostedTasks();
}

} // namespace

LRESULT CALLBACK ThreadTaskWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCDESTROY)
        ForgetDestroyedWindow(window);
    if (message != WM_THREADTASK || !GetPropW(window, kWindowProperty))
        return DefWindowProcW(window, message, wparam, lparam);
    ThreadTask *task = reinterpret_cast<ThreadTask *>(lparam);
    if (!task || !Withdraw(task, 0))
        return 0;   // not a task this process issued
    RunTask(task);
    return 1;
}

bool CreateTaskWindow(const wchar_t *class_name)
{
    if (!class_name || !*class_name)
        return false;
    TaskWindowState &state = State();
    {
        SectionLock lock(state.lock);
        if (state.window)
            return false;
    }

    HINSTANCE instance = ThisModule();
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = ThreadTaskWndProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);   // already registered is fine

    HWND window = CreateWindowExW(0, class_name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  instance, nullptr);
    if (!window)
        return false;
    SectionLock lock(state.lock);
    SetPropW(window, kWindowProperty, &state.window);
    state.window = window;
    state.class_name = class_name;
    state.instance = instance;
    return true;
}

void DestroyTaskWindow()
{
    TaskWindowState &state = State();
    HWND window = nullptr;
    std::wstring class_name;
    HINSTANCE instance = nullptr;
    {
        SectionLock lock(state.lock);
        window = state.window;
        state.window = nullptr;   // from now on new tasks are refused
        class_name.swap(state.class_name);
        instance = state.instance;
    }
    if (!window)
        return;

    RetireWindow(window);
    DestroyWindow(window);
    FreeStrandedPostedTasks();
    // A library may be unloaded after this; its class must not outlive it.
    UnregisterClassW(class_name.c_str(), instance);
}

HWND TaskWindow()
{
    TaskWindowState &state = State();
    SectionLock lock(state.lock);
    return state.window;
}

bool PostTaskToWindow(ThreadTask *task)
{
    Issued issued = Issue(task, Delivery::kPosted);
    if (!issued.window)
        return false;
    if (PostMessageW(issued.window, WM_THREADTASK, 0, reinterpret_cast<LPARAM>(task)))
        return true;
    FreeUndelivered(task, issued.serial);
    return false;
}

bool SendTaskToWindow(ThreadTask *task)
{
    Issued issued = Issue(task, Delivery::kSent);
    if (!issued.window)
        return false;
    LRESULT result =
        SendMessageW(issued.window, WM_THREADTASK, 0, reinterpret_cast<LPARAM>(task));
    if (result == 1)
        return true;   // the window procedure ran it and freed it
    // The window never took it: gone, destroyed meanwhile, or no longer running tasks.
    FreeUndelivered(task, issued.serial);
    return false;
}
