#include "games/ludora_settings.h"

#include <windows.h>

#include <cwchar>

#include "foundation/global_config.h"
#include "foundation/report.h"
#include "foundation/setting.h"
#include "foundation/strings.h"

// UTF-8; empty until a build or an installation names the maker's code-signing name.
#ifndef VELMORA_EXPECTED_SIGNER
#define VELMORA_EXPECTED_SIGNER ""
#endif

namespace {

// The settings and their built-in values.
struct LudoraSettings {
    Setting<std::wstring> expected_signer{Utf8ToWide(VELMORA_EXPECTED_SIGNER)};
    Setting<DWORD> report_retry_ms{10000};
    Setting<std::wstring> mobile_app_service{L"http://mapi.velmora.invalid"};
    Setting<std::wstring> game_box_service{L"http://gamebox.velmora.invalid"};
    Setting<std::wstring> game_mall{L"https://mall.velmora.invalid"};
    Setting<std::wstring> tencent_installer_signer;
    Setting<DownloadSiteSettings> download_sites;
    Setting<LdLimits> ld_limits;
    Setting<ApkToolLimits> apk_tool_limits;
};

// Never freed: the game centre's threads may read a setting while the process ends.
LudoraSettings &Settings()
{
    static LudoraSettings *settings = new LudoraSettings();
    return *settings;
}

// The keys of "Ludora.ini" whose text is the value as it is: of a setting, or of a member of
// the download sites' setting.
const struct {
    const wchar_t *key;
    Setting<std::wstring> LudoraSettings::*setting;
    std::wstring DownloadSiteSettings::*site;
} kTextKeys[] = {
    {L"expected_signer", &LudoraSettings::expected_signer, nullptr},
    {L"mobile_app_service", &LudoraSettings::mobile_app_service, nullptr},
    {L"game_box_service", &LudoraSettings::game_box_service, nullptr},
    {L"game_mall", &LudoraSettings::game_mall, nullptr},
    {L"tencent_installer_signer", &LudoraSettings::tencent_installer_signer, nullptr},
    {L"pconline_api", nullptr, &DownloadSiteSettings::pconline_api},
    {L"pc6_site", nullptr, &DownloadSiteSettings::pc6_site},
    {L"xp666_api", nullptr, &DownloadSiteSettings::xp666_api},
    {L"tz887_api", nullptr, &DownloadSiteSettings::tz887_api},
    {L"pconline_key", nullptr, &DownloadSiteSettings::pconline_key},
    {L"tz887_key", nullptr, &DownloadSiteSettings::tz887_key},
    {L"legacy_download_prefix", nullptr, &DownloadSiteSettings::legacy_download_prefix},
    {L"replacement_download_prefix", nullptr, &DownloadSiteSettings::replacement_download_prefix},
};
// The other two keys.
const wchar_t kOperationsServiceKey[] = L"operations_service";   // foundation's, in UTF-8
const wchar_t kReportRetryKey[] = L"report_retry_ms";            // a positive number

const wchar_t kSection[] = L"settings";
const wchar_t kAbsent[] = L"\x7f";   // no INI value is this
const DWORD kValueChars = 2048;

bool ReadSetting(const std::wstring &path, const wchar_t *key, std::wstring &value)
{
    wchar_t buffer[kValueChars] = {};
    GetPrivateProfileStringW(kSection, key, kAbsent, buffer, kValueChars, path.c_str());
    if (wcscmp(buffer, kAbsent) == 0)
        return false;
    value = buffer;
    return true;
}

} // namespace

std::wstring ExpectedSignerName() { return Settings().expected_signer.Get(); }
void SetExpectedSignerName(const std::wstring &name) { Settings().expected_signer.Set(name); }

DWORD ReportRetryPeriodMs() { return Settings().report_retry_ms.Get(); }
void SetReportRetryPeriodMs(DWORD milliseconds) { Settings().report_retry_ms.Set(milliseconds); }

std::wstring MobileAppServiceBase() { return Settings().mobile_app_service.Get(); }
std::wstring GameBoxServiceBase() { return Settings().game_box_service.Get(); }
void SetMobileAppServiceBase(const std::wstring &base) { Settings().mobile_app_service.Set(base); }
void SetGameBoxServiceBase(const std::wstring &base) { Settings().game_box_service.Set(base); }

std::wstring GameMallBase() { return Settings().game_mall.Get(); }
void SetGameMallBase(const std::wstring &base) { Settings().game_mall.Set(base); }

void SetTencentInstallerSigner(const std::wstring &name)
{
    Settings().tencent_installer_signer.Set(name);
}
std::wstring TencentInstallerSigner() { return Settings().tencent_installer_signer.Get(); }

DownloadSiteSettings GetDownloadSiteSettings() { return Settings().download_sites.Get(); }
void SetDownloadSiteSettings(const DownloadSiteSettings &settings)
{
    Settings().download_sites.Set(settings);
}

LdLimits GetLdLimits() { return Settings().ld_limits.Get(); }
void SetLdLimits(const LdLimits &limits) { Settings().ld_limits.Set(limits); }

ApkToolLimits GetApkToolLimits() { return Settings().apk_tool_limits.Get(); }
void SetApkToolLimits(const ApkToolLimits &limits) { Settings().apk_tool_limits.Set(limits); }

void ApplySettingsFile(const std::wstring &path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::wstring value;
    if (ReadSetting(path, kOperationsServiceKey, value))
        SetOperationsServiceUrl(WideToUtf8(value));
    if (ReadSetting(path, kReportRetryKey, value) && _wtoi(value.c_str()) > 0)
        SetReportRetryPeriodMs(static_cast<DWORD>(_wtoi(value.c_str())));
    DownloadSiteSettings sites = GetDownloadSiteSettings();
    for (const auto &text_key : kTextKeys) {
        if (!ReadSetting(path, text_key.key, value))
            continue;
        if (text_key.setting)
            (Settings().*text_key.setting).Set(value);
        else
            sites.*text_key.site = value;
    }
    SetDownloadSiteSettings(sites);
}

void LoadInstallationSettings()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const std::wstring folder = GetModuleDir();
    if (!folder.empty())
        ApplySettingsFile(folder + L"\\Ludora.ini");
}
