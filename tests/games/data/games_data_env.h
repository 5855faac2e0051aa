#pragma once
// Shared set-up of the game-centre data tests: one temporary local application-data folder for
// the whole run, so that the data folder is <temp>\Velmora\, and the catalogue services pointed
// at the loopback test server.
#include <functional>
#include <string>

#include "tests/support/test_http.h"

namespace games_data_test {

std::wstring DataDir();                               // with a trailing backslash
testing_support::TestHttpServer &Server();
void RemoveDataFile(const wchar_t *name);             // a file of the data folder, if present
std::string ReadDataFile(const wchar_t *name);        // empty when missing
void WriteDataFile(const wchar_t *name, const std::string &bytes);
// Expects the data file to hold only an empty root element of that name.
void ExpectEmptyRoot(const wchar_t *file, const wchar_t *root_name);
// Polls `done` every 10 ms for at most `timeout_ms` (generous: the machine may be busy).
bool WaitFor(const std::function<bool()> &done, unsigned timeout_ms = 30000);

} // namespace games_data_test
