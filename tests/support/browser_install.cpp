#include "tests/support/browser_install.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace testing_support;

namespace browser_support {

namespace {

std::wstring Wide(const std::string &text)
{
    // The text is widened one byte per character, so only ASCII names map correctly.
    return std::wstring(text.begin(), text.end());
}

} // namespace

BrowserInstall::BrowserInstall(std::initializer_list<BrowserFile> more)
{
    // The && short-circuits, so after the first failed copy the remaining copies are skipped and
    // ready_ stays false. The DLL comes from DistDir, not from the tests' program folder.
    ready_ = Add({L"TestBrowser.exe"}) &&
             CopyFileW((DistDir() + L"Ludora.dll").c_str(), (dir_ / L"Ludora.dll").c_str(), FALSE);
    for (const BrowserFile &file : more)
        ready_ = ready_ && Add(file);
}

bool BrowserInstall::Add(const BrowserFile &file)
{
    const std::wstring name = file.as ? file.as : file.from;
    // CreateDirectoryW makes only the last level, so `as` may name at most one sub-folder that
    // does not exist yet.
    const size_t folder_end = name.find_last_of(L'\\');
    if (folder_end != std::wstring::npos)
        CreateDirectoryW((dir_ / name.substr(0, folder_end)).c_str(), nullptr);
    return CopyFileW((TestBinDir() + file.from).c_str(), (dir_ / name).c_str(), FALSE) != FALSE;
}

void BrowserInstall::WriteSettings(const TestHttpServer &server,
                                   const std::map<std::string, std::string> &extra)
{
    // The defaults come first, and each `extra` entry replaces a default of the same key or adds a
    // new one. The std::map writes the keys sorted, one "key=value" per CRLF line.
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
    // ASSERT_TRUE here returns only from WriteSettings, not from the calling test.
    ASSERT_TRUE(WriteWholeFile(dir_ / L"Ludora.ini", ini));
}

BrowserRun BrowserInstall::Run(const std::string &name, const std::string &scenario,
                               const std::wstring &arguments, const wchar_t *browser, DWORD timeout_ms)
{
    // runs_ counts both Run and Start calls, so each run of one installation gets its own file
    // names, e.g. "update-1", then "update-2".
    return RunTagged(Wide(name) + L"-" + std::to_wstring(++runs_), scenario, arguments, browser, timeout_ms);
}

std::vector<std::string> BrowserInstall::RunToEnd(const std::string &name, const std::string &scenario,
                                                  const std::wstring &arguments, DWORD timeout_ms)
{
    BrowserRun run = Run(name, scenario, arguments, L"TestBrowser.exe", timeout_ms);
    EXPECT_TRUE(run.process.started && !run.process.timed_out && run.process.exit_code == 0)
        << name << " exit " << run.process.exit_code << (run.process.timed_out ? " (timed out)" : "");
    // Exactly one "end" line shows the scenario was worked through once.
    EXPECT_EQ(1, CountLines(run.log, "end")) << name << " did not run to its end";
    return run.log;
}

BrowserRun BrowserInstall::RunTagged(const std::wstring &tag, const std::string &scenario,
                                     const std::wstring &arguments, const wchar_t *browser,
                                     DWORD timeout_ms)
{
    const std::wstring scenario_file = dir_ / (tag + L".txt");
    const std::wstring log_file = dir_ / (tag + L".log");
    WriteWholeFile(scenario_file, scenario);
    // Quoting the program path keeps a folder containing spaces as a single argument.
    const std::wstring command = L"\"" + (dir_ / browser) + L"\"" +
                                 (arguments.empty() ? L"" : L" " + arguments);
    BrowserRun run;
    run.process = RunProcess(command, dir_.path(),
                             {L"VELMORA_BROWSER_SCENARIO=" + scenario_file,
                              L"VELMORA_BROWSER_LOG=" + log_file},
                             timeout_ms);
    EXPECT_TRUE(run.process.started) << "the browser did not start: error " << run.process.start_error;
    std::string log;
    // If the process never started, a missing log is not reported a second time, and the log stays
    // empty.
    EXPECT_TRUE(!run.process.started || ReadWholeFile(log_file, &log)) << "no browser log";
    run.log = Lines(log);
    return run;
}

void BrowserInstall::Start(const std::string &name, const std::string &scenario,
                           const std::wstring &arguments, const wchar_t *browser)
{
    const int run = ++runs_;
    // The event name carries this process's id and the run number, so no two runs share an event,
    // in this test process or in another.
    const std::string event = name + "-finish-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(run);
    // The event is manual-reset and starts unset. Once set it stays set, so the browser finds it
    // signalled however late it reaches its wait.
    finish_event_ = CreateEventW(nullptr, TRUE, FALSE, Wide("Local\\velmora-browser-" + event).c_str());
    // "wait" is appended directly, so `scenario` must end with its own newline.
    const std::string full = scenario + "wait " + event + "\nuninit\n";
    const std::wstring tag = Wide(name) + L"-" + std::to_wstring(run);
    running_log_ = dir_ / (tag + L".log");
    // Deleting any existing file of this name first means RunningLog never shows lines from an
    // earlier file.
    DeleteFileW(running_log_.c_str());
    // `this` and `browser` are used on the thread, so both must stay valid until Finish joins it.
    running_ = std::thread([this, tag, full, arguments, browser] {
        started_ = RunTagged(tag, full, arguments, browser, 120000);
    });
}

BrowserRun BrowserInstall::Finish()
{
    // Setting the event lets the browser leave its wait, run "uninit" and end. The join then waits
    // until RunTagged has stored its result in started_.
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
    // This reads what is on disk now, while the browser may still be writing to the file.
    ReadWholeFile(running_log_, &text);
    return Lines(text);
}

std::vector<std::string> BrowserInstall::StandInLog(const wchar_t *log_name) const
{
    std::string text;
    if (!ReadWholeFile(dir_ / log_name, &text))
        return {};
    return Lines(text);
}

std::vector<std::string> QueriesOf(TestHttpServer &server, const std::string &path)
{
    std::vector<std::string> queries;
    for (const Json::Value &entry : server.Log()) {
        // Only entries whose "path" matches exactly are kept, in the order the server logged them.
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

} // namespace browser_support
