#pragma once
// The worker thread that owns the Xunlei download engine ("MiniTP\xldl.dll"): it loads and
// initialises the engine and is the only thread that calls it. Other threads talk to it with
// thread messages: create a download, stop one, ask for statuses, quit.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/setting.h"
#include "games/downloads/xl_engine.h"

// Thread messages of the engine worker.
enum DownWrapperMessage : UINT {
    kXlCreateTask = 1025,     // wParam: heap XlTaskRequest, the worker owns it
    kXlStopTask = 1026,       // wParam: heap XlStopRequest, the worker owns it
    kXlQueryStatus = 1029,    // wParam: XlQuery, shared with the asker
};

// Each part of the library numbers its downloads on its own; the kind keeps the numbers apart.
enum class DownloadKind : uint8_t {
    kPlainFile = 1,           // download manager: the "Download.xml" item id
    kGameApk = 2,             // Android game task: the game id
    kEmulatorComponent = 3,   // the LDPlayer component: kLdComponentDownloadId
    kEmulatorInstaller = 4,   // the Tencent emulator's installer: the game id
};
const int kLdComponentDownloadId = 1000000;

struct DownloadKey {
    DownloadKind kind;
    int id;
    bool operator<(const DownloadKey &other) const
    {
        return kind != other.kind ? kind < other.kind : id < other.id;
    }
};

// Last status of one engine task.
struct XlTaskStatus {
    int status = kXlStatusStopped;
    int error_code = 0;
    uint64_t total_size = 0;
    uint64_t downloaded_size = 0;
    float fraction = 0.0f;
};

// One download request, handed from a caller to the worker.
struct XlTaskRequest {
    DownloadKind kind;
    int32_t id;
    int32_t start;                // 1: run at once
    wchar_t url[2084];
    wchar_t cookies[1024];
    wchar_t target[260];
};

struct XlStopRequest {
    DownloadKey key;
    bool delete_files;
};

// Time limits of the waits around the worker.
struct DownWrapperLimits {
    DWORD start_ms = 10000;   // the worker's message queue after its start
    DWORD query_ms = 1000;    // an answer to a status query
    DWORD stop_ms = 5000;     // the engine leaving "running" after a stop
    DWORD quit_ms = 5000;     // the worker's end after a shut-down
};

class CDownWrapper {
public:
    // The process-wide worker for the program folder's engine; created on first use.
    static CDownWrapper &Instance();
    // A worker for the engine at `engine_path` (tests); empty: the program folder's engine.
    explicit CDownWrapper(const std::wstring &engine_path);
    CDownWrapper(const CDownWrapper &) = delete;
    CDownWrapper &operator=(const CDownWrapper &) = delete;

    // Program folder + "MiniTP\xldl.dll"; empty while the program folder is unknown.
    static std::wstring ProgramEnginePath();
    // The engine's folder + "Sound\download-complete.wav"; empty without a backslash.
    static std::wstring SoundPathFor(const std::wstring &engine_path);
    std::wstring SoundPath() const;

    // Whether a request fits the engine's fields: a URL and an absolute target file path.
    static bool FitsRequest(const std::wstring &url, const std::wstring &target);

    // Starts the worker once per object; later calls do nothing.
    void Init();
    // Creates or resumes a download. True when posted to the running worker; false when it
    // was queued until the engine is ready, or refused (see FitsRequest), or the engine failed.
    bool PostCreate(DownloadKind kind, int id, const std::wstring &url, const std::wstring &target);
    // Stops a download; with `delete_files` its partial files go too. Only while ready.
    void PostStop(DownloadKind kind, int id, bool delete_files);
    // The status of one download; true when the engine knows it, it has not failed and its
    // size is known. `status` is left alone when the worker does not know the download.
    bool QueryStatus(DownloadKind kind, int id, XlTaskStatus &status);
    // The statuses of many downloads in one round trip. For each key whose download the
    // worker knows, `statuses` gets the engine's status and `usable` says what QueryStatus
    // would answer; other entries are left alone. False when the worker did not answer in
    // time (then nothing is changed) or is not ready.
    bool QueryStatuses(const std::vector<DownloadKey> &keys, std::vector<XlTaskStatus> &statuses,
                       std::vector<char> &usable);
    // Stops the worker and the engine; nothing starts it again.
    void Shutdown();

    bool IsReady() const;
    // The engine could not be loaded or initialised (or is missing): downloads never progress.
    bool HasFailed() const;

    void SetLimits(const DownWrapperLimits &limits) { limits_.Set(limits); }

private:
    enum WorkerState : LONG { kIdle, kStarting, kReady, kFailed, kStopped };
    struct TaskEntry {
        HANDLE handle;            // null: the engine refused to create the task
        wchar_t file_name[260];
        wchar_t folder[260];
    };
    struct StartParam;
    struct Query;

    static DWORD WINAPI ThreadProc(LPVOID param);
    DWORD Run(HANDLE start_event);
    bool LoadEngine();
    void ServeMessages();
    void DrainMessages();
    void FlushPending(const std::vector<XlTaskRequest> &queued);
    int CreateTask(XlTaskRequest *request);
    int StopTask(const DownloadKey &key, bool delete_files);
    int QueryTask(const DownloadKey &key, XlTaskStatus &status);
    int QueryEngine(HANDLE handle, XlTaskInfoRecord &info);
    static void ReleaseQuery(Query *query);
    LONG State() const;

    std::wstring engine_path_;
    bool path_from_config_;
    volatile LONG state_ = kIdle;
    DWORD thread_id_ = 0;
    HANDLE thread_ = nullptr;
    HANDLE reply_event_ = nullptr;        // "m_hDownWrapperSingletonEvent"
    Setting<DownWrapperLimits> limits_;

    // Worker only.
    XlEngineApi *api_ = nullptr;
    std::map<DownloadKey, TaskEntry> tasks_;

    CRITICAL_SECTION queue_lock_;         // the pending queue and the state changes; never held
                                          // across a call into the engine
    std::vector<XlTaskRequest> pending_;
    CRITICAL_SECTION query_lock_;         // stuck_query_
    Query *stuck_query_ = nullptr;        // a query that outlived its wait; unanswered so far
};
