#pragma once
// The worker thread that owns the Xunlei download engine and serves thread messages.
#include <windows.h>

#include <cstdint>

// Thread messages of the engine worker.
enum DownWrapperMessage : UINT {
    kXlCreateTask = 1025,
    kXlStopTask = 1026,     // wParam engine task id, lParam 1: delete the task's files
    kXlQueryStatus = 1029,
};

// Last status of one engine task.
struct XlTaskStatus {
    int status = 0;
    int error_code = 0;
    uint64_t total_size = 0;
    uint64_t downloaded_size = 0;
    float fraction = 0.0f;
};

class CDownWrapper {
public:
    static CDownWrapper &Instance();

    // The worker runs and its thread id is known.
    bool IsReady() const;
    // Stops the engine task `task_id`; its files are deleted when `delete_files` is set.
    void PostStop(int task_id, bool delete_files);
    // Asks the worker for a task's status and waits for the answer; false when not answered.
    bool QueryStatus(int task_id, XlTaskStatus &status);
    // Ends the worker and the engine.
    void Shutdown();

private:
    CDownWrapper() = default;
};
