#pragma once
// The LDPlayer emulator: its component (downloaded as "Leidian.rar" into the game folder and
// unpacked there), its console "Leidian\ldconsole.exe", APK installs, launches and removals,
// and the list of installed packages "Leidian\data\apps.text". Statuses go to the status
// sink (`SetLdStatusSink`), which the game-centre object points at its dispatcher.
#include <windows.h>

#include <string>

#include "games/ludora_settings.h"   // LdLimits

// Full path of "ldconsole.exe" when it is there and no component download or unpack runs;
// else empty.
std::wstring LdConsolePath();
// Starts the component download through the engine, its 300 ms timer and the status 1225;
// nothing while a download or unpack runs. UI thread.
void LdDownloadComponent();
// The running component timer, 0 when none runs; and its end. UI thread.
UINT_PTR LdComponentTimerId();
void LdKillComponentTimer();
// The unpack of a complete component archive (the body of the unpack thread): statuses 1227,
// then 1228 or 1229; the archive is deleted either way.
void LdUnpackComponent();

// Hands a status to the status sink; `value` is the percent of 1226.
void LdPostStatus(unsigned status, long value);
// The same for 1231 to 1233, carrying a copy of the package name.
void LdPostPackageStatus(unsigned status, const std::wstring &package);
// Where the statuses go, from any thread, in the order given: set by the game-centre object
// when it is created (its dispatcher, status 2024 on the UI thread); nowhere before.
struct LdStatusSink {
    void (*status)(unsigned status, long value);
    void (*package_status)(unsigned status, const std::wstring &package);
};
void SetLdStatusSink(const LdStatusSink &sink);

// How one console command ended.
enum class LdConsoleEnd {
    kAnswered,     // the console ran and ended; its output is complete
    kRefused,      // not started: no valid signature, or it could not be started
    kNoAnswer,     // it did not end within its time limit (ended by us) or wrote too much
};
// Runs the console `program` with `arguments` when it carries a valid Authenticode signature
// (held against writes from the check to its end), hidden, in its own folder, and returns
// what it wrote to its standard output and error.
std::string LdConsoleRun(const std::wstring &program, const std::wstring &arguments,
                         DWORD time_ms, LdConsoleEnd *end = nullptr);
// The console answers exactly "running" to "isrunning --index 0".
bool LdIsRunning();
// The install command's arguments for `apk_path`, which is always quoted.
std::wstring LdInstallArguments(const std::wstring &apk_path);

// Starts installing an APK on a thread of its own (statuses 1231, then 1232 or 1233). False
// when the file does not exist or the package name is not a valid one.
bool LdStartInstallApk(const std::wstring &apk_path, const std::wstring &package);
// The body of the install thread.
void LdInstallApk(const std::wstring &apk_path, const std::wstring &package);
// Launches an installed package in the emulator; the body of a thread of its own.
void LdLaunchApp(const std::wstring &package);
// Uninstalls a package that LDPlayer lists. False for an invalid or unlisted name, without
// the console, or when the console's uninstall did not answer; the command runs only while
// the emulator runs.
bool LdUninstallApp(const std::wstring &package);
// Whether "apps.text" lists the package: its whole name followed by "|".
bool LdIsAppInstalled(const std::wstring &package);
// The bytes of "apps.text"; empty when it is missing or there is no game folder.
std::string LdReadAppsText();
// The same test on the file's bytes.
bool IsPackageListed(const std::string &apps_text, const std::wstring &package);
