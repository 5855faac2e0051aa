#pragma once
// Why the game centre refused something it was given (a download site's file name, a record
// read back from disk) or why a download ended: one line each, to the debugger output, and to
// a watcher when one is set (tests).
#include <string>

void LogReason(const std::wstring &reason);

// Receives every reason as well; null stops it. Called on the thread that logs.
using ReasonWatcher = void (*)(const std::wstring &reason);
void SetReasonWatcher(ReasonWatcher watcher);
