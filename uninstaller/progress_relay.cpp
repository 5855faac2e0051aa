#include "uninstaller/progress_relay.h"

#include <algorithm>
#include <deque>

#include "foundation/section_lock.h"
#include "foundation/setting.h"
#include "foundation/thread_task.h"
#include "uninstaller/uninstall_worker.h"

namespace {

const UINT kWatchIntervalMs = 250;

struct Record {
    std::wstring path;
    int index = 0;
    int total = 0;
    bool completion = false;
    bool ran = false;   // a completion's: whether the uninstall ran
};

struct Relay {
    CriticalSection lock;
    std::deque<Record> queue;
    bool run_pending = false;   // a posted task or a timer will take the records
    bool running = false;       // the user-interface thread is inside a run
    Setting<RelayLimits> limits;
    HANDLE room = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // the queue got shorter
    UINT_PTR watch_timer = 0;   // the user-interface thread's watch
    int watched = 0;            // completions the watch waits for
    DWORD watching_thread = 0;  // the thread of the watch, which takes the records
};

Relay &TheRelay()
{
    static Relay *relay = new Relay();   // never freed: a worker may outlive static teardown
    return *relay;
}

// How long this worker thread has waited for room so far.
thread_local DWORD t_waited_ms = 0;

void RunRecords();

void CALLBACK ContinueRun(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    RunRecords();
}

void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD)
{
    Relay &relay = TheRelay();
    {
        SectionLock hold(relay.lock);
        if (relay.queue.empty())
            return;
        relay.run_pending = true;
    }
    RunRecords();
}

// A completion reached the script: the watch ends when it waits for no other.
void CompletionDelivered(Relay &relay)
{
    SectionLock hold(relay.lock);
    if (relay.watched > 0 && --relay.watched == 0 && relay.watch_timer) {
        KillTimer(nullptr, relay.watch_timer);
        relay.watch_timer = 0;
    }
}

// On the user-interface thread: the records in order, for one time slice.
void RunRecords()
{
    Relay &relay = TheRelay();
    {
        SectionLock hold(relay.lock);
        // A call-in may pump messages (a window of its own); the outer run goes on later.
        if (relay.running)
            return;
        relay.running = true;
    }
    const ULONGLONG start = GetTickCount64();
    bool more = false;
    for (;;) {
        Record record;
        {
            SectionLock hold(relay.lock);
            if (relay.queue.empty())
                break;
            record = std::move(relay.queue.front());
            relay.queue.pop_front();
            if (relay.queue.size() == relay.limits.Get().max_queued / 2)
                SetEvent(relay.room);
        }
        if (record.completion) {
            CallOnUnInstallRet(record.ran);
            CompletionDelivered(relay);
        } else {
            CallOnUnInstallProgress(record.path, record.index, record.total);
        }
        if (GetTickCount64() - start >= relay.limits.Get().slice_ms) {
            more = true;
            break;
        }
    }
    SectionLock hold(relay.lock);
    relay.running = false;
    more = more || !relay.queue.empty();
    if (!more) {
        relay.run_pending = false;
        SetEvent(relay.room);
        return;
    }
    // Timer messages come after input and painting. Without either, the watch goes on.
    if (!SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ContinueRun) &&
        !PostThreadTask([] { RunRecords(); }))
        relay.run_pending = false;
}

// Waits while the queue is full, within what is left of this thread's allowance.
void WaitForRoom(Relay &relay)
{
    for (;;) {
        DWORD allowance = 0;
        const RelayLimits limits = relay.limits.Get();
        {
            SectionLock hold(relay.lock);
            // The thread that takes the records would wait for itself.
            if (relay.queue.size() < limits.max_queued || t_waited_ms >= limits.max_wait_ms ||
                GetCurrentThreadId() == relay.watching_thread)
                return;
            allowance = limits.max_wait_ms - t_waited_ms;
        }
        const ULONGLONG before = GetTickCount64();
        WaitForSingleObject(relay.room, std::min<DWORD>(allowance, 100));
        const ULONGLONG waited = GetTickCount64() - before;
        t_waited_ms += static_cast<DWORD>(std::min<ULONGLONG>(waited, allowance));
    }
}

bool Queue(Record record)
{
    Relay &relay = TheRelay();
    WaitForRoom(relay);
    bool post = false;
    {
        SectionLock hold(relay.lock);
        relay.queue.push_back(std::move(record));
        if (!relay.run_pending) {
            relay.run_pending = true;
            post = true;
        }
    }
    if (!post)
        return true;
    if (PostThreadTask([] { RunRecords(); }))
        return true;
    SectionLock hold(relay.lock);
    relay.run_pending = false;
    if (relay.watch_timer)
        return true;   // the watch takes them
    // Nobody will ever take them.
    relay.queue.clear();
    return false;
}

} // namespace

bool RelayProgress(const std::wstring &path, int index, int total)
{
    Record record;
    record.path = path;
    record.index = index;
    record.total = total;
    return Queue(std::move(record));
}

bool RelayCompletion(bool ran)
{
    Record record;
    record.completion = true;
    record.ran = ran;
    return Queue(std::move(record));
}

bool WatchRelay()
{
    Relay &relay = TheRelay();
    SectionLock hold(relay.lock);
    if (!relay.watch_timer)
        relay.watch_timer = SetTimer(nullptr, 0, kWatchIntervalMs, Watch);
    if (!relay.watch_timer)
        return false;
    relay.watching_thread = GetCurrentThreadId();
    ++relay.watched;
    return true;
}

RelayLimits GetRelayLimits()
{
    return TheRelay().limits.Get();
}

void SetRelayLimits(const RelayLimits &limits)
{
    TheRelay().limits.Set(limits);
}

size_t QueuedProgressRecords()
{
    Relay &relay = TheRelay();
    SectionLock hold(relay.lock);
    return relay.queue.size();
}
