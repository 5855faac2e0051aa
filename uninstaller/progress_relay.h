#pragma once
// Hands the uninstall worker's progress to the script on the user-interface thread.
//
// The worker queues one record per file and a completion record at the end; it waits only
// when the queue is very long (a bounded wait). The user-interface thread takes the records
// in order, for a few milliseconds at a time: one posted task starts a run, and a run that
// still finds records continues from a timer, which the thread serves only once input and
// painting are done. So every file reaches the script, in order, before the completion, and
// the window stays responsive however many files there are.
#include <windows.h>

#include <string>

// Worker side. False when the records cannot reach the user-interface thread (no task window).
bool RelayProgress(const std::wstring &path, int index, int total);
bool RelayCompletion();

// Tuning, for tests: the longest run of records on the user-interface thread, and the queue
// length at which the worker waits.
struct RelayLimits {
    DWORD slice_ms = 15;
    size_t max_queued = 8192;
    DWORD max_wait_ms = 30000;   // a full queue holds the worker this long at most
};
RelayLimits GetRelayLimits();
void SetRelayLimits(const RelayLimits &limits);
// How many records wait for the user-interface thread.
size_t QueuedProgressRecords();
