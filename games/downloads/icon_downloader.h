#pragma once
// Fetches each game's icon once into the data folder's "png" folder, one at a time on a worker
// thread, and announces every new icon file to the listeners.
#include <windows.h>

#include <map>
#include <string>

#include "foundation/owned_handle.h"
#include "foundation/section_lock.h"

// Data folder + "png\" + MD5 hex of the address + ".png".
std::wstring IconFilePath(const std::wstring &address);

class CIconDownloader {
public:
    static CIconDownloader &Instance();

    // Receives the game id of every new icon file, on the worker thread.
    using IconReadySink = void (*)(int game_id);
    // The process-wide downloader's receiver, set by the game-centre object when it is
    // created (PostGameIconReady, to the listeners); until then new icons are told no one.
    static void SetInstanceSink(IconReadySink sink);
    explicit CIconDownloader(IconReadySink sink);
    // The same with the wake event given (owned from now on; null when it could not be made).
    CIconDownloader(IconReadySink sink, HANDLE wake_event);
    ~CIconDownloader();
    CIconDownloader(const CIconDownloader &) = delete;
    CIconDownloader &operator=(const CIconDownloader &) = delete;

    // Queues a game's icon: only "http..." addresses, and each game id once per process.
    void Enqueue(int game_id, const std::wstring &address);
    // The worker loop; returns once stopped, and at once when there is no wake event to wait
    // for (no icons are fetched then).
    void Run();
    // Sets the stop flag and wakes the worker.
    void RequestStop();
    // Whether the game's icon was queued in this process (and with which address).
    bool IsQueued(int game_id, std::wstring *address = nullptr);

    // Thread procedure of the process-wide downloader's worker.
    static DWORD WINAPI ThreadProc(LPVOID);

private:
    struct IconJob {
        int state;               // 0 waiting, 1 busy, 2 done
        int game_id;
        std::wstring address;
    };
    IconJob *NextWaitingJob();

    std::map<int, IconJob> jobs_;   // a job stays where it is while others come and go
    CriticalSection lock_;
    OwnedHandle wake_event_;
    bool wake_pending_ = false;   // the event was set and the worker has not woken since
    volatile LONG stop_ = 0;
    IconReadySink sink_;
};
