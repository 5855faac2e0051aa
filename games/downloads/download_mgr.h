#pragma once
// Downloads of plain files into the game folder through the Xunlei engine, kept in
// "Download.xml" (message 1235 of the game centre).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "games/downloads/down_wrapper.h"
#include "foundation/section_lock.h"

enum DownloadState {
    DL_DOWNLOADING = 1,   // handed to the engine; watched by the timer
    DL_PAUSED = 2,        // loaded from "Download.xml" and not complete; not watched
    DL_COMPLETE = 3,      // the target file exists
    DL_FAILED = 4,        // the engine gave up on it, there is no usable engine, or its target
                          // lies outside the game folder
    DL_NEW = 5,           // a record before it is filled
};

struct DownloadTask {
    unsigned id = 0;          // "Download.xml" item id; the engine download id
    unsigned game_id = 0;
    std::wstring name;        // file-name part of the target
    std::wstring url;         // the link as given (plain or "thunder://")
    std::wstring target;
    int state = DL_NEW;
    XlTaskStatus status;      // total size and fraction done are the task's size and progress
    bool outside = false;     // the target lies outside the game folder: never fetched, and
                              // its "Download.xml" item is never written
};

class CDownloadMgr {
public:
    // The process-wide manager: the first call starts its one-second watch timer on the
    // calling thread and loads the downloads of "Download.xml".
    static CDownloadMgr &Instance();
    // A manager without the watch timer that downloads through `engine` (tests). Its save
    // timers end with it, so destroy it on the thread that added its downloads.
    explicit CDownloadMgr(CDownWrapper &engine);
    ~CDownloadMgr();
    CDownloadMgr(const CDownloadMgr &) = delete;
    CDownloadMgr &operator=(const CDownloadMgr &) = delete;

    // Adds a download of `link` under a free name in the game folder and starts it. Returns
    // its item id; 0 when nothing was added (the link names no file, or the list cannot be
    // written).
    unsigned AddTask(const wchar_t *link);
    // Hands the download to the engine unless its file is already there; false when unknown.
    bool StartTask(unsigned id);
    void LoadTasks();
    // One watch pass: follows running downloads and completes those whose file is there.
    void OnTimer();
    // Writes every download's progress to "Download.xml".
    void SaveProgress();

    std::vector<DownloadTask> Tasks();
    // The delay of the save that each AddTask schedules; 30 s unless changed (tests).
    void SetSaveDelay(UINT ms) { save_delay_ms_ = ms; }

    // Plays the completion sound; PlaySoundW unless replaced (tests).
    using SoundPlayer = void (*)(const std::wstring &path);
    static void SetSoundPlayer(SoundPlayer player);

private:
    static void CALLBACK WatchTimerProc(HWND, UINT, UINT_PTR, DWORD);
    static void CALLBACK SaveTimerProc(HWND, UINT, UINT_PTR timer_id, DWORD);
    int FindIndex(unsigned id) const;

    CriticalSection lock_;
    std::vector<DownloadTask> tasks_;
    UINT_PTR watch_timer_ = 0;
    UINT_PTR save_timer_ = 0;
    UINT save_delay_ms_ = 30000;
    CDownWrapper &engine_;
};
