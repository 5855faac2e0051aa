#pragma once
// A browser installation in a temporary folder for tests that run the browser stand-in as a
// process: the stand-in "TestBrowser.exe" and Ludora.dll, with whatever else a test names
// (outside programs' stand-ins, fixtures), and the library's settings file.
// The library keeps its files in the real local application-data folder of the Wine prefix,
// so these tests hold the ctest locks of the prefix and of the library's machine-wide mutex.
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/browser_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"

namespace browser_support {

// One browser process; its log lines once it has ended.
struct BrowserRun {
    testing_support::ProcessResult process;
    std::vector<std::string> log;
};

// A file the installation takes from the tests' program folder: `from` relative to that
// folder, `as` its name in the installation (a sub-folder is made), null for the same name.
struct BrowserFile {
    const wchar_t *from;
    const wchar_t *as = nullptr;
};

class BrowserInstall {
public:
    explicit BrowserInstall(std::initializer_list<BrowserFile> more = {});
    BrowserInstall(const BrowserInstall &) = delete;
    BrowserInstall &operator=(const BrowserInstall &) = delete;

    bool ready() const { return ready_; }
    std::wstring operator/(const std::wstring &name) const { return dir_ / name; }
    const std::wstring &path() const { return dir_.path(); }

    // Writes "Ludora.ini": the operations service and the catalogue services on the loopback
    // server, a short report period and the test signer, then `extra` keys over them.
    void WriteSettings(const testing_support::TestHttpServer &server,
                       const std::map<std::string, std::string> &extra = {});

    // Runs `browser` ("TestBrowser.exe" or another copy in the folder) with `scenario` and the
    // command-line `arguments`, and waits up to `timeout_ms` for it to end.
    BrowserRun Run(const std::string &name, const std::string &scenario,
                   const std::wstring &arguments = L"",
                   const wchar_t *browser = L"TestBrowser.exe", DWORD timeout_ms = 120000);
    // Runs "TestBrowser.exe" as Run does and expects it to work through the whole scenario and
    // end with code 0 in time; its log lines.
    std::vector<std::string> RunToEnd(const std::string &name, const std::string &scenario,
                                      const std::wstring &arguments = L"", DWORD timeout_ms = 120000);

    // Starts a browser whose scenario is `scenario` followed by a wait for `Finish`, so the
    // test can watch the library's threads at work; `Finish` lets it run "uninit" and end.
    void Start(const std::string &name, const std::string &scenario,
               const std::wstring &arguments = L"", const wchar_t *browser = L"TestBrowser.exe");
    BrowserRun Finish();
    // The log of the browser that `Start` started, so far.
    std::vector<std::string> RunningLog() const;

    // Lines a logging stand-in in this folder wrote (e.g. "VelmoraUpdate.exe.log"); empty
    // when none.
    std::vector<std::string> StandInLog(const wchar_t *log_name) const;

private:
    bool Add(const BrowserFile &file);
    BrowserRun RunTagged(const std::wstring &tag, const std::string &scenario,
                         const std::wstring &arguments, const wchar_t *browser, DWORD timeout_ms);

    testing_support::TempDir dir_;
    bool ready_ = false;
    std::thread running_;
    HANDLE finish_event_ = nullptr;
    BrowserRun started_;
    std::wstring running_log_;
    std::atomic<int> runs_{0};   // runs may start from two threads of one test
};

// Requests the loopback server saw for `path`, oldest first ("query" members).
std::vector<std::string> QueriesOf(testing_support::TestHttpServer &server, const std::string &path);
// Paths of all requests, oldest first.
std::vector<std::string> RequestPaths(testing_support::TestHttpServer &server);

} // namespace browser_support
