// The engine worker against the engine stand-in, loaded from a folder of its own so that its
// control rules touch no other test.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/strings.h"
#include "games/downloads/down_wrapper.h"
#include "tests/games/downloads/downloads_env.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

using namespace downloads_test;

namespace {

// The same overlapping count as in the manager tests: each search restarts one character past the
// previous hit.
int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class EngineWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_dir_ = folder_ / L"";
        ASSERT_TRUE(CopyFileW((testing_support::TestBinDir() + L"XlEngineStandin.dll").c_str(),
                              EnginePath().c_str(), FALSE));
        downloads_ = folder_ / L"downloads\\";
    }
    void TearDown() override
    {
        // Every worker made through Worker is shut down, so none keeps its engine running past the
        // test.
        for (CDownWrapper *wrapper : wrappers_)
            wrapper->Shutdown();
    }

    std::wstring EnginePath() const { return engine_dir_ + L"xldl_worker.dll"; }
    // Writes the rules beside this test's copy, replacing all earlier ones. An empty string clears
    // them, as several tests do before ending.
    void Control(const std::string &rules)
    {
        WriteFile(engine_dir_ + L"xldl-control.txt", rules);
        Sleep(60);
    }
    std::string Log() { return ReadFile(engine_dir_ + L"xldl-calls.log"); }

    // A worker over this test's engine copy, shut down at the end of the test.
    CDownWrapper &Worker(const std::wstring &engine_path = L"")
    {
        // An empty path means this test's copy. Every worker gets a 5-second query limit, which
        // the tests on limits override.
        CDownWrapper *wrapper = new CDownWrapper(engine_path.empty() ? EnginePath() : engine_path);
        DownWrapperLimits limits;
        limits.query_ms = 5000;
        wrapper->SetLimits(limits);
        wrappers_.push_back(wrapper);
        return *wrapper;
    }
    // Readiness comes only after something has started the worker, as an accepted PostCreate does.
    // Up to 20 seconds are allowed.
    bool WaitReady(CDownWrapper &wrapper)
    {
        return PumpUntil([&] { return wrapper.IsReady(); }, 20000);
    }
    // Waits until the file exists (the engine has finished it).
    bool WaitFile(const std::wstring &path, unsigned ms = 30000)
    {
        return PumpUntil([&] { return Exists(path); }, ms);
    }
    // QueryStatus's return is ignored and only the status field compared. A download the worker
    // does not know leaves current untouched, so it never matches.
    bool WaitStatus(CDownWrapper &wrapper, DownloadKind kind, int id, int status, unsigned ms = 30000)
    {
        return PumpUntil([&] {
            XlTaskStatus current;
            wrapper.QueryStatus(kind, id, current);
            return current.status == status;
        }, ms);
    }

    testing_support::TempDir folder_;
    std::wstring engine_dir_;
    std::wstring downloads_;
    std::vector<CDownWrapper *> wrappers_;
};

TEST_F(EngineWorkerTest, RequestsBeforeTheEngineIsReadyAreQueuedOncePerDownloadAndServedInOrder)
{
    // The init_delay rule holds back readiness, so every request below is queued and PostCreate
    // returns false.
    Control("init_delay 1500\n");
    std::wstring first = RouteFile("/worker/first.bin", engine_test::PatternBytes(3000, 1));
    std::wstring second = RouteFile("/worker/second.bin", engine_test::PatternBytes(4000, 2));
    CDownWrapper &worker = Worker();
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, first, downloads_ + L"first.bin"));
    // A second request for number 1 is dropped while the first is queued. other.bin never appears,
    // and the engine sees only two XL_CreateTask calls, first.bin before second.bin.
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, second, downloads_ + L"other.bin"));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 2, second, downloads_ + L"second.bin"));
    EXPECT_FALSE(worker.IsReady());
    ASSERT_TRUE(WaitReady(worker));
    ASSERT_TRUE(WaitFile(downloads_ + L"second.bin"));
    ASSERT_TRUE(WaitFile(downloads_ + L"first.bin"));
    EXPECT_EQ(engine_test::PatternBytes(3000, 1), ReadFile(downloads_ + L"first.bin"));
    EXPECT_FALSE(Exists(downloads_ + L"other.bin"));
    std::string log = Log();
    // The proxy call appears once for the run, so the queued work shares one engine start.
    EXPECT_EQ(2, CountOf(log, "XL_CreateTask "));
    EXPECT_LT(log.find("first.bin"), log.find("second.bin"));
    EXPECT_EQ(1, CountOf(log, "XL_SetProxy 1"));
}

