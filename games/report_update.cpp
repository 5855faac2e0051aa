#include "games/report_update.h"

// The stop signal exists as the start-up order needs it; the report, the update check and the
// staged setup are not part of this build, so the thread ends at once and no setup is applied.

static HANDLE g_stop_event;

void EnsureReportStopSignal()
{
    if (!g_stop_event)
        g_stop_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

DWORD WINAPI ReportUpdateThread(LPVOID)
{
    EnsureReportStopSignal();
    return 0;
}

bool ApplyPendingSetup()
{
    return false;
}
