/*
 * Reads an installation's INI file and hands each key that is present to the setter that owns it.
 * ReadSetting tells a missing key from an empty one with a sentinel default. ApplySettingsFile
 * copies the current download-site settings, overwrites only the members whose keys exist and
 * stores the copy back, so absent keys keep their values. LoadInstallationSettings runs this at
 * most once per process, for the module folder's file.
 */
#include "games/ludora_settings.h"

#include <windows.h>

#include <cwchar>

#include "foundation/global_config.h"
#include "foundation/report.h"
#include "foundation/strings.h"
#include "games/catalogue/download_sites.h"
#include "games/catalogue/game_catalogue.h"
#include "games/emulators/tencent_emulator.h"
#include "games/update/command_line.h"
#include "games/update/report_update.h"

namespace {

const wchar_t kSection[] = L"settings";
const wchar_t kAbsent[] = L"\x7f";   // no INI value is this
// Buffer size in characters; GetPrivateProfileStringW cuts longer values to fit, terminator
// included.
const DWORD kValueChars = 2048;

bool ReadSetting(const std::wstring &path, const wchar_t *key, std::wstring &value)
{
    wchar_t buffer[kValueChars] = {};
    GetPrivateProfileStringW(kSection, key, kAbsent, buffer, kValueChars, path.c_str());
    // The sentinel comes back only for an absent key, so an empty value still counts as present
    // and overwrites the setting.
    if (wcscmp(buffer, kAbsent) == 0)
        return false;
    value = buffer;
    return true;
}

} // namespace

void ApplySettingsFile(const std::wstring &path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::wstring value;
    if (ReadSetting(path, L"operations_service", value))
        SetOperationsServiceUrl(WideToUtf8(value));
    if (ReadSetting(path, L"expected_signer", value))
        SetExpectedSignerName(value);
    // _wtoi gives 0 for text that is not a number, so that text, zero or a negative number leaves
    // the period unchanged; "1500" sets 1500.
    if (ReadSetting(path, L"report_retry_ms", value) && _wtoi(value.c_str()) > 0)
        SetReportRetryPeriodMs(static_cast<DWORD>(_wtoi(value.c_str())));
    if (ReadSetting(path, L"mobile_app_service", value))
        SetMobileAppServiceBase(value);
    if (ReadSetting(path, L"game_box_service", value))
        SetGameBoxServiceBase(value);
    if (ReadSetting(path, L"game_mall", value))
        SetGameMallBase(value);
    if (ReadSetting(path, L"tencent_installer_signer", value))
        SetTencentInstallerSigner(value);

    DownloadSiteSettings sites = GetDownloadSiteSettings();
    const struct {
        const wchar_t *key;
        std::wstring *value;
    } site_keys[] = {
        {L"pconline_api", &sites.pconline_api},
        {L"pc6_site", &sites.pc6_site},
        {L"xp666_api", &sites.xp666_api},
        {L"tz887_api", &sites.tz887_api},
        {L"pconline_key", &sites.pconline_key},
        {L"tz887_key", &sites.tz887_key},
        {L"legacy_download_prefix", &sites.legacy_download_prefix},
        {L"replacement_download_prefix", &sites.replacement_download_prefix},
    };
    // ReadSetting writes through each pointer only when its key exists.
    for (const auto &site_key : site_keys)
        ReadSetting(path, site_key.key, *site_key.value);
    SetDownloadSiteSettings(sites);
}

void LoadInstallationSettings()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the work, so later calls return at once even when the folder is unknown or the
    // file is missing.
    loaded = true;
    const std::wstring folder = GetModuleDir();
    if (!folder.empty())
        ApplySettingsFile(folder + L"\\Ludora.ini");
}
