#pragma once
// The process-wide game-centre object behind IMyLudora, its message dispatcher and the
// helpers that bring work and call-backs onto the browser's thread (through the task window).
#include <windows.h>

#include <string>
#include <vector>

#include "games/ludora_api.h"
#include "games/message_codes.h"

struct s_AndroidGAMETASK;
struct TaskReport;

class MyLudora final : public IMyLudora {
public:
    // The object GetIMyLudora hands out; created on the first call.
    static MyLudora *Instance();

    bool StartupCheck() override;
    void Init(IMyLudoraHost *host) override;
    void Uninit() override;
    bool OpenGame(int game_id) override;
    unsigned GetUserGames(IMyGameInfo **games, unsigned capacity) override;
    void AddListener(IMyLudoraListener *listener) override;
    void RemoveListener(IMyLudoraListener *listener) override;
    IMyGameInfo *GetGameInfo(int game_id) override;
    void RemoveGame(int game_id) override;
    void RunTallop(int unused, const wchar_t *text) override;
    bool AddLocalApk(const wchar_t *apk_path) override;
    const char *GetPcId() override;
    const char *GetUnionId() override;
    const char *GetUnionId2() override;
    const char *GetClientVersion() override;

    // With `defer` set: from any thread, posts a task that repeats the call with `defer`
    // cleared. With `defer` cleared: on the window thread, handles the code at once.
    void OnTaskMessage(unsigned code, WPARAM wparam, LPARAM lparam, bool defer);

    // The page that kMsgOpenPendingUrl opens; written by the command thread before it posts
    // that message, read on the window thread.
    void SetPendingUrl(const std::wstring &url);

    IMyLudoraHost *host() const { return host_; }
    const std::vector<IMyLudoraListener *> &listeners() const { return listeners_; }

private:
    MyLudora() = default;
    // Init's part after the task window: the paths, the lists and the managers.
    void StartGameCentre();
    void PauseDownload(int game_id);
    void ShowComponentStatus(unsigned status, LPARAM lparam);
    void StartWaitingLdTasks();

    IMyLudoraHost *host_ = nullptr;
    std::vector<IMyLudoraListener *> listeners_;
    std::wstring pending_url_;
    std::string pc_id_;
    std::string client_version_;
    std::string union_id_;
    std::string union_id2_;
};

// True once the data folder is known (Init fills the paths in the process that holds the
// single-instance mutex). Until then game operations answer empty and touch no file.
bool GameDataReady();

// Points the lower areas' notices at the functions below (task states and reports, icons,
// the user's list, LDPlayer statuses); run once, when the object is created.
void ConnectWorkerNotices();

// Window thread: every listener, in registration order.
void NotifyTaskState(const s_AndroidGAMETASK &task);
void NotifyStatusText(const wchar_t *text);

// Any thread: post a task that reaches the listeners or the host on the window thread.
// Nothing is delivered while there is no task window.
void PostTaskState(const s_AndroidGAMETASK &task);       // OnTaskStateChanged; id 0 posts nothing
void PostTaskReports(const std::vector<TaskReport> &reports);   // one task for all of them
void PostGameIconReady(int game_id);                      // OnGameIconReady
void PostGameListNotice(int game_id, bool removed);       // OnGameRemoved / OnGameAdded
void PostOpenGameNotice();                                // host OnOpenGame
// Debugger-output line written before a list notice is posted.
void TraceGameListNotice();

// Puts the game on top of the user's list and runs or prepares its task. Window thread.
void RunAndroidGame(int game_id);

// `CAndroidTaskMgr::StartTask` for the game-centre object and its messages. An observer, when
// set, hears every game id first (tests follow which tasks were started).
int StartGameTask(int game_id);
using TaskStartObserver = void (*)(int game_id);
void SetTaskStartObserver(TaskStartObserver observer);
