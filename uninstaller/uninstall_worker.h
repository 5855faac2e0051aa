#pragma once
// The uninstall worker: sends the uninstall report, deletes every file of the file manifest
// (resource PAK 131: {"file": [relative paths]}) in two walks, removes the listed folders it
// can, deletes the installed uninstaller and tells the script about each file and the end.
#include <windows.h>

#include <string>

#include "foundation/detached_thread.h"

// One run of the worker.
struct UninstallJob {
    std::wstring install_folder;
    std::string manifest;          // the manifest's UTF-8 text; empty when there is none
    bool send_report = true;
    std::string union_id = "def";  // channel ids of the report, read when the uninstall starts
    std::string union_id2 = "def";
};

// The job of this process: the install folder, the embedded manifest, the channel ids of the
// install folder's "undata.ini" as they are now.
UninstallJob MakeUninstallJob();
// On the user-interface thread: starts a worker thread for the job and watches its progress
// (WatchRelay). When no thread can be started the script hears that the uninstall did not run
// (OnUnInstallRet with false) and the answer is false.
bool StartUninstallJob(const UninstallJob &job);
// The worker's steps, on the calling thread. The install folder is taken where it really lies;
// when that place is one the folder guard refuses (delete_guard.h), nothing is deleted, no
// report is sent, and the script hears that the uninstall did not run (OnUnInstallRet with
// false).
void RunUninstallJob(const UninstallJob &job);
// The thread body; the thread owns the job.
void UninstallThreadProc(const UninstallJob &job);

// Whether a manifest entry names something inside the install folder: a relative path whose
// parts are neither empty nor "." or "..", without a drive, device or stream (":").
bool IsSafeManifestEntry(const std::string &entry);
// The install folder, "\" and the entry as UTF-16.
std::wstring MakeInstallPath(const std::wstring &install_folder, const std::string &entry);
// Deletes one file (deferring one in use) and reports it to the script; whether it is gone.
bool DeleteFileWithProgress(const std::wstring &path, int index, int total);

// On the user-interface thread: the script's OnUnInstallProgress and OnUnInstallRet. Before the
// latter, the script's folder deletions that left a folder behind are tried once more
// (script_folder_deletion.h): a worker that walked the manifest holds no folder by then.
void CallOnUnInstallProgress(const std::wstring &path, int index, int total);
void CallOnUnInstallRet(bool ran);

// How long the worker waits for a slow report after the files are done.
struct WorkerLimits {
    DWORD report_wait_ms = 8000;
};
WorkerLimits GetWorkerLimits();
void SetWorkerLimits(const WorkerLimits &limits);

// How the worker thread is started: CreateThread, unless a test sets a stand-in (null puts
// CreateThread back). The stand-in answers the thread's handle, or null when it did not start.
using WorkerThreadStarter = ThreadCreator;
WorkerThreadStarter GetWorkerThreadStarter();
void SetWorkerThreadStarter(WorkerThreadStarter starter);
