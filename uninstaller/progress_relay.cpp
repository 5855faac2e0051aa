#include "uninstaller/progress_relay.h"

#include <deque>
#include <mutex>

#include "foundation/thread_task.h"
#include "uninstaller/uninstall_worker.h"

namespace {

struct Record {
    std::wstring path;
    int index;
    int total;
    bool completion;
};

struct Relay {
    std::mutex lock;
    std::deque<Record> queue;
    bool run_pending = false;   // a posted task or a timer will take the records
    bool running = false;       // the user-interface thread is inside a run
    RelayLimits limits;
    HANDLE room = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // the queue got shorter
};

Relay &TheRelay()
{
    static Relay *relay = new Relay();   // never freed: a worker may outlive static teardown
    return *relay;
}

void RunRecords();

void CALLBACK ContinueRun(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    RunRecords();
}

// On the user-interface thread: the records in order, for one time slice.
void RunRecords()
{
    Relay &relay = TheRelay();
    {
        std::lock_guard<std::mutex> hold(relay.lock);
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
            std::lock_guard<std::mutex> hold(relay.lock);
            if (relay.queue.empty())
                break;
            record = std::move(relay.queue.front());
            relay.queue.pop_front();
            if (relay.queue.size() == relay.limits.max_queued / 2)
                SetEvent(relay.room);
        }
        if (record.completion)
            CallOnUnInstallRet();
        else
            CallOnUnInstallProgress(record.path, record.index, record.total);
        if (GetTickCount64() - start >= relay.limits.slice_ms) {
            more = true;
            break;
        }
    }
    std::lock_guard<std::mutex> hold(relay.lock);
    relay.running = false;
    more = more || !relay.queue.empty();
    if (!more) {
        relay.run_pending = false;
        SetEvent(relay.room);
        return;
    }
    // Timer messages come after input and painting.
    if (!SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ContinueRun) &&
        !PostThreadTask([] { RunRecords(); }))
        relay.run_pending = false;
}

bool Queue(Record record)
{
    Relay &relay = TheRelay();
    const ULONGLONG waited_since = GetTickCount64();
    for (;;) {
        RelayLimits limits;
        {
            std::lock_guard<std::mutex> hold(relay.lock);
            limits = relay.limits;
            if (relay.queue.size() < limits.max_queued ||
                GetTickCount64() - waited_since >= limits.max_wait_ms)
                break;
        }
        WaitForSingleObject(relay.room, 100);
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(relay.lock);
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
    // Nobody will ever take them.
    std::lock_guard<std::mutex> hold(relay.lock);
    relay.queue.clear();
    relay.run_pending = false;
    return false;
}

} // namespace

bool RelayProgress(const std::wstring &path, int index, int total)
{
    return Queue(Record{path, index, total, false});
}

bool RelayCompletion()
{
    return Queue(Record{std::wstring(), 0, 0, true});
}

RelayLimits GetRelayLimits()
{
    Relay &relay = TheRelay();
    std::lock_guard<std::mutex> hold(relay.lock);
    return relay.limits;
}

void SetRelayLimits(const RelayLimits &limits)
{
    Relay &relay = TheRelay();
    std::lock_guard<std::mutex> hold(relay.lock);
    relay.limits = limits;
}

size_t QueuedProgressRecords()
{
    Relay &relay = TheRelay();
    std::lock_guard<std::mutex> hold(relay.lock);
    return relay.queue.size();
}
