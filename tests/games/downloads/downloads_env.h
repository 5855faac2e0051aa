#pragma once
// Shared set-up of the download tests: one temporary local application-data folder for the
// run (data folder <temp>\Velmora\, game folder <temp>\Velmora\Games\), a program folder with
// the engine stand-in in "MiniTP", the catalogue services on the loopback test server, and a
// task window on the test's thread.
#include <functional>
#include <string>

#include "tests/support/test_http.h"

namespace downloads_test {

std::wstring ProgramDir();      // with a trailing backslash
std::wstring DataDir();
std::wstring GameDir();
testing_support::TestHttpServer &Server();

// Routes `path` to a body of `bytes` sent at `rate` bytes a second (0: at once); returns the
// full URL.
std::wstring RouteFile(const std::string &path, const std::string &bytes, int rate = 0);
// Dispatches this thread's messages (timers, posted tasks) until `done` or the deadline.
bool PumpUntil(const std::function<bool()> &done, unsigned timeout_ms = 30000);
void PumpFor(unsigned ms);

bool Exists(const std::wstring &path);
std::string ReadFile(const std::wstring &path);
void WriteFile(const std::wstring &path, const std::string &bytes);
// Creates or removes the LDPlayer console "Games\Leidian\ldconsole.exe".
void SetConsolePresent(bool present);

} // namespace downloads_test
