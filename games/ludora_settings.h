#pragma once
// The game centre's settings, all of them: each is built in (ludora_settings.cpp), may be read
// on any thread while another sets it, and, where it has a key, may be set for an installation
// in "Ludora.ini" beside the browser's executable, section "settings". The file sits in the
// program folder, which only those who may replace the library itself can write. The built-in
// addresses are placeholders: nothing is sent anywhere real until a build or an installation
// names the maker's hosts.
//
// Two settings the game centre shares with the other programs are foundation's: the operations
// service's address (`SetOperationsServiceUrl`, foundation/report.h), which key
// operations_service sets (the uninstaller reads that key of the install folder's copy too,
// uninstaller/startup.cpp), and the transfer limits (`SetHttpLimits`, foundation/http.h). The
// download engine's time limits belong to each engine worker (`CDownWrapper::SetLimits`).
#include <windows.h>

#include <string>

// Key expected_signer: the name the staged browser setup's signer certificate must carry,
// compared exactly; an empty name accepts no setup.
std::wstring ExpectedSignerName();
void SetExpectedSignerName(const std::wstring &name);

// Key report_retry_ms (a positive number): the pause between passes of the report thread.
DWORD ReportRetryPeriodMs();
void SetReportRetryPeriodMs(DWORD milliseconds);

// Keys mobile_app_service and game_box_service: the base addresses ("http://host") of the
// maker's catalogue services, the mobile-app and the game-box service.
std::wstring MobileAppServiceBase();
std::wstring GameBoxServiceBase();
void SetMobileAppServiceBase(const std::wstring &base);
void SetGameBoxServiceBase(const std::wstring &base);

// Key game_mall: scheme and host of the maker's web game mall.
std::wstring GameMallBase();
void SetGameMallBase(const std::wstring &base);

// Key tencent_installer_signer: the code-signer name that a game installer must carry to be
// run; empty: any valid signature.
void SetTencentInstallerSigner(const std::wstring &name);
std::wstring TencentInstallerSigner();

// The download sites; each member is set by the key of its name. A signing key of "0" turns
// that site's look-ups off; so do the built-in placeholders until an installation sets the
// real ones. An empty legacy download prefix rewrites no link.
struct DownloadSiteSettings {
    std::wstring pconline_api = L"https://pconline.velmora.invalid";
    std::wstring pc6_site = L"http://pc6.velmora.invalid";
    std::wstring xp666_api = L"http://xp666.velmora.invalid";
    std::wstring tz887_api = L"https://tz887.velmora.invalid";
    std::wstring pconline_key = L"0";
    std::wstring tz887_key = L"0";
    std::wstring legacy_download_prefix;
    std::wstring replacement_download_prefix;
};
DownloadSiteSettings GetDownloadSiteSettings();
void SetDownloadSiteSettings(const DownloadSiteSettings &settings);

// No key (the game centre keeps these; only tests change them): the time limits of LDPlayer's
// console commands and the pauses of an install.
struct LdLimits {
    DWORD query_ms = 20000;        // "isrunning"
    DWORD install_ms = 600000;     // "installapk ... --wait": the console waits for the install
    DWORD launch_ms = 60000;       // "launchex"
    DWORD uninstall_ms = 120000;   // "uninstallapp"
    DWORD install_delay_ms = 1500; // after the install status, before the command
    DWORD install_turn_ms = 2000;  // between looks at whether another install still runs
    DWORD check_ms = 1000;         // before each of the five looks at "apps.text"
};
LdLimits GetLdLimits();
void SetLdLimits(const LdLimits &limits);

// No key: the time limits of the packaging tools.
struct ApkToolLimits {
    DWORD badging_ms = 60000;      // the badging report
    DWORD icon_ms = 3000;          // the icon extraction
};
ApkToolLimits GetApkToolLimits();
void SetApkToolLimits(const ApkToolLimits &limits);

// Applies the keys present in `path` over the current values; a missing file or key changes
// nothing.
void ApplySettingsFile(const std::wstring &path);
// `ApplySettingsFile` of the program folder's "Ludora.ini", once per process.
void LoadInstallationSettings();
