#pragma once
// A browser installation in a temporary folder for tests that run the browser stand-in as a
// process: the stand-in (with and without a version resource), Ludora.dll, a logging stand-in
// as "VelmoraUpdate.exe", and the library's settings file pointed at the loopback server.
// The library keeps its files in the real local application-data folder of the Wine prefix,
// so these tests hold the ctest locks of the prefix and of the library's machine-wide mutex.
#include <windows.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/browser/browser_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"

namespace browser_update_test {

using browser_support::ClearDataDir;
using browser_support::CountLines;
using browser_support::DataDir;
using browser_support::HasLineStartingWith;
using browser_support::Lines;
using browser_support::WaitFor;

// One browser process; its log lines once it has ended.
struct BrowserRun {
    testing_support::ProcessResult process;
    std::vector<std::string> log;
};

class BrowserInstall {
public:
    BrowserInstall();
    bool ready() const { return ready_; }
    std::wstring operator/(const std::wstring &name) const { return dir_ / name; }
    const std::wstring &path() const { return dir_.path(); }

    // Writes "Ludora.ini": the operations service and the catalogue services on the loopback
    // server, a short report period and the test signer, then `extra` keys over them.
    void WriteSettings(const testing_support::TestHttpServer &server,
                       const std::map<std::string, std::string> &extra = {});

    // Runs `browser` ("TestBrowser.exe" or "TestBrowserUnversioned.exe") with `scenario` and
    // the command-line `arguments`, and waits for it to end.
    BrowserRun Run(const std::string &name, const std::string &scenario,
                   const std::wstring &arguments = L"",
                   const wchar_t *browser = L"TestBrowser.exe");

    // Starts a browser whose scenario is `scenario` followed by a wait for `Finish`, so the
    // test can watch the library's threads at work; `Finish` lets it run "uninit" and end.
    void Start(const std::string &name, const std::string &scenario,
               const std::wstring &arguments = L"", const wchar_t *browser = L"TestBrowser.exe");
    BrowserRun Finish();
    // The log of the browser that `Start` started, so far.
    std::vector<std::string> RunningLog() const;

    // Lines a logging stand-in in this folder wrote ("VelmoraUpdate.exe.log"); empty when none.
    std::vector<std::string> StandInLog(const wchar_t *log_name) const;

private:
    BrowserRun RunTagged(const std::wstring &tag, const std::string &scenario,
                         const std::wstring &arguments, const wchar_t *browser);

    testing_support::TempDir dir_;
    bool ready_ = false;
    std::thread running_;
    HANDLE finish_event_ = nullptr;
    BrowserRun started_;
    std::wstring running_log_;
    int runs_ = 0;
};

// Requests the loopback server saw for `path`, oldest first ("query" members).
std::vector<std::string> QueriesOf(testing_support::TestHttpServer &server, const std::string &path);
// Paths of all requests, oldest first.
std::vector<std::string> RequestPaths(testing_support::TestHttpServer &server);

} // namespace browser_update_test
