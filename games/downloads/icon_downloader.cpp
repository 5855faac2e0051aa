#include <windows.h>

#include "games/downloads/icon_downloader.h"

#include <atomic>

#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/md5.h"
#include "foundation/path_exists.h"
#include "foundation/section_lock.h"

namespace {

std::atomic<CIconDownloader::IconReadySink> g_instance_sink{nullptr};

// The process-wide downloader's sink: whatever is set when an icon arrives.
void TellInstanceSink(int game_id)
{
    if (CIconDownloader::IconReadySink sink = g_instance_sink.load())
        sink(game_id);
}

} // namespace

std::wstring IconFilePath(const std::wstring &address)
{
    const std::wstring data_dir = GetDataDir();
    if (data_dir.empty())
        return std::wstring();
    return data_dir + L"png\\" + Md5HexW(address) + L".png";
}

CIconDownloader &CIconDownloader::Instance()
{
    static CIconDownloader *downloader = new CIconDownloader(TellInstanceSink);
    return *downloader;
}

void CIconDownloader::SetInstanceSink(IconReadySink sink)
{
    g_instance_sink.store(sink);
}

CIconDownloader::CIconDownloader(IconReadySink sink)
    : CIconDownloader(sink, CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

CIconDownloader::CIconDownloader(IconReadySink sink, HANDLE wake_event)
    : wake_event_(wake_event), sink_(sink)
{
}

CIconDownloader::~CIconDownloader() = default;

void CIconDownloader::Enqueue(int game_id, const std::wstring &address)
{
    // "http" and "https" addresses only; local paths and other schemes stay out.
    if (address.compare(0, 4, L"http") != 0)
        return;
    SectionLock lock(lock_);
    if (!jobs_.emplace(game_id, IconJob{0, game_id, address}).second)
        return;
    // One wake-up is enough for any number of jobs queued before the worker looks again (the
    // catalogue queues thousands at start, and each SetEvent is a system call).
    if (wake_event_.valid() && !wake_pending_) {
        wake_pending_ = true;
        SetEvent(wake_event_.get());
    }
}

bool CIconDownloader::IsQueued(int game_id, std::wstring *address)
{
    SectionLock lock(lock_);
    auto found = jobs_.find(game_id);
    if (found == jobs_.end())
        return false;
    if (address)
        *address = found->second.address;
    return true;
}

CIconDownloader::IconJob *CIconDownloader::NextWaitingJob()
{
    SectionLock lock(lock_);
    for (auto &entry : jobs_) {
        if (entry.second.state == 0)
            return &entry.second;
    }
    return nullptr;
}

void CIconDownloader::Run()
{
    for (;;) {
        if (stop_)
            return;
        // Without its event the worker could only spin: it ends instead.
        if (!wake_event_.valid() || WaitForSingleObject(wake_event_.get(), INFINITE) != WAIT_OBJECT_0)
            return;
        {
            SectionLock lock(lock_);
            wake_pending_ = false;   // jobs queued from now on wake the worker again
        }
        if (stop_)
            return;
        // Each download ends before the stop flag is looked at again.
        while (!stop_) {
            IconJob *job = NextWaitingJob();
            if (!job)
                break;
            job->state = 1;
            const std::wstring path = IconFilePath(job->address);
            if (!path.empty() && !PathExists(path)) {
                DownloadUrlToFile(job->address, path);
                if (PathExists(path) && sink_)
                    sink_(job->game_id);
            }
            job->state = 2;
        }
    }
}

void CIconDownloader::RequestStop()
{
    InterlockedExchange(&stop_, 1);
    if (wake_event_.valid())
        SetEvent(wake_event_.get());
}

DWORD WINAPI CIconDownloader::ThreadProc(LPVOID)
{
    Instance().Run();
    return 0;
}