TEST_F(EngineWorkerTest, EachKindKeepsItsOwnDownloadUnderTheSameNumber)
{
    // At 20000 bytes a second, the 50000-byte plain file takes about 2.5 seconds. It is still
    // running when the apk under the same number 7 finishes and is stopped.
    std::wstring plain = RouteFile("/worker/plain.bin", engine_test::PatternBytes(50000, 3), 20000);
    std::wstring apk = RouteFile("/worker/game.apk", engine_test::PatternBytes(8000, 4));
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 7, plain, downloads_ + L"plain.bin");
    ASSERT_TRUE(WaitReady(worker));
    // Once the worker is ready, a create is handed over at once and returns true.
    EXPECT_TRUE(worker.PostCreate(DownloadKind::kGameApk, 7, apk, downloads_ + L"game.apk"));
    ASSERT_TRUE(WaitFile(downloads_ + L"game.apk"));
    // Stopping the game's download leaves the plain file's running.
    worker.PostStop(DownloadKind::kGameApk, 7, true);
    ASSERT_TRUE(WaitFile(downloads_ + L"plain.bin"));
    EXPECT_EQ(engine_test::PatternBytes(50000, 3), ReadFile(downloads_ + L"plain.bin"));
    EXPECT_EQ(engine_test::PatternBytes(8000, 4), ReadFile(downloads_ + L"game.apk"));
    XlTaskStatus status;
    // After the apk's stop, the plain download is still known and reports finished with its full
    // 50000 bytes.
    EXPECT_TRUE(worker.QueryStatus(DownloadKind::kPlainFile, 7, status));
    EXPECT_EQ(kXlStatusFinished, status.status);
    EXPECT_EQ(50000u, status.total_size);
    EXPECT_EQ(2, CountOf(Log(), "XL_CreateTask "));
}

TEST_F(EngineWorkerTest, CreateRequestsForKnownDownloadsFollowTheirEngineStatus)
{
    const std::wstring target = downloads_ + L"slow.bin";
    // At 30000 bytes a second the 60000 bytes take about two seconds, long enough to post again
    // while the download runs.
    std::wstring url = RouteFile("/worker/slow.bin", engine_test::PatternBytes(60000, 5), 30000);
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kGameApk, 3, url, target);
    ASSERT_TRUE(WaitReady(worker));
    ASSERT_TRUE(WaitStatus(worker, DownloadKind::kGameApk, 3, kXlStatusRunning));
    // Running: a second request changes nothing.
    worker.PostCreate(DownloadKind::kGameApk, 3, url, target);
    ASSERT_TRUE(WaitFile(target));
    ASSERT_TRUE(WaitStatus(worker, DownloadKind::kGameApk, 3, kXlStatusFinished));
    EXPECT_EQ(1, CountOf(Log(), "XL_CreateTask "));
    EXPECT_EQ(1, CountOf(Log(), "XL_StartTask "));
    // Finished with its file in place: nothing. Finished but the file gone: a fresh task.
    worker.PostCreate(DownloadKind::kGameApk, 3, url, target);
    XlTaskStatus status;
    worker.QueryStatus(DownloadKind::kGameApk, 3, status);
    EXPECT_EQ(1, CountOf(Log(), "XL_CreateTask "));
    ASSERT_TRUE(DeleteFileW(target.c_str()));
    worker.PostCreate(DownloadKind::kGameApk, 3, url, target);
    ASSERT_TRUE(WaitFile(target));
    // Re-creating a finished download whose file is gone deletes the old engine task, seen once in
    // the log, then creates a second task that writes the file again.
    EXPECT_EQ(2, CountOf(Log(), "XL_CreateTask "));
    EXPECT_EQ(1, CountOf(Log(), "XL_DeleteTask 1"));
    EXPECT_EQ(engine_test::PatternBytes(60000, 5), ReadFile(target));
}

