#pragma once
// Shared ground of the emulator tests: a temporary local application-data folder (data folder
// <temp>\appdata\Velmora\, game folder ...\Games\), a program folder with the RAR-library
// stand-in as "unrar.dll", the packaging tools "aapt.exe" (stand-in) and "unzip.exe" (Info-ZIP)
// and the download-engine stand-in, the maker's services on the loopback server ("/box" and
// "/mobile"), a task window on the test's thread and the game-centre object with a recording
// listener. Waits of the tools and the console are short.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_http.h"

namespace emulators_test {

std::wstring ProgramDir();        // trailing backslash
std::wstring DataDir();
std::wstring GameDir();
std::wstring FixtureDir();        // the built archives and badging reports, trailing backslash
std::wstring ScratchDir();        // a new empty folder for one test, trailing backslash
testing_support::TestHttpServer &Server();

// Puts a build of the RAR-library stand-in (its file name in the test folder) into a new
// program folder as "unrar.dll", with the packaging tools and the engine, and makes that
// folder the program folder. Empty `library`: the new folder has no "unrar.dll".
void UseProgramFolder(const std::wstring &library);
// The program folder whose download engine the process loaded (the first one): the engine's
// control file and call log are in its "MiniTP".
std::wstring EngineProgramDir();

// The LDPlayer console in the game folder: a copy of the given console stand-in ("signed",
// "unsigned", "tampered", "other") or none (""). State and logs of an earlier console go.
void InstallConsole(const std::string &kind);
std::wstring ConsoleDir();                 // game folder + "Leidian\", trailing backslash
std::string ConsoleLog();                  // the command lines the console was started with
void ConsoleControl(const std::string &rules);
void SetEmulatorRunning(bool running);
std::string AppsText();
void WriteAppsText(const std::string &text);

// Listener and host call-backs since the last call: "Text <utf-8>", "State <id> <state>",
// "Added <id>", "Removed <id>".
std::vector<std::string> TakeEvents();
std::vector<std::string> StatusTexts(const std::vector<std::string> &events);
// Pumps this thread's messages until `done` or the deadline.
bool PumpUntil(const std::function<bool()> &done, unsigned timeout_ms = 30000);
void PumpFor(unsigned ms);

bool Exists(const std::wstring &path);
std::string ReadFile(const std::wstring &path);
void WriteFile(const std::wstring &path, const std::string &bytes);
bool CopyInto(const std::wstring &source, const std::wstring &target);
int CountOf(const std::string &text, const std::string &piece);
// What lies below `folder`, sorted: "name size" for a file, "name\" for a folder, names
// relative with "\".
std::vector<std::string> FilesBelow(const std::wstring &folder);

} // namespace emulators_test
