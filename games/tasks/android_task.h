#pragma once
// Android game tasks: one record per game that the game centre downloads, installs or starts,
// kept by the process-wide task manager.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/section_lock.h"

struct AndroidGameRecord;

// Task states; the values reach the listeners unchanged.
enum AndroidTaskState {
    kTaskInfoPending = 1,       // only the game id is known
    kTaskReady = 2,             // the next timer pass starts it
    kTaskPrepared = 3,          // prepared, not started
    kTaskDownloading = 4,
    kTaskPaused = 5,
    kTaskPreparingInstall = 6,  // never set
    kTaskWaitingConsole = 7,    // downloaded, waiting for the LDPlayer console
    kTaskInstalling = 8,
    kTaskInstalled = 9,
    kTaskInstallFailed = 10,    // also a download the engine gave up on
    kTaskNoInfo = 11,           // no game information found
    kTaskNew = 13,
};

struct s_AndroidGAMETASK {
    int download_item_id = 0;         // the game's item in "Download.xml"; 0 when none
    int game_id = 0;
    std::wstring name;
    int reserved[2] = {0, 0};
    std::wstring link;                // APK download link
    std::wstring apk_path;            // local APK file, complete or being downloaded
    std::wstring package;
    std::wstring platform = L"tencent";   // or "leidian"
    int state = kTaskNew;
    float progress = 0.0f;            // 1.0: the APK file is complete
};

// What the listeners hear of one task.
struct TaskReport {
    int game_id;
    int state;
    float progress;
};

class CAndroidTaskMgr {
public:
    // The process-wide manager; the first call starts its one-second timer on the calling
    // thread and runs the start-up sync.
    static CAndroidTaskMgr &Instance();

    CAndroidTaskMgr();
    ~CAndroidTaskMgr();
    CAndroidTaskMgr(const CAndroidTaskMgr &) = delete;
    CAndroidTaskMgr &operator=(const CAndroidTaskMgr &) = delete;

    // The manager's lock (hold it with a SectionLock), re-entrant on the owning thread.
    CriticalSection &Section() { return lock_; }

    // Replaces the task with the same game id (keeping a progress it has made) or appends.
    void AddOrUpdateTask(const s_AndroidGAMETASK &task);
    // Sets the first matching task's state and publishes it.
    void SetState(int game_id, int state);
    // Every task with this package (exact match) gets the state and progress; not published.
    void SetStateByPackage(const wchar_t *package, int state, float progress);
    // The task takes the record's package and name; a task in state 1 moves to 2 (published).
    void ApplyGameInfo(int game_id, const AndroidGameRecord &record);
    bool CopyTask(int game_id, s_AndroidGAMETASK &out);
    // Uninstalls the game; on success the task leaves the list at once (a game opened again
    // meanwhile gets a task of its own) and a worker removes its download and its files.
    bool RemoveTask(int game_id);
    // Removals whose worker has not finished yet.
    size_t RemovalsPending();
    // The Tencent installer of a game that waited for it (state 3) was started (state 9) or
    // refused (state 10); the new state is published.
    void OnInstallerRun(int game_id, bool started);

    // The list in place, for code that holds the lock; a reference is valid only while the
    // lock is held and the list does not change.
    int FindIndex(int game_id) const;   // -1 when no task has the id
    size_t TaskCount() const { return tasks_.size(); }
    s_AndroidGAMETASK &TaskAt(size_t index) { return tasks_[index]; }

    // Task timer, start-up sync and progress store.
    static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR timer_id, DWORD time);
    void OnTimer();
    void SaveProgress();
    void SyncAtStart();
    void Stop();

    // Starting and running a task.
    int StartTask(int game_id);
    int RunTask(const AndroidGameRecord &record);
    bool StartLdDownload(const std::wstring &link);
    bool ApplyAndStart(const s_AndroidGAMETASK &task);
    std::wstring BuildApkPath(const s_AndroidGAMETASK &task);

    // Receiver of published task states: the default one unless replaced.
    using StateSink = void (*)(const s_AndroidGAMETASK &task);
    void SetStateSink(StateSink sink) { sink_ = sink; }
    // Receiver of each timer pass's reports: the default one unless replaced.
    using ReportSink = void (*)(const std::vector<TaskReport> &reports);
    void SetReportSink(ReportSink sink) { report_sink_ = sink; }
    // The default receivers of every manager, set by the game-centre object when it is
    // created (PostTaskState and PostTaskReports, to the listeners); none before.
    static void SetDefaultSinks(StateSink state, ReportSink reports);

private:
    struct Removal {
        unsigned serial;
        s_AndroidGAMETASK task;
    };
    struct RemovalStart;
    static void TaskRemovalThread(const RemovalStart &start);
    void FinishRemoval(const Removal &removal);
    void Publish(const s_AndroidGAMETASK &task);
    // Timer pass and task run steps.
    bool ChangeState(int game_id, int from, int to);
    void CompleteDownload(int game_id, std::wstring apk_path, std::wstring package);
    void StartInstall(int game_id, const std::wstring &apk_path, const std::wstring &package);
    void InspectPlaceholderApk(int game_id, std::wstring &apk_path, std::wstring &package);
    struct Download {
        int game_id;
        std::wstring apk_path;
        std::wstring package;
    };
    std::vector<Download> FollowDownloads(const std::vector<Download> &downloads);
    void ReportAll();
    int RunLdTask(const AndroidGameRecord &record);
    int OpenInstaller(const AndroidGameRecord &record, const std::wstring &path);

    CriticalSection lock_;
    std::vector<s_AndroidGAMETASK> tasks_;
    std::vector<Removal> removing_;   // tasks out of the list whose files are being removed
    unsigned next_removal_serial_ = 1;
    UINT_PTR timer_id_ = 0;
    StateSink sink_;
    ReportSink report_sink_;
    std::map<int, int> ini_progress_written_;   // "downloader.ini" values of this run
};

// Worker that fetches a game's details (thread parameter: the game id).
DWORD WINAPI FetchGameInfoThread(LPVOID param);
