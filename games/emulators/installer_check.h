#pragma once
// The one rule for starting a game installer of the installers' folder, whether a download has
// just brought it or it lay there already.
#include <functional>
#include <string>

enum class CheckedInstallerRun {
    kStarted,      // it passed the check and `start` reported success
    kNotStarted,   // it passed the check, but `start` failed
    kUnreadable,   // it could not be opened for the check; it stays where it is
    kRefused,      // no valid signature of the expected signer: it was removed
};

// Opens `installer` denying others write and delete access, checks that it carries a valid
// Authenticode signature of TencentInstallerSigner() (any valid one while that is empty) and
// only then calls `start`, still holding it, so that what starts is what was checked. A refused
// file is removed, so that the next start of its game fetches it afresh. Every outcome but a
// start is logged with its reason.
CheckedInstallerRun RunCheckedInstaller(const std::wstring &installer,
                                        const std::function<bool()> &start);
