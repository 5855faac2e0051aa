#pragma once
// Hands the uninstall worker's progress to the script on the user-interface thread.
//
// The worker queues one record per file and a completion record at the end. The
// user-interface thread takes the records in order, for a few milliseconds at a time: one
// posted task starts a run, and a run that still finds records continues from a timer, which
// the thread serves only once input and painting are done. So every file reaches the script,
// in order, before the completion, and the window stays responsive however many files there
// are.
//
// A very long queue makes the worker wait for room, but each worker waits a bounded time in
// all: once that is spent it queues without waiting (two records per manifest entry and the
// end at most), so a window that takes nothing never holds the deletion.
//
// A watch on the user-interface thread, started with each worker, also takes the records from
// a timer of its own, so they reach the script when no posted run can (no task window, a full
// message queue); it ends when the worker's completion has reached the script.
#include <windows.h>

#include <string>

// Worker side. False when the records cannot reach the user-interface thread (no task window
// and no watch).
bool RelayProgress(const std::wstring &path, int index, int total);
// `ran`: whether the uninstall ran; the script hears it as OnUnInstallRet's argument.
bool RelayCompletion(bool ran);

// User-interface thread, before a worker starts: watches the relay until a completion has
// reached the script. False when the thread has no timer for it.
bool WatchRelay();

// Tuning, for tests: the longest run of records on the user-interface thread, the queue
// length at which the worker waits, and how long in all one worker thread waits for room.
struct RelayLimits {
    DWORD slice_ms = 15;
    size_t max_queued = 8192;
    DWORD max_wait_ms = 30000;
};
RelayLimits GetRelayLimits();
void SetRelayLimits(const RelayLimits &limits);
// How many records wait for the user-interface thread.
size_t QueuedProgressRecords();