TEST_F(EngineWorkerTest, AStopThatDeletesRemovesThePartialFilesAndTheNextCreateStartsAfresh)
{
    const std::wstring target = downloads_ + L"big.bin";
    // 200000 bytes at 20000 a second keep the download going for about ten seconds, so its .td and
    // .td.cfg partials can be seen.
    std::wstring url = RouteFile("/worker/big.bin", engine_test::PatternBytes(200000, 6), 20000);
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kGameApk, 4, url, target);
    ASSERT_TRUE(WaitReady(worker));
    ASSERT_TRUE(PumpUntil([&] {
        XlTaskStatus status;
        return worker.QueryStatus(DownloadKind::kGameApk, 4, status) && status.downloaded_size > 0;
    }));
    EXPECT_TRUE(Exists(target + L".td"));
    EXPECT_TRUE(Exists(target + L".td.cfg"));
    // The true asks the stop to remove the partials. Afterwards the number is unknown, so
    // QueryStatus returns false and leaves the sentinel 1234 in place.
    worker.PostStop(DownloadKind::kGameApk, 4, true);
    ASSERT_TRUE(PumpUntil([&] { return !Exists(target + L".td") && !Exists(target + L".td.cfg"); }, 10000));
    XlTaskStatus untouched;
    untouched.error_code = 1234;
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kGameApk, 4, untouched));
    EXPECT_EQ(1234, untouched.error_code) << "a download the worker has let go of is unknown";
    // Rerouted without a rate so the fresh download ends quickly. The log then shows a second
    // create and one temp-file deletion.
    url = RouteFile("/worker/big.bin", engine_test::PatternBytes(200000, 6));
    worker.PostCreate(DownloadKind::kGameApk, 4, url, target);
    ASSERT_TRUE(WaitFile(target));
    EXPECT_EQ(engine_test::PatternBytes(200000, 6), ReadFile(target));
    EXPECT_EQ(2, CountOf(Log(), "XL_CreateTask "));
    EXPECT_EQ(1, CountOf(Log(), "XL_DelTempFile "));
}

TEST_F(EngineWorkerTest, APausedDownloadResumesEvenWhenTheEngineGaveItsHandleToAnother)
{
    // The stand-in hands out freed handle numbers again, as engines may.
    const std::wstring first = downloads_ + L"first.bin";
    const std::wstring second = downloads_ + L"second.bin";
    std::wstring first_url = RouteFile("/worker/a.bin", engine_test::PatternBytes(120000, 7), 30000);
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kGameApk, 10, first_url, first);
    ASSERT_TRUE(WaitReady(worker));
    ASSERT_TRUE(WaitStatus(worker, DownloadKind::kGameApk, 10, kXlStatusRunning));
    // false pauses number 10 and keeps its partials. Number 11 starts while 10 is paused, and
    // asking for 10 again must finish its own file, first.bin, with its own bytes.
    worker.PostStop(DownloadKind::kGameApk, 10, false);
    std::wstring second_url = RouteFile("/worker/b.bin", engine_test::PatternBytes(90000, 8), 30000);
    worker.PostCreate(DownloadKind::kGameApk, 11, second_url, second);
    ASSERT_TRUE(WaitStatus(worker, DownloadKind::kGameApk, 11, kXlStatusRunning));
    worker.PostCreate(DownloadKind::kGameApk, 10, first_url, first);
    ASSERT_TRUE(WaitFile(second));
    ASSERT_TRUE(WaitFile(first));
    EXPECT_EQ(engine_test::PatternBytes(120000, 7), ReadFile(first));
    EXPECT_EQ(engine_test::PatternBytes(90000, 8), ReadFile(second));
}

TEST_F(EngineWorkerTest, QueriesAnswerOnlyForKnownDownloadsWithAKnownSize)
{
    // Two hold rules pin downloads: held0 with a total of 0, and held with a total of 5000, which
    // the checks below see at 1250 bytes, a fraction of 0.25.
    Control("hold /worker/held0 0 0\nhold /worker/held 5000 250\n");
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/held0", downloads_ + L"h0");
    worker.PostCreate(DownloadKind::kPlainFile, 2, Server().BaseUrlW() + L"/worker/held", downloads_ + L"h1");
    ASSERT_TRUE(WaitReady(worker));
    XlTaskStatus status;
    ASSERT_TRUE(PumpUntil([&] { return worker.QueryStatus(DownloadKind::kPlainFile, 2, status); }));
    EXPECT_EQ(kXlStatusRunning, status.status);
    EXPECT_EQ(5000u, status.total_size);
    EXPECT_EQ(1250u, status.downloaded_size);
    EXPECT_FLOAT_EQ(0.25f, status.fraction);
    // Without a known size QueryStatus returns false, though it still fills in the running status.
    XlTaskStatus unsized;
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kPlainFile, 1, unsized));
    EXPECT_EQ(kXlStatusRunning, unsized.status);
    // The same number under the other kind is unknown: the call returns false and error_code keeps
    // 555.
    XlTaskStatus unknown;
    unknown.error_code = 555;
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kGameApk, 2, unknown));
    EXPECT_EQ(555, unknown.error_code);
}

