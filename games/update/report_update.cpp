#include "games/update/report_update.h"

#include <objbase.h>

#include <json/json.h>

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/base64.h"
#include "foundation/file_version.h"
#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/process.h"
#include "foundation/report.h"
#include "foundation/signature.h"
#include "foundation/strings.h"

namespace {

const char kCheckPath[] = "/api_admin/ProjectManage/checkupdate?";
const int kCheckConnectTimeout = 2000;   // seconds, as the report's
const DWORD kMoveRetryPauseMs = 100;

std::atomic<HANDLE> g_stop_event{nullptr};
std::atomic<bool> g_stop_flag{false};
std::atomic<bool> g_no_signer_logged{false};


void StartUpdater(const std::string &body)
{
    const std::string encoded =
        Base64Encode(reinterpret_cast<const unsigned char *>(body.data()), body.size());
    // The shell may hand the start to COM components; this thread has no apartment yet.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    RunProgram(GetModuleDir() + L"\\VelmoraUpdate.exe", L"/param=" + AnsiToWide(encoded), L"",
               false);
    if (SUCCEEDED(com))
        CoUninitialize();
}

// The move's own result counts: an older "newsetup.exe" already at the target must never pass
// for the staged file.
bool MoveIntoPlace(const std::wstring &staged, const std::wstring &target)
{
    if (MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    Sleep(kMoveRetryPauseMs);
    return MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool HeldSetupPasses(HANDLE held, const std::wstring &path)
{
    int major, minor, build, revision;
    GetFileVersionOfHandle(held, major, minor, build, revision);
    if (!IsNewerVersion(FormatString("%d.%d.%d.%d", major, minor, build, revision)))
        return false;
    const std::wstring expected = ExpectedSignerName();
    if (expected.empty())
        return false;
    SignatureCheck signature = CheckFileSignature(held, path);
    return signature.valid && signature.signer == expected;
}

void StartSetupElevated(const std::wstring &program)
{
    RunProgram(program, L"/update", L"", true);
}

} // namespace

void EnsureReportStopSignal()
{
    if (g_stop_event.load())
        return;
    OwnedHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE expected = nullptr;
    // When another thread made it first, ours is closed.
    if (event.valid() && g_stop_event.compare_exchange_strong(expected, event.get()))
        event.Release();
}

DWORD WINAPI ReportUpdateThread(LPVOID)
{
    EnsureReportStopSignal();
    if (g_stop_flag.load())
        return 0;
    bool reported = false;
    bool checked = false;
    for (;;) {
        if (!reported)
            reported = SendOperateReport(GetModuleDir());
        if (!checked)
            checked = CheckUpdate();
        if (reported && checked)
            return 0;
        HANDLE stop = g_stop_event.load();
        if (stop)
            WaitForSingleObject(stop, ReportRetryPeriodMs());
        else
            Sleep(ReportRetryPeriodMs());
        if (g_stop_flag.load())
            return 0;
    }
}

bool ReadUpdateAnswer(const std::string &body, std::string &newver)
{
    newver.clear();
    Json::Value root;
    try {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(body.data(), body.data() + body.size(), &root, nullptr))
            return false;
        if (!root.isObject())
            return false;
        const Json::Value &code = root["code"];
        if (!code.isNumeric() || !code.isInt() || code.asInt() != 200)
            return false;
        const Json::Value &data = root["data"];
        if (data.isObject() && data["newver"].isString())
            newver = data["newver"].asString();
    } catch (...) {
        // The reader throws on excessive nesting: no answer.
        return false;
    }
    return true;
}

bool IsVersionNewerThan(const std::string &version, const int running[4])
{
    std::vector<std::string> parts;
    SplitStringA(version, parts, ".");
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const unsigned offered = static_cast<unsigned>(ReadLeadingNumber(
            parts[i],
            {LeadingNumberRules::Blanks::kWhiteSpace, LeadingNumberRules::Range::kIntSaturated}));
        const unsigned current = static_cast<unsigned>(running[i]);
        if (offered != current)
            return offered > current;
    }
    return false;
}

bool IsNewerVersion(const std::string &version)
{
    int running[4];
    GetFileVersion(RunningExecutablePath(), running[0], running[1], running[2], running[3]);
    return IsVersionNewerThan(version, running);
}

bool CheckUpdate()
{
    const std::string url =
        OperationsServiceUrl() + kCheckPath + BuildReportQuery("4", GetModuleDir());
    std::string body;
    if (!HttpGet(url, body, kCheckConnectTimeout))
        return false;
    std::string newver;
    if (!ReadUpdateAnswer(body, newver))
        return false;
    // Answered: the check is not repeated in this run, whatever the offer.
    if (!newver.empty() && IsNewerVersion(newver)) {
        // Without a signer to check, no staged setup could ever run and the next start would
        // delete it: fetching it would only waste the download.
        if (!ExpectedSignerName().empty())
            StartUpdater(body);
        else if (!g_no_signer_logged.exchange(true))
            OutputDebugStringW(L"Update offer ignored: no expected signer is set, so a staged "
                               L"setup could never run\r\n");
    }
    return true;
}

StagedSetup ApplyStagedSetup(const std::wstring &folder,
                             const std::function<void(const std::wstring &program)> &start)
{
    const std::wstring staged = folder + L"setup.exe";
    if (!PathExists(staged))
        return StagedSetup::kNone;
    if (!IsNewerVersion(GetFileVersionString(staged))) {
        DeleteFileW(staged.c_str());
        return StagedSetup::kRejected;
    }
    const std::wstring target = folder + L"newsetup.exe";
    if (!MoveIntoPlace(staged, target))
        return StagedSetup::kKept;

    // From here until the start no other process may write, rename or delete the file, so
    // what is checked is what is started.
    OwnedHandle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.valid())
        return StagedSetup::kKept;
    if (!HeldSetupPasses(held.get(), target)) {
        held.Close();
        DeleteFileW(target.c_str());
        return StagedSetup::kRejected;
    }
    start(target);
    return StagedSetup::kStarted;
}

bool ApplyPendingSetup()
{
    const std::wstring local_app_data = GetLocalAppDataDir();
    if (local_app_data.empty())
        return false;
    if (ApplyStagedSetup(local_app_data + L"\\velmora\\", StartSetupElevated) !=
        StagedSetup::kStarted)
        return false;
    // The browser ends even when the setup did not start (the user declined the elevation).
    TerminateProcess(GetCurrentProcess(), 0xFFFFFFFF);
    return true;
}
