/*
 * Runs the download engine on a worker thread of its own and talks to it only through thread
 * messages carrying heap-allocated requests. Init starts the worker, which creates its message
 * queue, signals the start event, loads the engine and moves the state from starting to ready.
 * Create requests that arrive earlier wait in pending_ and are flushed once the worker is ready.
 * Stop and status requests go straight to a ready worker. A status answer comes back through a
 * reference-counted Query that survives an asker who stopped waiting. The task map is touched only
 * on the worker thread, and Shutdown posts WM_QUIT and leaves the state stopped for good.
 */
#include "games/downloads/down_wrapper.h"

#include <cwchar>
#include <memory>
#include <new>

#include "foundation/global_config.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/section_lock.h"

namespace {

const wchar_t kReplyEventName[] = L"m_hDownWrapperSingletonEvent";
const wchar_t kStartEventName[] = L"hStartDownWrapperSingletonEvent";
// Character capacities of the request's fixed url and path buffers, terminator included;
// FitsRequest refuses anything that would not fit whole.
const size_t kUrlCapacity = 2084;
const size_t kPathCapacity = 260;

void CopyText(wchar_t *field, size_t capacity, const wchar_t *text)
{
    // Copies at most capacity - 1 characters and always terminates, so an over-long text is cut
    // rather than overrun; capacity must be at least 1.
    wcsncpy(field, text, capacity - 1);
    field[capacity - 1] = L'\0';
}

// Splits a target path at its last backslash: the folder keeps the backslash.
void SplitTarget(const wchar_t *target, wchar_t (&folder)[260], wchar_t (&file_name)[260])
{
    folder[0] = file_name[0] = L'\0';
    const wchar_t *slash = wcsrchr(target, L'\\');
    if (!slash)
        return;
    // Example: "C:\dl\a.apk" gives folder "C:\dl\" and file "a.apk". The folder cannot overrun its
    // 260 slots because the target comes from a 260-character buffer and so is at most 259 long.
    size_t folder_length = static_cast<size_t>(slash - target) + 1;
    wcsncpy(folder, target, folder_length);
    folder[folder_length] = L'\0';
    CopyText(file_name, kPathCapacity, slash + 1);
}

template <class T>
T Resolve(HMODULE module, const char *name)
{
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

// A status query shared by the asker and the worker: whoever lets go of it last frees it, so
// an answer that comes after the asker gave up lands here and not in a frame that is gone.
struct CDownWrapper::Query {
    // One reference is for the asker and one for the worker. The answered event is manual-reset,
    // so it stays signalled for a later check of a stuck query.
    volatile LONG references = 2;
    OwnedHandle answered;               // manual-reset, signalled by the worker
    std::vector<DownloadKey> keys;
    std::vector<XlTaskStatus> statuses;
    std::vector<char> known;            // the worker knew the download
    std::vector<char> usable;
};

struct CDownWrapper::StartParam {
    CDownWrapper *wrapper;
    // A duplicate of the start event, so the worker can close its copy while Init still waits on
    // its own.
    HANDLE start_event;                 // the worker's own handle of the start event
};

CDownWrapper &CDownWrapper::Instance()
{
    static CDownWrapper *instance = new CDownWrapper(std::wstring());
    return *instance;
}

CDownWrapper::CDownWrapper(const std::wstring &engine_path)
    : engine_path_(engine_path), path_from_config_(engine_path.empty())
{
    InitializeCriticalSection(&queue_lock_);
    InitializeCriticalSection(&query_lock_);
}

std::wstring CDownWrapper::ProgramEnginePath()
{
    const std::wstring &program_dir = CGlobalConfig::Instance().ProgramDir();
    return program_dir.empty() ? std::wstring() : program_dir + L"MiniTP\\xldl.dll";
}

std::wstring CDownWrapper::SoundPathFor(const std::wstring &engine_path)
{
    size_t slash = engine_path.rfind(L'\\');
    if (slash == std::wstring::npos)
        return std::wstring();
    // Example: "D:\App\MiniTP\xldl.dll" gives "D:\App\MiniTP\Sound\download-complete.wav"; a path
    // without a backslash gives empty.
    return engine_path.substr(0, slash + 1) + L"Sound\\download-complete.wav";
}

std::wstring CDownWrapper::SoundPath() const
{
    return SoundPathFor(path_from_config_ ? ProgramEnginePath() : engine_path_);
}

bool CDownWrapper::FitsRequest(const std::wstring &url, const std::wstring &target)
{
    if (url.empty() || url.size() >= kUrlCapacity || url.find(L'\0') != std::wstring::npos)
        return false;
    if (target.size() >= kPathCapacity || target.find(L'\0') != std::wstring::npos)
        return false;
    size_t slash = target.rfind(L'\\');
    // The target needs a backslash and a file name after it: "C:\dl\" is refused and "C:\dl\a.apk"
    // accepted.
    return slash != std::wstring::npos && slash + 1 < target.size();
}

LONG CDownWrapper::State() const
{
    // A compare-exchange of 0 with 0 reads the state atomically without changing it.
    return InterlockedCompareExchange(const_cast<volatile LONG *>(&state_), 0, 0);
}

bool CDownWrapper::IsReady() const
{
    return State() == kReady && thread_id_ != 0;
}

bool CDownWrapper::HasFailed() const
{
    return State() == kFailed;
}

void CDownWrapper::Init()
{
    std::wstring path = path_from_config_ ? ProgramEnginePath() : engine_path_;
    OwnedHandle start_event;
    {
        SectionLock lock(queue_lock_);
        // Only a call made while idle starts anything; starting, ready, failed and stopped all
        // return at once. An empty engine path fails for good.
        if (state_ != kIdle)
            return;
        if (path.empty()) {
            state_ = kFailed;
            return;
        }
        engine_path_ = path;
        reply_event_ = CreateEventW(nullptr, FALSE, FALSE, kReplyEventName);
        start_event.Reset(CreateEventW(nullptr, FALSE, FALSE, kStartEventName));
        HANDLE duplicate = nullptr;
        if (start_event.valid())
            DuplicateHandle(GetCurrentProcess(), start_event.get(), GetCurrentProcess(), &duplicate,
                            0, FALSE, DUPLICATE_SAME_ACCESS);
        OwnedHandle worker_copy(duplicate);
        std::unique_ptr<StartParam> param(
            worker_copy.valid() ? new (std::nothrow) StartParam{this, worker_copy.get()} : nullptr);
        if (param)
            thread_ = CreateThread(nullptr, 0, ThreadProc, param.get(), 0, &thread_id_);
        if (!thread_) {
            thread_id_ = 0;
            state_ = kFailed;
            return;
        }
        param.release();         // the worker frees it
        worker_copy.Release();   // and closes its copy of the event
        state_ = kStarting;
    }
    // The start event may also be signalled by someone else; that is harmless, since nothing
    // is posted to the worker before it is ready.
    HANDLE waits[2] = {start_event.get(), thread_};
    // The wait runs outside the lock. It ends when the worker has its message queue, when the
    // worker exits, or after the configured start_ms. The engine may still be loading, so the
    // state can stay starting and requests keep queuing.
    WaitForMultipleObjects(2, waits, FALSE, limits_.Get().start_ms);
}

DWORD WINAPI CDownWrapper::ThreadProc(LPVOID param)
{
    // The start parameter was handed over by Init; it is copied and freed before the worker runs.
    StartParam start = *static_cast<StartParam *>(param);
    delete static_cast<StartParam *>(param);
    return start.wrapper->Run(start.start_event);
}

DWORD CDownWrapper::Run(HANDLE start_event)
{
    MSG msg;
    // Peeking forces the thread's message queue into being, so PostThreadMessageW from other
    // threads succeeds once the start event is seen.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(start_event);
    CloseHandle(start_event);

    if (!LoadEngine()) {
        // The compare-exchange moves only from starting, so a Shutdown that already set stopped
        // keeps that state.
        InterlockedCompareExchange(&state_, kFailed, kStarting);
        DrainMessages();
        return 1;
    }
    bool serving;
    std::vector<XlTaskRequest> queued;
    {
        SectionLock lock(queue_lock_);
        // If Shutdown moved the state to stopped meanwhile, the worker does not serve; the
        // swapped-out requests are dropped and it goes straight to unloading.
        serving = InterlockedCompareExchange(&state_, kReady, kStarting) == kStarting;
        queued.swap(pending_);
    }
    // The engine is called without the lock: a slow start must not hold up a caller or a
    // shut-down. Requests posted from now on wait in the queue behind these.
    if (serving) {
        FlushPending(queued);
        ServeMessages();
    }

    // Teardown after WM_QUIT or after a start cut short by Shutdown. The engine is uninitialised
    // and unloaded on the thread that loaded it, its task handles are forgotten, leftover messages
    // are freed and the reply event is signalled.
    if (api_->uninit)
        api_->uninit();
    FreeLibrary(api_->module);
    delete api_;
    api_ = nullptr;
    tasks_.clear();
    DrainMessages();
    if (reply_event_)
        SetEvent(reply_event_);
    return 0;
}

bool CDownWrapper::LoadEngine()
{
    HMODULE module = LoadLibraryW(engine_path_.c_str());
    if (!module)
        return false;
    std::unique_ptr<XlEngineApi> api(new (std::nothrow) XlEngineApi);
    if (!api)
        return false;
    api->module = module;
    api->init = Resolve<XlInitProc>(module, "XL_Init");
    api->uninit = Resolve<XlUnInitProc>(module, "XL_UnInit");
    api->create_task = Resolve<XlCreateTaskProc>(module, "XL_CreateTask");
    api->delete_task = Resolve<XlTaskProc>(module, "XL_DeleteTask");
    api->start_task = Resolve<XlTaskProc>(module, "XL_StartTask");
    api->stop_task = Resolve<XlTaskProc>(module, "XL_StopTask");
    api->query_task_info = GetProcAddress(module, "XL_QueryTaskInfo");
    api->query_task_info_ex = Resolve<XlQueryTaskInfoExProc>(module, "XL_QueryTaskInfoEx");
    api->set_speed_limit = GetProcAddress(module, "XL_SetSpeedLimit");
    api->set_proxy = Resolve<XlSetProxyProc>(module, "XL_SetProxy");
    api->del_temp_file = Resolve<XlDelTempFileProc>(module, "XL_DelTempFile");
    api->set_user_agent = GetProcAddress(module, "XL_SetUserAgent");
    // An engine that cannot start stays loaded: its code may still run somewhere.
    if (!api->init || !api->init())
        return false;
    if (api->set_proxy) {
        XlProxyRecord proxy = {};
        // When the engine can take a proxy setting, it is told to use the system's.
        proxy.use_system = 1;
        api->set_proxy(&proxy);
    }
    api_ = api.release();
    return true;
}

void CDownWrapper::ServeMessages()
{
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return;
        if (got == -1) {
            Sleep(10);   // no message was taken; do not spin
            continue;
        }
        switch (msg.message) {
        case kXlCreateTask:
            // CreateTask takes ownership of the request and frees it.
            CreateTask(reinterpret_cast<XlTaskRequest *>(msg.wParam));
            break;
        case kXlStopTask: {
            std::unique_ptr<XlStopRequest> stop(reinterpret_cast<XlStopRequest *>(msg.wParam));
            if (stop)
                StopTask(stop->key, stop->delete_files);
            break;
        }
        case kXlQueryStatus: {
            Query *query = reinterpret_cast<Query *>(msg.wParam);
            if (!query)
                break;
            for (size_t i = 0; i < query->keys.size(); ++i) {
                // Each status starts from the asker's value, so a key the worker does not know
                // comes back unchanged and marked unknown.
                XlTaskStatus status = query->statuses[i];
                int result = QueryTask(query->keys[i], status);
                query->statuses[i] = status;
                query->known[i] = result != 2;
                query->usable[i] = result == 0;
            }
            // Signalled before the worker's reference is dropped, so the asker sees the answer
            // while the query still exists.
            SetEvent(query->answered.get());
            if (reply_event_)
                SetEvent(reply_event_);
            ReleaseQuery(query);
            break;
        }
        default:
            break;
        }
    }
}

// Frees what is still queued for a worker that no longer serves; askers are woken unanswered.
void CDownWrapper::DrainMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == kXlCreateTask) {
            delete reinterpret_cast<XlTaskRequest *>(msg.wParam);
        } else if (msg.message == kXlStopTask) {
            delete reinterpret_cast<XlStopRequest *>(msg.wParam);
        } else if (msg.message == kXlQueryStatus && msg.wParam) {
            Query *query = reinterpret_cast<Query *>(msg.wParam);
            // The asker is woken with every known flag still 0, so it keeps its own statuses and
            // sees nothing usable.
            SetEvent(query->answered.get());
            ReleaseQuery(query);
        }
    }
}

