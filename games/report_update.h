#pragma once
// The operations report and update check, run once per browser start on a thread of their
// own, and the staged browser setup applied at the next start.
#include <windows.h>

// Creates the thread's stop signal when it does not exist yet.
void EnsureReportStopSignal();
// Thread body started by Init; sends the report and the update check until both succeed.
DWORD WINAPI ReportUpdateThread(LPVOID);
// Runs a staged setup that passes its checks, which ends the process; false otherwise.
bool ApplyPendingSetup();
