#pragma once
// The LDPlayer emulator: its console in the game folder, APK installs and app queries.
#include <windows.h>

#include <string>

// Full path of "ldconsole.exe" when present, else empty.
std::wstring LdConsolePath();
// Starts installing an APK on a worker thread; statuses come back as message 2024.
bool LdStartInstallApk(const std::wstring &apk_path, const std::wstring &package);
void LdUninstallApp(const std::wstring &package);
bool LdIsAppInstalled(const std::wstring &package);
// Starts the download of the emulator component (statuses come back as message 2024).
void LdDownloadComponent();
// Launches an installed package in the emulator; the body of a thread of its own.
void LdLaunchApp(const std::wstring &package);
// The running component timer, 0 when none runs; and its end.
UINT_PTR LdComponentTimerId();
void LdKillComponentTimer();