void CDownWrapper::FlushPending(const std::vector<XlTaskRequest> &queued)
{
    for (const XlTaskRequest &request : queued) {
        if (State() != kReady)
            return;   // shut down meanwhile
        // A copy is made because CreateTask takes ownership of what it is given and deletes it.
        XlTaskRequest *copy = new (std::nothrow) XlTaskRequest(request);
        if (copy)
            CreateTask(copy);
    }
}

bool CDownWrapper::PostCreate(DownloadKind kind, int id, const std::wstring &url,
                              const std::wstring &target)
{
    if (!FitsRequest(url, target))
        return false;
    // The first request starts the worker and may wait up to the configured start_ms for it.
    Init();
    std::unique_ptr<XlTaskRequest> request(new (std::nothrow) XlTaskRequest());
    if (!request)
        return false;
    request->kind = kind;
    request->id = id;
    request->start = 1;
    CopyText(request->url, kUrlCapacity, url.c_str());
    CopyText(request->target, kPathCapacity, target.c_str());

    SectionLock lock(queue_lock_);
    switch (state_) {
    case kReady:
        // On success the worker owns the request; if posting fails, the unique_ptr frees it.
        if (!PostThreadMessageW(thread_id_, kXlCreateTask, reinterpret_cast<WPARAM>(request.get()), 0))
            return false;
        request.release();
        return true;
    case kIdle:
    case kStarting:
        for (const XlTaskRequest &queued : pending_) {
            if (queued.kind == kind && queued.id == id)
                return false;
        }
        // Queued as a copy, once per kind and id. The call still returns false, since true means
        // only that a ready worker received the request.
        pending_.push_back(*request);
        return false;
    default:   // failed or shut down: nobody would ever serve it
        return false;
    }
}

