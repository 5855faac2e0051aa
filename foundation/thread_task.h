#pragma once
// Running work on the thread that owns the user interface.
//
// That thread creates one hidden task window per process (CreateTaskWindow). Any thread then
// hands it work as a ThreadTask through the message WM_THREADTASK (wParam 0, lParam the
// task's address); the window procedure runs the task on the owning thread and deletes it.
//
//   PostThreadTask(f, args...)  copies f and the arguments into a ThreadTaskPost, posts it and
//                               returns at once; tasks run in the order they were posted.
//   SendThreadTask(f, args...)  wraps references to f and the caller's variables in a
//                               ThreadTaskTemp, sends it and returns after it ran, so the
//                               caller sees what the task wrote into its variables. The owning
//                               thread must be pumping messages, or the sender waits.
//
// Only tasks issued here are run: the window keeps the outstanding ones in a locked set and
// ignores a WM_THREADTASK whose lParam is not among them. A task that cannot be delivered
// (no window, or the window went away) is deleted without being run, exactly once. Posted
// tasks still queued when the window is destroyed are deleted, not run. An exception thrown
// by Run stops at the window procedure.
#include <windows.h>

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

const UINT WM_THREADTASK = WM_APP + 0x65;   // 0x8065

class ThreadTask {
public:
    ThreadTask() = default;
    virtual ~ThreadTask() = default;
    virtual void Run() {}

    bool keep = false;   // true: the window procedure runs the task but does not delete it

    ThreadTask(const ThreadTask &) = delete;
    ThreadTask &operator=(const ThreadTask &) = delete;
};

// Owns a copy of the callable and of each argument; may outlive the sender's frame.
template <class F, class... A>
class ThreadTaskPost : public ThreadTask {
public:
    explicit ThreadTaskPost(F f, A... args) : f_(std::move(f)), args_(std::move(args)...) {}
    void Run() override { std::apply(f_, args_); }

private:
    F f_;
    std::tuple<A...> args_;
};

// Refers to the sender's callable and variables; valid only while the sender waits.
template <class F, class... A>
class ThreadTaskTemp : public ThreadTask {
public:
    explicit ThreadTaskTemp(F &f, A &...args) : f_(f), args_(args...) {}
    void Run() override { std::apply(f_, args_); }

private:
    F &f_;
    std::tuple<A &...> args_;
};

// Creates the task window on the calling thread, which must pump messages. `class_name`
// differs per program ("ThreadSyn@Wnd", "ThreadSyn#Wnd"). False when a window already
// exists or it cannot be created.
bool CreateTaskWindow(const wchar_t *class_name);
// Destroys the task window; call on the thread that created it.
void DestroyTaskWindow();
HWND TaskWindow();
LRESULT CALLBACK ThreadTaskWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Delivery of a task allocated by the templates below; both take ownership of `task`.
bool PostTaskToWindow(ThreadTask *task);
bool SendTaskToWindow(ThreadTask *task);

// True when the task was queued.
template <class F, class... A>
bool PostThreadTask(F f, A... args)
{
    ThreadTask *task = new (std::nothrow) ThreadTaskPost<F, A...>(std::move(f), std::move(args)...);
    return task && PostTaskToWindow(task);
}

// True when the task ran.
template <class F, class... A>
bool SendThreadTask(F &&f, A &...args)
{
    using Callable = std::remove_reference_t<F>;
    ThreadTask *task = new (std::nothrow) ThreadTaskTemp<Callable, A...>(f, args...);
    return task && SendTaskToWindow(task);
}
