#pragma once
// The game centre's settings (service addresses, the expected code-signer name, the download
// sites' signing keys) are built in, with placeholders, and may be set for an installation in
// "Ludora.ini" beside the browser's executable, section "settings". The file sits in the
// program folder, which only those who may replace the library itself can write.
#include <string>

// Applies the keys present in `path` over the built-in values; a missing file or key changes
// nothing. Keys: operations_service, expected_signer, report_retry_ms, mobile_app_service,
// game_box_service, game_mall, tencent_installer_signer, pconline_api, pc6_site, xp666_api,
// tz887_api, pconline_key, tz887_key, legacy_download_prefix, replacement_download_prefix.
void ApplySettingsFile(const std::wstring &path);
// `ApplySettingsFile` of the program folder's "Ludora.ini", once per process.
void LoadInstallationSettings();