void CDownWrapper::PostStop(DownloadKind kind, int id, bool delete_files)
{
    // Nothing is queued before the worker is ready: a stop sent to a worker that is not ready is
    // dropped.
    if (!IsReady())
        return;
    XlStopRequest *stop = new (std::nothrow) XlStopRequest{{kind, id}, delete_files};
    if (stop && !PostThreadMessageW(thread_id_, kXlStopTask, reinterpret_cast<WPARAM>(stop), 0))
        delete stop;
}

bool CDownWrapper::QueryStatus(DownloadKind kind, int id, XlTaskStatus &status)
{
    // The caller's status seeds the query and is replaced only when the worker knew the download;
    // the result tells whether the download was usable.
    std::vector<XlTaskStatus> statuses(1, status);
    std::vector<char> usable(1, 0);
    if (!QueryStatuses({{kind, id}}, statuses, usable))
        return false;
    status = statuses[0];
    return usable[0] != 0;
}

bool CDownWrapper::QueryStatuses(const std::vector<DownloadKey> &keys,
                                 std::vector<XlTaskStatus> &statuses, std::vector<char> &usable)
{
    if (!IsReady() || keys.size() != statuses.size())
        return false;
    usable.assign(keys.size(), 0);
    {
        // While an earlier query is still unanswered the worker is stuck in the engine: ask
        // nothing until it has caught up, so that no caller waits for it again.
        SectionLock lock(query_lock_);
        if (stuck_query_) {
            // A zero-time wait only peeks. An answered stuck query is released and asking resumes;
            // an unanswered one makes this call fail at once.
            if (WaitForSingleObject(stuck_query_->answered.get(), 0) != WAIT_OBJECT_0)
                return false;
            ReleaseQuery(stuck_query_);
            stuck_query_ = nullptr;
        }
    }
    Query *query = new (std::nothrow) Query;
    if (!query)
        return false;
    query->answered.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    query->keys = keys;
    query->statuses = statuses;
    query->known.assign(keys.size(), 0);
    query->usable.assign(keys.size(), 0);
    if (!query->answered.valid() ||
        !PostThreadMessageW(thread_id_, kXlQueryStatus, reinterpret_cast<WPARAM>(query), 0)) {
        // The worker never got the query, so both references are dropped here.
        ReleaseQuery(query);
        ReleaseQuery(query);
        return false;
    }
    if (WaitForSingleObject(query->answered.get(), limits_.Get().query_ms) != WAIT_OBJECT_0) {
        SectionLock lock(query_lock_);
        // On time-out the asker's reference is kept in stuck_query_ for a later caller to release,
        // or dropped when one is already kept. The worker's reference lives on until it answers.
        if (stuck_query_)
            ReleaseQuery(query);   // another asker already waits for the worker
        else
            stuck_query_ = query;
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        // Only downloads the worker knew overwrite the caller's values; unknown ones keep them,
        // with usable left at 0.
        if (query->known[i]) {
            statuses[i] = query->statuses[i];
            usable[i] = query->usable[i];
        }
    }
    ReleaseQuery(query);
    return true;
}

