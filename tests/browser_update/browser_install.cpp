/*
 * Builds a browser installation in a temporary folder and runs the browser against it as a
 * separate process. The constructor copies the programs and the library, and WriteSettings writes
 * the settings file the library reads. Run and Start both end in RunTagged, which writes a
 * scenario file, starts the browser with two environment variables naming the scenario and log
 * files, and reads the log back once the browser has ended. Start does this on a worker thread and
 * makes the scenario wait on a named event; Finish is the matching call, which signals the event
 * and collects the run. runs_ numbers every run, so scenario and log file names do not repeat
 * within one installation.
 */
#include "tests/browser_update/browser_install.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace testing_support;

namespace browser_update_test {

namespace {

// Widens each byte by itself, so only ASCII text comes out right; here it only carries test names
// and event names.
std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

BrowserInstall::BrowserInstall()
{
    const std::wstring bin = TestBinDir();
    // ready_ is true only when all four copies succeed. The && chain stops at the first failed
    // copy, so the files after it are not copied. FALSE lets each copy overwrite an existing file.
    ready_ = CopyFileW((bin + L"TestBrowser.exe").c_str(), (dir_ / L"TestBrowser.exe").c_str(), FALSE) &&
             CopyFileW((bin + L"TestBrowserUnversioned.exe").c_str(),
                       (dir_ / L"TestBrowserUnversioned.exe").c_str(), FALSE) &&
             CopyFileW((bin + L"stand_in_plain.exe").c_str(), (dir_ / L"VelmoraUpdate.exe").c_str(),
                       FALSE) &&
             CopyFileW((DistDir() + L"Ludora.dll").c_str(), (dir_ / L"Ludora.dll").c_str(), FALSE);
}

void BrowserInstall::WriteSettings(const TestHttpServer &server,
                                   const std::map<std::string, std::string> &extra)
{
    // Defaults for every run. `extra` is applied afterwards, so it can replace a default (for
    // example "report_retry_ms" = "0" replaces 300) or add a new key. Because this is a std::map,
    // the keys are written in sorted order, not in the order listed here.
    std::map<std::string, std::string> keys = {
        {"operations_service", server.BaseUrl()},
        {"mobile_app_service", server.BaseUrl() + "/mobile"},
        {"game_box_service", server.BaseUrl() + "/box"},
        {"report_retry_ms", "300"},
        {"expected_signer", "Velmora Test Signer"},
    };
    for (const auto &key : extra)
        keys[key.first] = key.second;
    std::string ini = "[settings]\r\n";
    for (const auto &key : keys)
        ini += key.first + "=" + key.second + "\r\n";
    // A failed fatal assertion returns only from WriteSettings; the calling test goes on and must
    // check HasFatalFailure itself if it needs to.
    ASSERT_TRUE(WriteWholeFile(dir_ / L"Ludora.ini", ini));
}

BrowserRun BrowserInstall::Run(const std::string &name, const std::string &scenario,
                               const std::wstring &arguments, const wchar_t *browser)
{
    // Pre-incrementing makes the first run 1. For example, the third run named "update" is tagged
    // "update-3" and uses "update-3.txt" and "update-3.log".
    return RunTagged(Wide(name) + L"-" + std::to_wstring(++runs_), scenario, arguments, browser);
}

BrowserRun BrowserInstall::RunTagged(const std::wstring &tag, const std::string &scenario,
                                     const std::wstring &arguments, const wchar_t *browser)
{
    const std::wstring scenario_file = dir_ / (tag + L".txt");
    const std::wstring log_file = dir_ / (tag + L".log");
    WriteWholeFile(scenario_file, scenario);
    // The program path is quoted so that a space in the temporary folder's path does not split it.
    // The separating space is added only when there are arguments.
    const std::wstring command = L"\"" + (dir_ / browser) + L"\"" +
                                 (arguments.empty() ? L"" : L" " + arguments);
    BrowserRun run;
    run.process = RunProcess(command, dir_.path(),
                             {L"VELMORA_BROWSER_SCENARIO=" + scenario_file,
                              L"VELMORA_BROWSER_LOG=" + log_file},
                             120000);
    // EXPECT is used rather than ASSERT so that a failed start still returns a BrowserRun. The log
    // is required only when the process started, so a failed start is reported once rather than
    // twice.
    EXPECT_TRUE(run.process.started) << "the browser did not start: error " << run.process.start_error;
    std::string log;
    EXPECT_TRUE(!run.process.started || ReadWholeFile(log_file, &log)) << "no browser log";
    run.log = Lines(log);
    return run;
}

void BrowserInstall::Start(const std::string &name, const std::string &scenario,
                           const std::wstring &arguments, const wchar_t *browser)
{
    const int run = ++runs_;
    // The event name carries the process id and the run number, so test processes running at the
    // same time, and repeated runs, never share an event.
    const std::string event = name + "-finish-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(run);
    finish_event_ = CreateEventW(nullptr, TRUE, FALSE, Wide("Local\\velmora-browser-" + event).c_str());
    // The wait and the "uninit" are appended after the scenario, so `scenario` must end with a
    // newline for "wait" to start its own line. For example, "X\n" becomes "X\nwait
    // <event>\nuninit\n".
    const std::string full = scenario + "wait " + event + "\nuninit\n";
    const std::wstring tag = Wide(name) + L"-" + std::to_wstring(run);
    running_log_ = dir_ / (tag + L".log");
    // Removes any earlier file with this name before the thread starts, so RunningLog shows only
    // what this run writes.
    DeleteFileW(running_log_.c_str());
    // The lambda copies the tag, the scenario and the arguments. `browser` is captured as a
    // pointer and must stay valid until the thread ends. started_ is written on this thread and is
    // read only by Finish after the join.
    running_ = std::thread([this, tag, full, arguments, browser] {
        started_ = RunTagged(tag, full, arguments, browser);
    });
}

BrowserRun BrowserInstall::Finish()
{
    // Signalling the event lets the browser get past its wait and run "uninit". The join then
    // waits until RunTagged has returned, so started_ is complete when it is returned.
    SetEvent(finish_event_);
    if (running_.joinable())
        running_.join();
    CloseHandle(finish_event_);
    finish_event_ = nullptr;
    return started_;
}

std::vector<std::string> BrowserInstall::RunningLog() const
{
    std::string text;
    // Reads whatever the running browser has written so far.
    ReadWholeFile(running_log_, &text);
    return Lines(text);
}

std::vector<std::string> BrowserInstall::StandInLog(const wchar_t *log_name) const
{
    std::string text;
    // A missing log gives an empty list, which covers a program that never started.
    if (!ReadWholeFile(dir_ / log_name, &text))
        return {};
    return Lines(text);
}

std::vector<std::string> QueriesOf(TestHttpServer &server, const std::string &path)
{
    std::vector<std::string> queries;
    for (const Json::Value &entry : server.Log()) {
        // Compares the whole "path" member as an exact string, so `path` must be given without a
        // query.
        if (entry["path"].asString() == path)
            queries.push_back(entry["query"].asString());
    }
    return queries;
}

std::vector<std::string> RequestPaths(TestHttpServer &server)
{
    std::vector<std::string> paths;
    for (const Json::Value &entry : server.Log())
        paths.push_back(entry["path"].asString());
    return paths;
}

} // namespace browser_update_test
