/*
 * Prefixes each reason for the debugger output, then passes it on to the watcher, which is read
 * once per call.
 */
#include <windows.h>

#include "games/reason_log.h"

namespace {

volatile ReasonWatcher g_watcher;

} // namespace

void LogReason(const std::wstring &reason)
{
    OutputDebugStringW((L"Ludora: " + reason + L"\r\n").c_str());
    const ReasonWatcher watcher = g_watcher;
    if (watcher)
        watcher(reason);
}

void SetReasonWatcher(ReasonWatcher watcher)
{
    g_watcher = watcher;
}
