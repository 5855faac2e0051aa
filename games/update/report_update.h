#pragma once
// The operations report and update check, run once per browser start on a thread of their
// own, and the staged browser setup applied at the next start.
#include <windows.h>

#include <functional>
#include <string>

#include "games/ludora_settings.h"   // ExpectedSignerName, ReportRetryPeriodMs

// Creates the thread's stop signal when it does not exist yet.
void EnsureReportStopSignal();
// Thread body started by Init; sends the report and the update check until both succeed,
// one pass at once and then one per retry period.
DWORD WINAPI ReportUpdateThread(LPVOID);

// Asks the operations service for a newer browser setup; true once it answered with "code"
// 200, whatever the offer. An offer newer than the browser starts the updater with the answer
// when an expected signer is set; without one it starts nothing and says so once.
bool CheckUpdate();
// Reads an update-check answer: true when it is a JSON object whose "code" is the number 200;
// `newver` is then the offered version, or "" when "data" or its "newver" is missing or not
// of the right type.
bool ReadUpdateAnswer(const std::string &body, std::string &newver);
// True when `version` has exactly four parts and is greater than `running` (major, minor,
// build, revision), part by part as unsigned 32-bit numbers; parts read as atoi reads them.
bool IsVersionNewerThan(const std::string &version, const int running[4]);
// `IsVersionNewerThan` the running executable's file version (all zero when it has none).
bool IsNewerVersion(const std::string &version);

// Runs a staged setup that passes its checks, which ends the process; false otherwise.
bool ApplyPendingSetup();

// What became of a staged setup.
enum class StagedSetup {
    kNone,       // nothing staged
    kRejected,   // not newer, or not validly signed by the expected signer: deleted
    kKept,       // could not be moved into place or opened: left for the next start
    kStarted,    // verified and handed to `start`
};
// The steps of ApplyPendingSetup in the per-user folder `folder` (trailing backslash): the
// staged "setup.exe" becomes "newsetup.exe", which is opened denying writes and deletes, checked
// through that handle and handed to `start` while the handle is still held, so the program
// started is the file that was checked.
StagedSetup ApplyStagedSetup(const std::wstring &folder,
                             const std::function<void(const std::wstring &program)> &start);