TEST_F(EngineWorkerTest, RefusedRequestsNeverReachTheEngine)
{
    CDownWrapper &worker = Worker();
    const std::wstring url = Server().BaseUrlW() + L"/worker/x";
    // Each of these is refused before the worker starts: a URL over 2100 characters, a
    // 300-character target name, a target with no folder, an empty URL and a target that is only a
    // folder.
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, url + std::wstring(2100, L'a'), downloads_ + L"x"));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, url, downloads_ + std::wstring(300, L'b')));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, url, L"no-folder"));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, L"", downloads_ + L"x"));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, url, downloads_));
    // After 300 ms of pumping the worker is still not ready, and the engine log holds no XL_ call
    // at all.
    PumpFor(300);
    EXPECT_FALSE(worker.IsReady()) << "nothing started the worker";
    EXPECT_EQ(0, CountOf(Log(), "XL_"));
}

TEST_F(EngineWorkerTest, AnEngineThatCannotStartFailsAtOnceAndIsNeverAsked)
{
    const std::wstring missing = folder_ / L"nowhere\\xldl.dll";
    const std::wstring no_entries = folder_ / L"xldl_noentry.dll";
    ASSERT_TRUE(CopyFileW((testing_support::TestBinDir() + L"XlEngineNoEntry.dll").c_str(), no_entries.c_str(), FALSE));
    const std::wstring init_fails = folder_ / L"initfail\\xldl_initfail.dll";
    CreateDirectoryW((folder_ / L"initfail").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(EnginePath().c_str(), init_fails.c_str(), FALSE));
    WriteFile(folder_ / L"initfail\\xldl-control.txt", "init_fail\n");
    const std::wstring not_a_module = folder_ / L"garbage.dll";
    WriteFile(not_a_module, "MZ nothing");

    for (const std::wstring &path : {missing, no_entries, init_fails, not_a_module}) {
        CDownWrapper &worker = Worker(path);
        EXPECT_FALSE(worker.PostCreate(DownloadKind::kGameApk, 1, Server().BaseUrlW() + L"/x", downloads_ + L"x"));
        // Each worker must report failure within 10 seconds. After that, queries return false in
        // under 100 ms, and further creates are refused.
        EXPECT_TRUE(PumpUntil([&] { return worker.HasFailed(); }, 10000)) << WideToUtf8(path);
        EXPECT_FALSE(worker.IsReady());
        const ULONGLONG start = GetTickCount64();
        XlTaskStatus status;
        EXPECT_FALSE(worker.QueryStatus(DownloadKind::kGameApk, 1, status));
        EXPECT_LT(GetTickCount64() - start, 100u);
        EXPECT_FALSE(worker.PostCreate(DownloadKind::kGameApk, 2, Server().BaseUrlW() + L"/x", downloads_ + L"y"));
    }
    // The failing-init copy was loaded and reached XL_Init, so its failure came from the start
    // call rather than from loading.
    EXPECT_NE(std::string::npos, ReadFile(folder_ / L"initfail\\xldl-calls.log").find("XL_Init"));
}

// A query whose answer comes too late gives up in bounded time; the late answer must land in
// memory the worker shares with nobody's returned frame.
__attribute__((noinline)) void QueryIntoThisFrame(CDownWrapper &worker, bool *answered, ULONGLONG *took)
{
    // status lives in this frame, and the call is kept out of line so the frame is popped before
    // FillFrame reuses the same stack.
    XlTaskStatus status;
    const ULONGLONG start = GetTickCount64();
    *answered = worker.QueryStatus(DownloadKind::kPlainFile, 1, status);
    *took = GetTickCount64() - start;
}

// volatile keeps every write and read of the buffer, so the returned count reports any byte
// changed during the sleep.
__attribute__((noinline)) unsigned FillFrame(unsigned char value)
{
    volatile unsigned char frame[8192];
    for (size_t i = 0; i < sizeof frame; ++i)
        frame[i] = value;
    Sleep(2500);   // the late answer arrives while this frame occupies the stack
    unsigned changed = 0;
    for (size_t i = 0; i < sizeof frame; ++i)
        changed += frame[i] != value;
    return changed;
}

