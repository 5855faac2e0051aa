#pragma once
// Authenticode checks of programs that the suite downloaded before it starts them, through
// the system's trust provider (WinVerifyTrust, generic verify action, no user interface).
#include <windows.h>

#include <string>

struct SignatureCheck {
    bool valid = false;    // the trust provider accepted the signature and the file's digest
    std::wstring signer;   // simple display name of the first signer's certificate; "" when
                           // the file carries no readable signature
};

// Checks the file open as `file`, which `path` names. The trust provider reads the signature
// and hashes the contents through the handle, so a caller that holds the file against writes
// knows that the answer is about the bytes it holds. `file` may be null or
// INVALID_HANDLE_VALUE: the file is then opened by its path, denying writes during the check.
// The signer is read whether or not the signature is valid (a tampered file keeps its name).
// Revocation is not checked and no address is fetched, so the check never waits on a network.
SignatureCheck CheckFileSignature(HANDLE file, const std::wstring &path);

// "Valid Authenticode signature?" of the file at `path`.
bool HasValidSignature(const std::wstring &path);
// The signer's simple display name of the file at `path`; "" without a readable signature.
std::wstring SignerDisplayName(const std::wstring &path);