void CDownWrapper::ReleaseQuery(Query *query)
{
    // The second release frees the query, whichever of asker and worker comes last.
    if (InterlockedDecrement(&query->references) != 0)
        return;
    delete query;
}

void CDownWrapper::Shutdown()
{
    LONG previous;
    {
        SectionLock lock(queue_lock_);
        previous = state_;
        state_ = kStopped;
        pending_.clear();
    }
    // WM_QUIT is posted only to a worker that was starting or ready. Stopped is final, since Init
    // starts only from idle.
    if ((previous != kReady && previous != kStarting) || !thread_)
        return;
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    // On time-out the thread handle stays open and set. A later Shutdown returns at once because
    // the state is already stopped.
    if (WaitForSingleObject(thread_, limits_.Get().quit_ms) == WAIT_OBJECT_0) {
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    // A worker that did not end in time keeps its handles: it may still use them.
}

// Worker: 0 done, 1 failed.
int CDownWrapper::CreateTask(XlTaskRequest *raw_request)
{
    std::unique_ptr<XlTaskRequest> request(raw_request);
    if (!request || !api_)
        return 1;
    const DownloadKey key{request->kind, request->id};
    auto found = tasks_.find(key);
    if (found != tasks_.end()) {
        HANDLE handle = found->second.handle;
        XlTaskInfoRecord info = {};
        // A remembered task with no handle counts as an error and is forgotten below.
        int status = handle ? QueryEngine(handle, info) : kXlStatusError;
        // An existing task is reused. Stopped tasks restart and running ones are left alone.
        // Finished ones stay unless the target file has gone; then the engine task is deleted and
        // made anew.
        if (status == kXlStatusStopped) {
            if (api_->start_task)
                api_->start_task(handle);
            return 0;
        }
        if (status == kXlStatusRunning)
            return 0;
        if (status == kXlStatusFinished) {
            if (PathExists(request->target))
                return 0;
            if (api_->delete_task)
                api_->delete_task(handle);
            tasks_.erase(found);
        } else if (!handle || info.error_code == kXlErrorUnknownTask) {
            tasks_.erase(found);
        } else {
            if (api_->start_task)
                api_->start_task(handle);
            return 0;
        }
    }

    TaskEntry entry = {};
    SplitTarget(request->target, entry.folder, entry.file_name);
    // Creates only the last folder level. An existing folder or a failure is ignored, and the
    // engine gets the folder as given.
    CreateDirectoryW(entry.folder, nullptr);
    std::unique_ptr<XlCreateTaskRecord> record(new (std::nothrow) XlCreateTaskRecord());
    if (!record)
        return 1;
    CopyText(record->url, kUrlCapacity, request->url);
    CopyText(record->cookies, 4096, request->cookies);
    CopyText(record->file_name, kPathCapacity, entry.file_name);
    CopyText(record->folder, kPathCapacity, entry.folder);
    record->constant5 = 5;
    record->constant1 = 1;
    entry.handle = api_->create_task ? api_->create_task(record.get()) : nullptr;
    // A refused task is remembered as failed, so that its owner hears of the failure; the
    // next create request for it tries again.
    tasks_[key] = entry;
    if (!entry.handle)
        return 1;
    if (api_->start_task)
        api_->start_task(entry.handle);
    return 0;
}

int CDownWrapper::QueryEngine(HANDLE handle, XlTaskInfoRecord &info)
{
    info = XlTaskInfoRecord();
    // Stopped is assumed when the engine has no extended query or does not fill in the status.
    info.status = kXlStatusStopped;
    if (api_->query_task_info_ex)
        api_->query_task_info_ex(handle, &info);
    return info.status;
}

// Worker: 0 done, 1 unknown download.
int CDownWrapper::StopTask(const DownloadKey &key, bool delete_files)
{
    auto found = tasks_.find(key);
    if (found == tasks_.end() || !api_)
        return 1;
    TaskEntry entry = found->second;
    // The engine may hand the same handle to a later task, so the entry goes with its task.
    tasks_.erase(found);
    if (entry.handle) {
        if (api_->stop_task)
            api_->stop_task(entry.handle);
        XlTaskInfoRecord info;
        const ULONGLONG deadline = GetTickCount64() + limits_.Get().stop_ms;
        // Polls every 100 ms while the task still runs, for at most the configured stop_ms, before
        // deleting the task.
        while (QueryEngine(entry.handle, info) == kXlStatusRunning && GetTickCount64() < deadline)
            Sleep(100);
        if (api_->delete_task)
            api_->delete_task(entry.handle);
    }
    // Temporary files are removed using the folder and file name remembered when the task was
    // created.
    if (delete_files && api_->del_temp_file) {
        std::unique_ptr<XlCreateTaskRecord> record(new (std::nothrow) XlCreateTaskRecord());
        if (record) {
            CopyText(record->file_name, kPathCapacity, entry.file_name);
            CopyText(record->folder, kPathCapacity, entry.folder);
            record->constant5 = 5;
            record->constant1 = 1;
            api_->del_temp_file(record.get());
        }
    }
    return 0;
}

// Worker: 0 usable, 1 known but not usable (failed, or size not known yet), 2 unknown.
int CDownWrapper::QueryTask(const DownloadKey &key, XlTaskStatus &status)
{
    auto found = tasks_.find(key);
    if (found == tasks_.end() || !api_)
        return 2;
    XlTaskInfoRecord info = {};
    if (found->second.handle) {
        QueryEngine(found->second.handle, info);
    } else {
        info.status = kXlStatusError;   // the engine refused to create it
        info.error_code = -1;
    }
    status.status = info.status;
    status.error_code = info.error_code;
    status.total_size = info.total_size;
    status.downloaded_size = info.downloaded_size;
    status.fraction = info.fraction;
    // Example: a running task with total_size 0 is known but not usable (1). Once the engine
    // reports a size it becomes 0. An error status always gives 1.
    return info.status == kXlStatusError || info.total_size == 0 ? 1 : 0;
}