TEST_F(EngineWorkerTest, AStuckEngineMakesQueriesFailInBoundedTimeWithoutTouchingTheirFrames)
{
    // The first hold rule lets a query succeed at normal speed. Then the limit drops to 300 ms,
    // and hang_query 1500 makes the engine answer late.
    Control("hold /worker/held 5000 500\n");
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/held", downloads_ + L"held");
    ASSERT_TRUE(WaitReady(worker));
    XlTaskStatus status;
    ASSERT_TRUE(PumpUntil([&] { return worker.QueryStatus(DownloadKind::kPlainFile, 1, status); }));

    DownWrapperLimits limits;
    limits.query_ms = 300;
    worker.SetLimits(limits);
    Control("hold /worker/held 5000 500\nhang_query 1500\n");
    bool answered = true;
    ULONGLONG took = 0;
    QueryIntoThisFrame(worker, &answered, &took);
    EXPECT_FALSE(answered);
    // The late query returns false in under 1200 ms, and a second query while the worker is stuck
    // returns at once.
    EXPECT_LT(took, 1200u);
    // While the worker is stuck nobody waits for it again.
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kPlainFile, 1, status));
    EXPECT_LT(GetTickCount64() - start, 100u);
    Control("hold /worker/held 5000 500\n");
    // All 8192 bytes must still be 0x5A after the late answer has had time to arrive.
    EXPECT_EQ(0u, FillFrame(0x5A));
    // Caught up: answers again.
    ASSERT_TRUE(PumpUntil([&] { return worker.QueryStatus(DownloadKind::kPlainFile, 1, status); }, 10000));
    // Once the rules stop hanging, queries answer again, with 2500 of the 5000 held bytes.
    EXPECT_EQ(2500u, status.downloaded_size);
}

DWORD WINAPI SignalReplyEventSoon(LPVOID)
{
    Sleep(100);
    // After 100 ms, opens the worker's reply event by its name and signals it from another thread,
    // as any outside process could.
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"m_hDownWrapperSingletonEvent");
    if (event) {
        SetEvent(event);
        CloseHandle(event);
    }
    return 0;
}

TEST_F(EngineWorkerTest, ASignalOfTheNamedReplyEventFromOutsideDoesNotEndAQuery)
{
    Control("hold /worker/held 8000 750\n");
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/held", downloads_ + L"held");
    ASSERT_TRUE(WaitReady(worker));
    XlTaskStatus status;
    ASSERT_TRUE(PumpUntil([&] { return worker.QueryStatus(DownloadKind::kPlainFile, 1, status); }));
    Control("hold /worker/held 8000 750\nhang_query 800\n");
    HANDLE thread = CreateThread(nullptr, 0, SignalReplyEventSoon, nullptr, 0, nullptr);
    XlTaskStatus fresh;
    const ULONGLONG start = GetTickCount64();
    // The query must still wait for the real answer, at least 600 ms with hang_query 800, and
    // return 6000 of the 8000 held bytes.
    EXPECT_TRUE(worker.QueryStatus(DownloadKind::kPlainFile, 1, fresh));
    EXPECT_GE(GetTickCount64() - start, 600u);
    EXPECT_EQ(6000u, fresh.downloaded_size);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    Control("");
}

TEST_F(EngineWorkerTest, AStopTheEngineIgnoresHoldsTheWorkerOnlyForItsLimit)
{
    // stuck_stop keeps the engine's stop of this download from returning, and stop_ms 600 bounds
    // how long the worker waits for it.
    Control("stuck_stop /worker/stuck\nhold /worker/stuck 100 100\n");
    CDownWrapper &worker = Worker();
    DownWrapperLimits limits;
    limits.stop_ms = 600;
    limits.query_ms = 5000;
    worker.SetLimits(limits);
    worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/stuck", downloads_ + L"stuck");
    ASSERT_TRUE(WaitReady(worker));
    XlTaskStatus status;
    ASSERT_TRUE(PumpUntil([&] { return worker.QueryStatus(DownloadKind::kPlainFile, 1, status); }));
    worker.PostStop(DownloadKind::kPlainFile, 1, false);
    const ULONGLONG start = GetTickCount64();
    // The stop let go of the download: the query returns false within three seconds, and the
    // engine was asked once to delete its task.
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kPlainFile, 1, status)) << "the stop let go of it";
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(1, CountOf(Log(), "XL_DeleteTask 1"));
}

