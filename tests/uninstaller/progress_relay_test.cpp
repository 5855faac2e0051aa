// The way from the worker to the script: progress that reaches the script without the task
// window, and a window that takes nothing holding the worker a bounded time in all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "tests/support/temp_dir.h"
#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/uninstall_worker.h"

using namespace testing_support;

namespace {

const char kLogScript[] = R"(
log = {}
function OnUnInstallProgress(szF, ind, total) log[#log + 1] = ind .. "/" .. total end
function OnUnInstallRet(ran) done = #log; ran_arg = tostring(ran) end
)";

// An installation of `count` files, "f0.bin" and on, listed in a manifest of their own.
struct SmallInstallation {
    SmallInstallation(const std::wstring &folder, int count) : folder(folder), count(count)
    {
        CreateDirectoryW(folder.c_str(), nullptr);
        std::string manifest = "{\"file\": [";
        for (int i = 0; i < count; ++i) {
            WriteWholeFile(File(i), "x");
            manifest += (i ? ",\"f" : "\"f") + std::to_string(i) + ".bin\"";
        }
        job.manifest = manifest + "]}";
        job.install_folder = folder;
        job.send_report = false;
    }
    std::wstring File(int i) const { return folder + L"\\f" + std::to_wstring(i) + L".bin"; }
    int Remaining() const
    {
        int remaining = 0;
        for (int i = 0; i < count; ++i)
            remaining += FileExists(File(i)) ? 1 : 0;
        return remaining;
    }
    // What the script hears: every file in each of the two walks, then the final report.
    std::vector<std::string> ExpectedLog() const
    {
        std::vector<std::string> log;
        for (int walk = 0; walk < 2; ++walk) {
            for (int i = 0; i < count; ++i)
                log.push_back(std::to_string(i) + "/" + std::to_string(count));
        }
        log.push_back("9999/10000");
        return log;
    }
    std::wstring folder;
    int count;
    UninstallJob job;
};

std::vector<std::string> Log(ScriptState &script)
{
    std::vector<std::string> lines;
    lua_getglobal(script.L(), "log");
    for (lua_Integer i = 1; lua_rawgeti(script.L(), -1, i) == LUA_TSTRING; ++i) {
        lines.push_back(lua_tostring(script.L(), -1));
        lua_pop(script.L(), 1);
    }
    lua_pop(script.L(), 2);
    return lines;
}

// Puts the task window back however the test ends.
struct TaskWindowGone {
    TaskWindowGone() { DestroyTaskWindow(); }
    ~TaskWindowGone()
    {
        if (!TaskWindow())
            CreateTaskWindow(L"ThreadSyn#Wnd");
    }
};

TEST(ProgressRelay, ReachesTheScriptWithoutTheTaskWindow)
{
    TempDir dir;
    SmallInstallation install(dir / L"Install", 12);
    ScriptState script(kLogScript);
    ASSERT_EQ("", script.LoadError());
    {
        TaskWindowGone gone;
        ASSERT_EQ(nullptr, TaskWindow());
        ASSERT_TRUE(StartUninstallJob(install.job));
        EXPECT_TRUE(Pump([&] { return !script.IsNil("done"); }, 30000)) << "the end never reached the script";
    }
    ASSERT_NE(nullptr, TaskWindow());
    EXPECT_EQ(install.ExpectedLog(), Log(script));
    EXPECT_EQ("true", script.String("ran_arg"));
    EXPECT_EQ(0, install.Remaining());
    EXPECT_EQ(0u, QueuedProgressRecords());
}

// Puts the relay's limits back however the test ends.
struct RelayLimitsFor {
    explicit RelayLimitsFor(const RelayLimits &limits) : saved(GetRelayLimits()) { SetRelayLimits(limits); }
    ~RelayLimitsFor() { SetRelayLimits(saved); }
    RelayLimits saved;
};

// The window takes nothing (this thread does not pump messages) and the queue holds four
// records: the worker waits for room once, as long as it may in all, then deletes every file
// and queues the rest. Waiting that long for each record would take the worker a minute.
TEST(ProgressRelay, AFullQueueHoldsTheWorkerABoundedTimeInAll)
{
    TempDir dir;
    SmallInstallation install(dir / L"Install", 40);
    ScriptState script(kLogScript);
    ASSERT_EQ("", script.LoadError());
    RelayLimits limits;
    limits.max_queued = 4;
    limits.max_wait_ms = 750;
    RelayLimitsFor tight(limits);
    const size_t records = install.ExpectedLog().size() + 1;   // and the completion

    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(StartUninstallJob(install.job));
    while (QueuedProgressRecords() < records && GetTickCount64() - started < 20000)
        Sleep(10);
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_EQ(records, QueuedProgressRecords()) << "the worker is still waiting after " << took << " ms";
    EXPECT_LT(took, 5000u) << "the worker waited for room again and again";
    EXPECT_GE(took, 500u) << "the worker did not wait for room at all";
    EXPECT_EQ(0, install.Remaining());

    ASSERT_TRUE(Pump([&] { return !script.IsNil("done"); }, 30000));
    EXPECT_EQ(install.ExpectedLog(), Log(script));
    EXPECT_EQ(0u, QueuedProgressRecords());
}

} // namespace
