#include "games/emulators/installer_check.h"

#include <windows.h>

#include "foundation/owned_handle.h"
#include "foundation/signature.h"
#include "foundation/strings.h"
#include "games/ludora_settings.h"
#include "games/reason_log.h"

namespace {

const size_t kSignerCharsLogged = 100;

// Why the check refuses the file; empty when it passes.
std::wstring Refusal(const SignatureCheck &check, const std::wstring &expected_signer)
{
    if (!check.valid)
        return L"no valid signature";
    if (expected_signer.empty() || check.signer == expected_signer)
        return std::wstring();
    // The name comes from the file: cut short for the log.
    std::wstring signer = check.signer;
    if (signer.size() > kSignerCharsLogged)
        signer = signer.substr(0, kSignerCharsLogged) + L"...";
    return L"signed by \"" + signer + L"\", not by the expected signer";
}

void RemoveRefused(const std::wstring &installer, const std::wstring &refusal)
{
    if (DeleteFileW(installer.c_str())) {
        LogReason(L"installer not started and removed, " + refusal + L": " + installer);
        return;
    }
    const DWORD error = GetLastError();
    LogReason(FormatWide(L"installer not started, %s, and it could not be removed (error %lu): %s",
                         refusal.c_str(), error, installer.c_str()));
}

}   // namespace

CheckedInstallerRun RunCheckedInstaller(const std::wstring &installer,
                                        const std::function<bool()> &start)
{
    std::wstring refusal;
    {
        OwnedHandle held(CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held.valid()) {
            const DWORD error = GetLastError();
            LogReason(FormatWide(L"installer not started, it cannot be read (error %lu): %s", error,
                                 installer.c_str()));
            return CheckedInstallerRun::kUnreadable;
        }
        refusal = Refusal(CheckFileSignature(held.get(), installer), TencentInstallerSigner());
        if (refusal.empty()) {
            if (start())
                return CheckedInstallerRun::kStarted;
            LogReason(L"installer passed its check but could not be started: " + installer);
            return CheckedInstallerRun::kNotStarted;
        }
    }
    // Our own hold denies deletion: it is closed first.
    RemoveRefused(installer, refusal);
    return CheckedInstallerRun::kRefused;
}