TEST_F(EngineWorkerTest, ShutDownEndsTheEngineAndNothingStartsItAgain)
{
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 1, RouteFile("/worker/s.bin", "abc"), downloads_ + L"s.bin");
    ASSERT_TRUE(WaitReady(worker));
    // Shutdown uninitialises the engine once. Afterwards creates are refused, queries return
    // false, and pumping brings no second XL_Init.
    worker.Shutdown();
    EXPECT_FALSE(worker.IsReady());
    EXPECT_EQ(1, CountOf(Log(), "XL_UnInit"));
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 2, RouteFile("/worker/t.bin", "abc"), downloads_ + L"t.bin"));
    XlTaskStatus status;
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kPlainFile, 1, status));
    PumpFor(300);
    EXPECT_EQ(1, CountOf(Log(), "XL_Init"));
}

TEST_F(EngineWorkerTest, AShutDownWaitsForAStuckWorkerOnlyForItsLimit)
{
    Control("hold /worker/held 100 50\n");
    CDownWrapper &worker = Worker();
    worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/held", downloads_ + L"held");
    ASSERT_TRUE(WaitReady(worker));
    DownWrapperLimits limits;
    // query_ms 100 and quit_ms 500 with hang_query 4000: the query gives up, Shutdown returns in
    // under 2.5 seconds, and XL_UnInit appears only after the stuck answer ends.
    limits.query_ms = 100;
    limits.quit_ms = 500;
    worker.SetLimits(limits);
    Control("hold /worker/held 100 50\nhang_query 4000\n");
    XlTaskStatus status;
    EXPECT_FALSE(worker.QueryStatus(DownloadKind::kPlainFile, 1, status));
    Control("");
    const ULONGLONG start = GetTickCount64();
    worker.Shutdown();
    EXPECT_LT(GetTickCount64() - start, 2500u);
    EXPECT_FALSE(worker.IsReady());
    PumpFor(4500);   // the worker ends once the engine lets go of it
    EXPECT_EQ(1, CountOf(Log(), "XL_UnInit"));
}

TEST_F(EngineWorkerTest, AShutDownDuringTheStartOfQueuedDownloadsWaitsOnlyForItsLimit)
{
    // init_delay and start_delay keep the engine busy starting the queued download when Shutdown
    // comes. The shutdown still returns within its limit, and it refuses new creates.
    Control("init_delay 300\nstart_delay 4000\nhold /worker/held 100 50\n");
    CDownWrapper &worker = Worker();
    DownWrapperLimits limits;
    limits.quit_ms = 500;
    worker.SetLimits(limits);
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 1, Server().BaseUrlW() + L"/worker/held", downloads_ + L"held"));
    // The worker hands the queued download to the engine, which takes its time to start it.
    ASSERT_TRUE(PumpUntil([&] { return CountOf(Log(), "XL_StartTask ") == 1; }, 20000));
    const ULONGLONG start = GetTickCount64();
    worker.Shutdown();
    EXPECT_LT(GetTickCount64() - start, 2500u);
    EXPECT_FALSE(worker.PostCreate(DownloadKind::kPlainFile, 2, Server().BaseUrlW() + L"/worker/held", downloads_ + L"other"));
    Control("");
    // Clearing the rules lets the start finish, after which the engine is uninitialised exactly
    // once.
    EXPECT_TRUE(PumpUntil([&] { return CountOf(Log(), "XL_UnInit") == 1; }, 20000));
}

TEST(EnginePaths, TheEngineAndItsSoundLieInMiniTPOfTheProgramFolder)
{
    // The engine is xldl.dll in MiniTP of the program folder. SoundPathFor puts
    // Sound\download-complete.wav in the engine's folder and gives an empty path when the engine
    // path has no folder.
    EXPECT_EQ(ProgramDir() + L"MiniTP\\xldl.dll", CDownWrapper::ProgramEnginePath());
    EXPECT_EQ(ProgramDir() + L"MiniTP\\Sound\\download-complete.wav", CDownWrapper::Instance().SoundPath());
    EXPECT_EQ(L"C:\\a\\Sound\\download-complete.wav", CDownWrapper::SoundPathFor(L"C:\\a\\xldl.dll"));
    EXPECT_EQ(L"", CDownWrapper::SoundPathFor(L"xldl.dll"));
}

} // namespace
