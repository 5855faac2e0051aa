// Starting and running Android game tasks, the one-second pass, the start-up sync and the
// progress store, with the process-wide engine worker and the engine stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_records.h"
#include "games/downloads/downloaded_file.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/tencent_emulator.h"
#include "games/reason_log.h"
#include "games/tasks/android_task.h"
#include "tests/games/downloads/downloads_env.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tencent_keys.h"
#include "tests/support/test_process.h"

using namespace downloads_test;

namespace {

// Reports gathered by CollectReports. Each GameTaskTest SetUp clears it, so it holds only the
// current test's reports, for all games and in the order they were delivered.
std::vector<TaskReport> g_reports;
// Paths handed to RecordOpen, in call order. Tests compare against it to learn which files would
// have been opened, without anything actually being started.
std::vector<std::wstring> g_opened;

// Report sink installed by the fixture. Each batch is appended whole, so report order is kept
// across batches.
void CollectReports(const std::vector<TaskReport> &reports)
{
    g_reports.insert(g_reports.end(), reports.begin(), reports.end());
}

// Sinks that drop everything. TearDown and QuietManager use them so that managers outside the
// current GameTaskTest never add to g_reports.
void IgnoreReports(const std::vector<TaskReport> &) {}
void IgnoreState(const s_AndroidGAMETASK &) {}

// Opener installed in place of the real one: it records the path and reports success, so an
// accepted file counts as opened without any program running.
bool RecordOpen(const std::wstring &path)
{
    g_opened.push_back(path);
    return true;
}

// Stores a catalogue record in the process-wide CAndroidGameInfo and returns it. The name comes
// from the id, so 601 gives "Game 601". The APK path stays empty unless one is passed.
AndroidGameRecord StoreGame(int id, const std::wstring &package, const std::wstring &platform,
                            const std::wstring &link, const std::wstring &apk_path = L"")
{
    AndroidGameRecord record;
    record.id = id;
    record.name = L"Game " + std::to_wstring(id);
    record.package = package;
    record.platform = platform;
    record.apk_url = link;
    record.apk_path = apk_path;
    CAndroidGameInfo::Instance().Store(record);
    return record;
}

// Counts matches including overlapping ones, because each search resumes one character after the
// last match: "aaa" with "aa" gives 2.
int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Runs against the process-wide manager, so tasks survive from test to test; the tests here use
// their own game ids to stay apart.
class GameTaskTest : public ::testing::Test {
protected:
    // Every test starts with empty collections, its reports and opens routed here, the console
    // counted as present and an empty engine control file, so no directive from an earlier test
    // still applies.
    void SetUp() override
    {
        g_reports.clear();
        g_opened.clear();
        tasks_.SetReportSink(CollectReports);
        SetDownloadedFileOpener(RecordOpen);
        SetConsolePresent(true);
        engine_test::WriteControl(ProgramDir(), "");
    }
    // The singleton outlives the test, so its sink is swapped for one that ignores reports;
    // otherwise later passes would keep filling g_reports.
    void TearDown() override
    {
        SetDownloadedFileOpener(nullptr);
        tasks_.SetReportSink(IgnoreReports);
    }

    // The state is preset to -1 and CopyTask's result is ignored, so a game with no task comes
    // back with state -1, which the Tencent table below uses to mean "no task".
    s_AndroidGAMETASK Copy(int game_id)
    {
        s_AndroidGAMETASK task;
        task.state = -1;
        tasks_.CopyTask(game_id, task);
        return task;
    }
    // Polls through PumpUntil (30 s by default) and returns false on timeout, so ASSERT_TRUE ends
    // the test instead of letting it run on.
    bool WaitState(int game_id, int state, unsigned ms = 30000)
    {
        return PumpUntil([&] { return Copy(game_id).state == state; }, ms);
    }
    // The reports the listeners would have heard for one game, in order.
    std::vector<TaskReport> ReportsOf(int game_id)
    {
        std::vector<TaskReport> mine;
        for (const TaskReport &report : g_reports) {
            if (report.game_id == game_id)
                mine.push_back(report);
        }
        return mine;
    }

    // A reference to the process-wide manager, shared by all GameTaskTest cases.
    CAndroidTaskMgr &tasks_ = CAndroidTaskMgr::Instance();
};

TEST_F(GameTaskTest, AnLdPlayerGameDownloadsItsApkAndGoesToInstall)
{
    // The APK is served by the test server under the route passed to RouteFile, and the catalogue
    // record points at it.
    const std::string apk = engine_test::PatternBytes(160000, 21);
    StoreGame(601, L"com.t.road", L"leidian", RouteFile("/apk/road.apk", apk, 60000));
    // StartTask returns 1 when the download is started. The task at once carries the path built
    // from the package in the game folder and the id of the Download.xml item that was created for
    // it.
    EXPECT_EQ(1, tasks_.StartTask(601));
    s_AndroidGAMETASK task = Copy(601);
    EXPECT_EQ(kTaskDownloading, task.state);
    EXPECT_EQ(GameDir() + L"com.t.road.apk", task.apk_path);
    DownloadItem item;
    ASSERT_TRUE(CDownloadXml::GetItem(601, item, true));
    EXPECT_EQ(task.download_item_id, item.id);
    EXPECT_EQ(task.apk_path, item.file_path);

    // Reaching the installing state means the download finished. The whole file must then match
    // what the server sent, and the ".td" partial file must be gone.
    ASSERT_TRUE(WaitState(601, kTaskInstalling));
    EXPECT_EQ(apk, ReadFile(GameDir() + L"com.t.road.apk"));
    EXPECT_FALSE(Exists(GameDir() + L"com.t.road.apk.td"));
    // Lets further passes run, so the reports that follow the switch to installing have been
    // delivered before they are read.
    PumpFor(1200);
    std::vector<TaskReport> reports = ReportsOf(601);
    ASSERT_FALSE(reports.empty());
    // Walks the downloading reports only: their progress must never fall, and at least one must
    // lie strictly between 0 and 1.
    float last = 0.0f;
    bool midway = false;
    for (const TaskReport &report : reports) {
        if (report.state != kTaskDownloading)
            continue;
        EXPECT_GE(report.progress, last);
        last = report.progress;
        midway = midway || (report.progress > 0.0f && report.progress < 1.0f);
    }
    EXPECT_TRUE(midway) << "the passes report the growing progress";
    EXPECT_EQ(kTaskInstalling, reports.back().state);
    // The pass that finds the file complete reports it whole; the install's own status then
    // starts the installing task's progress afresh.
    auto installing = std::find_if(reports.begin(), reports.end(),
                                   [](const TaskReport &report) { return report.state == kTaskInstalling; });
    ASSERT_NE(reports.end(), installing);
    EXPECT_EQ(1.0f, installing->progress);
}

TEST_F(GameTaskTest, WithoutTheConsoleATaskWaitsAndStartingItAgainKeepsItsOneItem)
{
    SetConsolePresent(false);
    StoreGame(602, L"com.t.wait", L"leidian", RouteFile("/apk/wait.apk", engine_test::PatternBytes(3000, 22)));
    EXPECT_EQ(0, tasks_.StartTask(602));
    EXPECT_EQ(kTaskPrepared, Copy(602).state);
    EXPECT_EQ(0, tasks_.StartTask(602));
    EXPECT_EQ(0, tasks_.StartTask(602));
    EXPECT_EQ(kTaskPrepared, Copy(602).state);
    EXPECT_EQ(1, CountOf(ReadFile(DataDir() + L"Download.xml"), "android_id=\"602\""));
    // The component download that the missing console started (the test server has no
    // component) ends as failed; until then the console counts as absent.
    ASSERT_TRUE(PumpUntil([] { return LdComponentTimerId() == 0; }));

    // Once the console is there, the same task starts, downloads and installs, still with exactly
    // one item for game 602.
    SetConsolePresent(true);
    EXPECT_EQ(1, tasks_.StartTask(602));
    EXPECT_EQ(kTaskDownloading, Copy(602).state);
    ASSERT_TRUE(WaitState(602, kTaskInstalling));
    EXPECT_EQ(1, CountOf(ReadFile(DataDir() + L"Download.xml"), "android_id=\"602\""));
}

TEST_F(GameTaskTest, ACompleteApkWaitsForTheConsoleAndIsInstalledOnceItIsThere)
{
    SetConsolePresent(false);
    WriteFile(GameDir() + L"com.t.ready.apk", "apk");
    s_AndroidGAMETASK task;
    task.game_id = 603;
    task.platform = L"leidian";
    task.package = L"com.t.ready";
    task.apk_path = GameDir() + L"com.t.ready.apk";
    task.state = kTaskDownloading;
    tasks_.AddOrUpdateTask(task);
    ASSERT_TRUE(WaitState(603, kTaskWaitingConsole, 5000));
    // Runs past more than one pass to show the task stays waiting while the console is absent,
    // rather than moving on or failing.
    PumpFor(1500);
    EXPECT_EQ(kTaskWaitingConsole, Copy(603).state);
    SetConsolePresent(true);
    ASSERT_TRUE(WaitState(603, kTaskInstalling, 5000));
}

TEST_F(GameTaskTest, AReadyTaskIsStartedByTheNextPass)
{
    StoreGame(604, L"com.t.pass", L"leidian", RouteFile("/apk/pass.apk", engine_test::PatternBytes(4000, 23)));
    s_AndroidGAMETASK task;
    task.game_id = 604;
    task.state = kTaskReady;
    tasks_.AddOrUpdateTask(task);
    ASSERT_TRUE(WaitState(604, kTaskInstalling));
    EXPECT_EQ(L"com.t.pass", Copy(604).package);
}

TEST_F(GameTaskTest, ATaskLeftWaitingForInformationGetsItsDetailsFetched)
{
    // The catalogue knows the game, but without a package: the service is asked again.
    StoreGame(605, L"", L"leidian", L"");
    // The service answer supplies the package, platform and link that the stored record lacks. It
    // is written with the JSON writer and served on the details route.
    const std::wstring link = RouteFile("/apk/fetched.apk", engine_test::PatternBytes(5000, 24));
    Json::Value answer;
    answer["data"]["gid"] = 605;
    answer["data"]["gName"] = "Fetched";
    answer["data"]["package_name"] = "com.t.fetched";
    answer["data"]["platform"] = "leidian";
    answer["data"]["apk_url"] = WideToUtf8(link);
    Server().RouteBody("/mobile/quillet/NewsApi/getGameDetailInfo", Json::FastWriter().write(answer));
    // StartTask returns 0 while the details are fetched, and the task waits in the info-pending
    // state until the answer arrives and the download can run.
    EXPECT_EQ(0, tasks_.StartTask(605));
    EXPECT_EQ(kTaskInfoPending, Copy(605).state);
    ASSERT_TRUE(WaitState(605, kTaskInstalling, 30000));
    EXPECT_EQ(L"com.t.fetched", Copy(605).package);

    // Nothing usable from the service either: no game information.
    StoreGame(606, L"", L"leidian", L"");
    // An answer with only the id gives nothing usable, so the task must end in the no-info state.
    Server().RouteBody("/mobile/quillet/NewsApi/getGameDetailInfo", "{\"data\":{\"gid\":606}}");
    EXPECT_EQ(0, tasks_.StartTask(606));
    ASSERT_TRUE(WaitState(606, kTaskNoInfo, 30000));
    Json::Value log = Server().Log();
    int asked = 0;
    // Counts the logged requests whose query names game 606, adding each comparison as 0 or 1.
    for (const Json::Value &request : log)
        asked += request["query"].asString() == "gid=606";
    EXPECT_GE(asked, 1);
}

TEST_F(GameTaskTest, TencentGamesHandTheirInstallerOnAndOnlySignedProgramsAreOpened)
{
    StoreGame(607, L"com.t.tencent", L"tencent", L"http://h/dl/installer607.exe");
    EXPECT_EQ(1, tasks_.StartTask(607));
    EXPECT_EQ(kTaskPrepared, Copy(607).state);

    // An installer already in the installers' folder that is opened gets no task; only a
    // Windows program with a valid signature is opened, and a refused one is removed and fails
    // its game. A link that names no installer opens nothing, wherever a file of its name
    // lies: its game fails.
    const std::wstring signed_dir = testing_support::TestBinDir() + L"signed\\";
    const std::wstring installers = TencentInstallerDir();
    CreateDirectoryW(installers.c_str(), nullptr);
    // One installer case: a file name, the file copied under that name (empty means a small text
    // file is written instead), and the task state expected after StartTask.
    struct FileCase {
        int game_id;
        const wchar_t *name;
        std::wstring source;
        int state;   // -1: no task
    } files[] = {
        {609, L"installer609.exe", signed_dir + L"newer_signed.exe", -1},
        {612, L"installer612.exe", signed_dir + L"newer_tampered.exe", kTaskInstallFailed},
        {613, L"installer613.exe", signed_dir + L"newer_unsigned.exe", kTaskInstallFailed},
        {614, L"signed614.txt", signed_dir + L"newer_signed.exe", kTaskInstallFailed},
        {610, L"notes610.txt", L"", kTaskInstallFailed},
    };
    for (const FileCase &file : files) {
        // Each file is put both in the installers' folder and in the data folder, so the outcome
        // cannot depend on a same-named file lying elsewhere.
        for (const std::wstring &folder : {installers, DataDir()}) {
            if (file.source.empty())
                WriteFile(folder + file.name, "text");
            else
                ASSERT_TRUE(CopyFileW(file.source.c_str(), (folder + file.name).c_str(), FALSE));
        }
        StoreGame(file.game_id, L"com.t.file" + std::to_wstring(file.game_id), L"tencent",
                  std::wstring(L"http://h/dl/") + file.name);
        // StartTask must return 1 only for the case that ends with no task, 609; each case that
        // fails its game returns 0.
        EXPECT_EQ(file.state == -1 ? 1 : 0, tasks_.StartTask(file.game_id)) << WideToUtf8(file.name);
        EXPECT_EQ(file.state, Copy(file.game_id).state) << WideToUtf8(file.name);
    }
    // Only the signed installer in the installers' folder reached the opener; no copy in the data
    // folder did, and no refused file did.
    EXPECT_EQ(std::vector<std::wstring>{installers + L"installer609.exe"}, g_opened);
    g_opened.clear();
    // The shell really starts it while the check holds it.
    SetDownloadedFileOpener(nullptr);
    EXPECT_TRUE(OpenDownloadedFile(installers + L"installer609.exe"));
    EXPECT_TRUE(PumpUntil([&] { return Exists(installers + L"installer609.exe.log"); }, 20000));
    SetDownloadedFileOpener(RecordOpen);
    // Removes every case file from both folders, plus the log, so later tests see clean folders.
    for (const FileCase &file : files) {
        DeleteFileW((installers + file.name).c_str());
        DeleteFileW((DataDir() + file.name).c_str());
    }
    DeleteFileW((installers + L"installer609.exe.log").c_str());

    // Cases for IsWindowsProgram: the test binary counts as a program whatever the case of its
    // ".exe" extension, but not under another extension. Files that only start like a program, or
    // are too short, do not count.
    struct Case {
        const wchar_t *name;
        std::string bytes;
        bool program;
    } cases[] = {
        {L"prog.exe", ReadFile(testing_support::TestBinDir() + L"DownloadsTest.exe"), true},
        {L"PROG2.EXE", ReadFile(testing_support::TestBinDir() + L"DownloadsTest.exe"), true},
        {L"prog.txt", ReadFile(testing_support::TestBinDir() + L"DownloadsTest.exe"), false},
        {L"fake.exe", "MZ not a program at all, only its first two letters........................", false},
        {L"short.exe", "MZ", false},
        {L"doc.exe", "plain text", false},
    };
    for (const Case &c : cases) {
        WriteFile(DataDir() + c.name, c.bytes);
        EXPECT_EQ(c.program, IsWindowsProgram(DataDir() + c.name)) << WideToUtf8(c.name);
        // None of these may be opened, whether or not it counts as a program.
        EXPECT_FALSE(OpenDownloadedFile(DataDir() + c.name)) << "no valid signature";
        DeleteFileW((DataDir() + c.name).c_str());
    }
    // The opener was never reached, so a refused file never even gets as far as the opener.
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(GameTaskTest, AReadyTencentTaskWhoseInstallerIsThereIsHandedItOnceByThePasses)
{
    const std::wstring signed_dir = testing_support::TestBinDir() + L"signed\\";
    const std::wstring installers = TencentInstallerDir();
    CreateDirectoryW(installers.c_str(), nullptr);
    struct Case {
        // Per case: the installer copied in, the state the passes must reach, and how many times
        // the installer may be opened in total.
        int game_id;
        const wchar_t *source;
        int state;
        size_t opened;
    } cases[] = {
        {615, L"newer_signed.exe", kTaskInstalled, 1},
        {616, L"newer_unsigned.exe", kTaskInstallFailed, 0},
    };
    for (const Case &c : cases) {
        g_opened.clear();
        const std::wstring name = L"installer" + std::to_wstring(c.game_id) + L".exe";
        ASSERT_TRUE(CopyFileW((signed_dir + c.source).c_str(), (installers + name).c_str(), FALSE));
        StoreGame(c.game_id, L"com.t.ready" + std::to_wstring(c.game_id), L"tencent", L"http://h/dl/" + name);
        s_AndroidGAMETASK task;
        task.game_id = c.game_id;
        task.state = kTaskReady;
        tasks_.AddOrUpdateTask(task);
        EXPECT_TRUE(WaitState(c.game_id, c.state, 5000)) << WideToUtf8(name);
        // The condition never holds, so this always runs the full 2.5 s. Later passes must neither
        // change the state nor open the installer a second time.
        PumpUntil([] { return false; }, 2500);   // a few more passes
        EXPECT_EQ(c.state, Copy(c.game_id).state) << WideToUtf8(name);
        EXPECT_EQ(c.opened, g_opened.size()) << WideToUtf8(name);
        DeleteFileW((installers + name).c_str());
    }
}

TEST_F(GameTaskTest, NamesFromPackagesAndLinksStayInsideTheirFolder)
{
    s_AndroidGAMETASK plain;
    plain.package = L"com.example.game";
    // A plain package becomes "<package>.apk" directly inside the game folder.
    EXPECT_EQ(GameDir() + L"com.example.game.apk", tasks_.BuildApkPath(plain));

    int game_id = 611;
    // An empty package, a parent-folder climb, a slash, a reserved device name, a colon and a
    // wildcard: each must give an empty path.
    for (const wchar_t *package : {L"", L"..\\..\\evil", L"a/b", L"con", L"x:y", L"a?b"}) {
        StoreGame(game_id, package, L"leidian", L"http://h/apk/unsafe" + std::to_wstring(game_id) + L".apk");
        s_AndroidGAMETASK task;
        task.package = package;
        EXPECT_EQ(L"", tasks_.BuildApkPath(task)) << WideToUtf8(package);
        // The empty package is only checked for its path; every other case is also started and
        // must fail without creating a download item.
        if (*package) {
            EXPECT_EQ(0, tasks_.StartTask(game_id)) << WideToUtf8(package);
            EXPECT_EQ(kTaskInstallFailed, Copy(game_id).state) << WideToUtf8(package);
            DownloadItem item;
            EXPECT_FALSE(CDownloadXml::GetItem(game_id, item, true)) << WideToUtf8(package);
        }
        ++game_id;
    }
    // A Tencent link that names no file.
    StoreGame(game_id, L"com.t.noname", L"tencent", L"http://h/");
    EXPECT_EQ(0, tasks_.StartTask(game_id));
    EXPECT_EQ(kTaskInstallFailed, Copy(game_id).state);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(GameTaskTest, AFailedOrVanishedEngineDownloadEndsInTheErrorState)
{
    // Engine control directives make each of the three routes fail, vanish or refuse, and each of
    // these leads to the failed state.
    engine_test::WriteControl(ProgramDir(), "fail /apk/fail 112\nvanish /apk/vanish\nrefuse /apk/refused\n");
    StoreGame(620, L"com.t.fail", L"leidian", RouteFile("/apk/fail.apk", engine_test::PatternBytes(5000, 25)));
    StoreGame(621, L"com.t.vanish", L"leidian", RouteFile("/apk/vanish.apk", engine_test::PatternBytes(300000, 26), 50000));
    StoreGame(622, L"com.t.refused", L"leidian", RouteFile("/apk/refused.apk", engine_test::PatternBytes(5000, 27)));
    EXPECT_EQ(1, tasks_.StartTask(620));
    EXPECT_EQ(1, tasks_.StartTask(621));
    EXPECT_EQ(1, tasks_.StartTask(622));
    ASSERT_TRUE(WaitState(620, kTaskInstallFailed));
    ASSERT_TRUE(WaitState(621, kTaskInstallFailed));
    ASSERT_TRUE(WaitState(622, kTaskInstallFailed));
    // Stores progress now rather than waiting for the pass that would, so the item for 621 can be
    // read straight away.
    tasks_.SaveProgress();
    DownloadItem item;
    ASSERT_TRUE(CDownloadXml::GetItem(621, item, true));
    EXPECT_LT(item.progress, 100) << "a failed download is not stored as complete";
    // Opened again, the download starts over.
    engine_test::WriteControl(ProgramDir(), "");
    // With the directives cleared, the same game is started again and this time reaches
    // installing.
    EXPECT_EQ(1, tasks_.StartTask(620));
    ASSERT_TRUE(WaitState(620, kTaskInstalling));
}

// Shared between the test thread and ProbeLock. stop is only read and written through the
// Interlocked calls. longest_ms is written by the probe thread and read only after that thread has
// been waited for.
struct LockProbe {
    CAndroidTaskMgr *manager;
    int game_id;
    volatile LONG stop;
    DWORD longest_ms;
};

// Changes a task again and again, as a worker thread would, and notes the longest wait.
DWORD WINAPI ProbeLock(LPVOID param)
{
    LockProbe *probe = static_cast<LockProbe *>(param);
    // A compare-exchange of 0 with 0 never changes stop; it serves as an atomic read of it.
    while (!InterlockedCompareExchange(&probe->stop, 0, 0)) {
        const ULONGLONG start = GetTickCount64();
        probe->manager->SetState(probe->game_id, kTaskPaused);
        // Keeps the longest single SetState call. GetTickCount64 has a coarse resolution, so short
        // calls can measure as 0.
        probe->longest_ms = std::max<DWORD>(probe->longest_ms, static_cast<DWORD>(GetTickCount64() - start));
        Sleep(20);
    }
    return 0;
}

TEST_F(GameTaskTest, APassWaitingForTheEngineDoesNotHoldUpThreadsThatChangeTasks)
{
    // Holds the download open on the engine side, so the task stays downloading for the whole
    // test.
    engine_test::WriteControl(ProgramDir(), "hold /apk/held 100000 300\n");
    StoreGame(630, L"com.t.held", L"leidian", Server().BaseUrlW() + L"/apk/held.apk");
    EXPECT_EQ(1, tasks_.StartTask(630));
    // Waits until progress has been reported, so the engine has taken the download before the
    // status questions are slowed.
    ASSERT_TRUE(PumpUntil([&] { return Copy(630).progress > 0.0f; }));
    // The probe works on this second task. Setting it to paused again and again keeps its state
    // the same while still taking the manager's lock.
    s_AndroidGAMETASK other;
    other.game_id = 631;
    other.state = kTaskPaused;
    tasks_.AddOrUpdateTask(other);

    // Every status question now takes the worker 1.5 s; the pass gives up after 1 s.
    engine_test::WriteControl(ProgramDir(), "hold /apk/held 100000 300\nhang_query 1500\n");
    LockProbe probe{&tasks_, 631, 0, 0};
    HANDLE thread = CreateThread(nullptr, 0, ProbeLock, &probe, 0, nullptr);
    // Long enough for several passes, each of which may wait up to a second for the engine.
    PumpFor(3500);
    InterlockedExchange(&probe.stop, 1);
    // The thread is joined before longest_ms is read; stop was raised just above, so the loop ends
    // within one round.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    engine_test::WriteControl(ProgramDir(), "");
    EXPECT_LT(probe.longest_ms, 400u) << "the pass held the task list while it waited";
    // A pass that gave up waiting must leave the download running rather than failing it.
    EXPECT_EQ(kTaskDownloading, Copy(630).state);
    // Let the stuck worker catch up before the next test asks it anything.
    PumpFor(2000);
}

TEST(FetchGameInfoThreadTest, GameIdZeroEndsAtOnce)
{
    const ULONGLONG start = GetTickCount64();
    // The game id travels in the thread parameter as a pointer-sized integer. With id 0 the thread
    // must return 0 within 500 ms.
    EXPECT_EQ(0u, FetchGameInfoThread(reinterpret_cast<LPVOID>(static_cast<INT_PTR>(0))));
    EXPECT_LT(GetTickCount64() - start, 500u);
}

// A manager of its own for the store and the start-up sync, never destroyed (as the
// process-wide one) and never reporting.
CAndroidTaskMgr &QuietManager()
{
    // Each call makes a manager separate from the singleton, so store and sync tests do not see or
    // disturb the fixture's tasks.
    CAndroidTaskMgr *manager = new CAndroidTaskMgr();
    manager->SetReportSink(IgnoreReports);
    manager->SetStateSink(IgnoreState);
    return *manager;
}

std::string ItemXml(int id, const std::wstring &file, int game_id, int progress = 0)
{
    return "<item id='" + std::to_string(id) + "' url='http://h/" + std::to_string(id) + "' filepath='" +
           WideToUtf8(GameDir() + file) + "' android_id='" + std::to_string(game_id) + "' progress='" +
           std::to_string(progress) + "'/>";
}

TEST(TaskStoreTest, EachStateStoresItsValue)
{
    WriteFile(GameDir() + L"have.apk", "apk");
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>";
    // Per case: the task state, its progress, the APK file, and the value the store must write. In
    // the table, 0.999 must store 99, not 100; a ready state stores -1; an installed task whose
    // APK exists stores 200; a failed task whose APK is missing keeps its own percentage (42)
    // instead of 100.
    struct Case {
        int state;
        float progress;
        const wchar_t *apk;   // null: no APK path (downloader.ini)
        int expected;
    } cases[] = {
        {kTaskPaused, 0.5f, L"a.apk", 50},
        {kTaskDownloading, 0.999f, L"b.apk", 99},
        {kTaskReady, 0.3f, L"c.apk", -1},
        {kTaskInstalled, 1.0f, L"have.apk", 200},
        {kTaskInstalled, 1.0f, nullptr, 100},
        {kTaskInstalling, 1.0f, L"have.apk", 100},
        {kTaskInstallFailed, 1.0f, L"have.apk", 100},
        {kTaskInstallFailed, 0.42f, L"missing.apk", 42},   // the download failed
        {kTaskPaused, 0.3f, nullptr, 30},
        {kTaskNoInfo, 0.0f, nullptr, -1},
    };
    CAndroidTaskMgr &manager = QuietManager();
    // id serves both as the item id and, offset by 900, as the game id, so case n is game 900+n
    // with item n.
    int id = 1;
    for (const Case &c : cases) {
        s_AndroidGAMETASK task;
        task.game_id = 900 + id;
        task.state = c.state;
        task.progress = c.progress;
        if (c.apk) {
            task.apk_path = GameDir() + c.apk;
            task.download_item_id = id;
            // Items start at progress 7, so every stored value has to have been written by
            // SaveProgress.
            xml += ItemXml(id, c.apk, task.game_id, 7);
        }
        manager.AddOrUpdateTask(task);
        ++id;
    }
    // The items are written after the tasks are added but before the save, so SaveProgress finds
    // an item for every task that has an APK.
    WriteFile(DataDir() + L"Download.xml", xml + "</download>");
    manager.SaveProgress();
    id = 1;
    for (const Case &c : cases) {
        if (c.apk) {
            DownloadItem item;
            // Here the item is looked up by its item id, where the calls with true elsewhere pass
            // a game id.
            ASSERT_TRUE(CDownloadXml::GetItem(id, item, false));
            EXPECT_EQ(c.expected, item.progress) << "case " << id;
        } else {
            // Tasks without an APK path are read back through DownloadProgressIni by game id, not
            // from Download.xml.
            EXPECT_EQ(c.expected, DownloadProgressIni::ReadProgress(900 + id)) << "case " << id;
        }
        ++id;
    }
    DeleteFileW((GameDir() + L"have.apk").c_str());
}

TEST(TaskStoreTest, EverySixtiethPassStoresAndAnInstalledTencentGameMakesEveryPassStore)
{
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + ItemXml(1, L"sixty.apk", 950) + "</download>");
    CAndroidTaskMgr &manager = QuietManager();
    s_AndroidGAMETASK task;
    task.game_id = 950;
    task.state = kTaskPaused;
    task.apk_path = GameDir() + L"sixty.apk";
    task.download_item_id = 1;
    auto stored = [] {
        DownloadItem item;
        CDownloadXml::GetItem(1, item, false);
        return item.progress;
    };
    // Find where the process-wide pass count stands: the next store.
    task.progress = 0.11f;
    // Progress 0.11 stores as 11. Up to 61 passes are run until that value appears, which finds
    // the pass that stores whatever the pass count was before.
    manager.AddOrUpdateTask(task);
    int passes = 0;
    while (stored() != 11 && passes < 61) {
        manager.OnTimer();
        ++passes;
    }
    ASSERT_EQ(11, stored());
    {
        // Changes the progress in place under the manager's lock, without going through
        // AddOrUpdateTask.
        SectionLock hold(manager.Section());
        manager.TaskAt(static_cast<size_t>(manager.FindIndex(950))).progress = 0.22f;
    }
    // The next 59 passes must leave the stored 11 alone; the 60th must write 22.
    for (int pass = 1; pass < 60; ++pass) {
        manager.OnTimer();
        ASSERT_EQ(11, stored()) << "pass " << pass;
    }
    manager.OnTimer();
    EXPECT_EQ(22, stored());

    s_AndroidGAMETASK tencent;
    // Adding an installed task makes the very next pass store, which picks up 0.33 as 33.
    tencent.game_id = 951;
    tencent.state = kTaskInstalled;
    manager.AddOrUpdateTask(tencent);
    {
        SectionLock hold(manager.Section());
        manager.TaskAt(static_cast<size_t>(manager.FindIndex(950))).progress = 0.33f;
    }
    manager.OnTimer();
    EXPECT_EQ(33, stored());
}

TEST(TaskSyncTest, TheStartUpSyncRebuildsTasksFromTheListsAndTheDisk)
{
    // The Tencent emulator is installed: its games keep their stored progress.
    testing_support::TempDir emulator;
    ASSERT_TRUE(testing_support::InstallTencentKeys(emulator.path()));
    for (const wchar_t *program : {L"AndroidEmulator.exe", L"AppMarket.exe"})
        WriteFile(emulator / program, "program");
    // Seven apps are listed in rank order; 880 must not become a task, so six tasks are expected.
    WriteFile(DataDir() + L"usergame.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\"><default_user>"
              "<app id='701' rank='1'/><app id='702' rank='2'/><app id='703' rank='3'/><app id='704' rank='4'/>"
              "<app id='705' rank='5'/><app id='706' rank='6'/><app id='880' rank='7'/>"
              "</default_user></user_games>");
    StoreGame(701, L"com.s.one", L"leidian", L"http://h/701.apk");
    StoreGame(702, L"com.s.two", L"leidian", L"http://h/702.apk");
    StoreGame(703, L"com.s.three", L"tencent", L"http://h/x/inst703.exe");
    StoreGame(704, L"com.s.four", L"tencent", L"http://h/x/inst704.exe");
    StoreGame(705, L"com.s.five", L"tencent", L"http://h/x/inst705.exe");
    // On disk: only a partial file for 701, the whole APK for 702, 703's installer in the
    // installers' folder, and 704's installer name only in the data folder. downloader.ini holds
    // the progress for 704 and 705.
    WriteFile(GameDir() + L"com.s.one.apk.td", "part");
    WriteFile(GameDir() + L"com.s.two.apk", "whole");
    CreateDirectoryW(TencentInstallerDir().c_str(), nullptr);
    WriteFile(TencentInstallerDir() + L"inst703.exe", "installer");
    WriteFile(DataDir() + L"inst704.exe", "a file of that name outside the installers' folder");
    WriteFile(DataDir() + L"downloader.ini", "[xunlei]\r\ngame_id_704_progress=40\r\ngame_id_705_progress=100\r\n");
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + ItemXml(31, L"com.s.one.apk", 701, 37) +
                  ItemXml(32, L"com.s.two.apk", 702, 60) + "</download>");
    CAndroidTaskMgr &manager = QuietManager();
    manager.SyncAtStart();

    struct Expected {
        int game_id;
        int state;
        float progress;
    } expected[] = {
        {701, kTaskPaused, 0.37f},
        {702, kTaskPaused, 1.0f},     // complete, but LDPlayer does not have it
        {703, kTaskInstalled, 0.0f},
        {704, kTaskPaused, 0.4f},
        {705, kTaskNew, 1.0f},
        {706, kTaskPaused, 0.0f},     // no link, so no installer on disk
    };
    // The tasks must appear in the rank order of usergame.xml.
    ASSERT_EQ(6u, manager.TaskCount());
    for (size_t i = 0; i < 6; ++i) {
        const s_AndroidGAMETASK &task = manager.TaskAt(i);
        EXPECT_EQ(expected[i].game_id, task.game_id);
        EXPECT_EQ(expected[i].state, task.state) << task.game_id;
        EXPECT_FLOAT_EQ(expected[i].progress, task.progress) << task.game_id;
    }
    const s_AndroidGAMETASK &one = manager.TaskAt(0);
    // The task takes its item's id, its url as the link, and its file path with no ".td" suffix.
    EXPECT_EQ(31, one.download_item_id);
    EXPECT_EQ(L"http://h/31", one.link);
    EXPECT_EQ(GameDir() + L"com.s.one.apk", one.apk_path);
    EXPECT_EQ(L"tencent", manager.TaskAt(5).platform);
    for (const wchar_t *file : {L"com.s.one.apk.td", L"com.s.two.apk"})
        DeleteFileW((GameDir() + file).c_str());
    DeleteFileW((TencentInstallerDir() + L"inst703.exe").c_str());
    for (const wchar_t *file : {L"inst704.exe", L"downloader.ini", L"usergame.xml"})
        DeleteFileW((DataDir() + file).c_str());

    // Without the emulator a Tencent game that has no installer starts over, paused.
    testing_support::ClearTencentKeys();
    WriteFile(DataDir() + L"usergame.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\"><default_user>"
              "<app id='704' rank='1'/><app id='705' rank='2'/></default_user></user_games>");
    WriteFile(DataDir() + L"downloader.ini", "[xunlei]\r\ngame_id_704_progress=40\r\ngame_id_705_progress=100\r\n");
    CAndroidTaskMgr &bare = QuietManager();
    bare.SyncAtStart();
    ASSERT_EQ(2u, bare.TaskCount());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(kTaskPaused, bare.TaskAt(i).state) << bare.TaskAt(i).game_id;
        EXPECT_EQ(0.0f, bare.TaskAt(i).progress) << bare.TaskAt(i).game_id;
    }
    for (const wchar_t *file : {L"downloader.ini", L"usergame.xml"})
        DeleteFileW((DataDir() + file).c_str());
}

// g_reasons is only read or written under this lock, both by the watcher and by ReasonLogged.
std::mutex g_reasons_lock;
std::vector<std::string> g_reasons;

void CollectReason(const std::wstring &reason)
{
    std::lock_guard<std::mutex> hold(g_reasons_lock);
    g_reasons.push_back(WideToUtf8(reason));
}

// True when any logged reason contains piece as a substring.
bool ReasonLogged(const std::string &piece)
{
    std::lock_guard<std::mutex> hold(g_reasons_lock);
    return std::any_of(g_reasons.begin(), g_reasons.end(),
                       [&piece](const std::string &reason) { return reason.find(piece) != std::string::npos; });
}

// Files that "Download.xml" may name although they lie outside the game folder.
struct PlantedPath {
    const char *what;
    std::wstring path;
};

std::vector<PlantedPath> PlantedPaths()
{
    // The folder beside the game folder is built by dropping the last character of GameDir (its
    // trailing separator) and adding "2": a game folder "C:\d\games\" gives
    // "C:\d\games2\planted.apk".
    return {
        {"another folder", DataDir() + L"planted.apk"},
        {"..", GameDir() + L"..\\planted.apk"},
        {"a folder beside the game folder", GameDir().substr(0, GameDir().size() - 1) + L"2\\planted.apk"},
        {"another drive", L"Q:\\Games\\planted.apk"},
        {"a UNC path", L"\\\\velmora-host.invalid\\share\\planted.apk"},
        {"a device", GameDir() + L"con"},
        {"a device path", L"\\\\.\\nul"},
        {"a stream", GameDir() + L"planted.apk:evil"},
    };
}

class OutsideTargetTest : public ::testing::Test {
protected:
    // The cleared engine log makes EngineRequests count only this test's requests, and the watcher
    // collects the reasons logged while the test runs.
    void SetUp() override
    {
        SetConsolePresent(true);
        engine_test::WriteControl(ProgramDir(), "");
        engine_test::ClearEngineLog(ProgramDir());
        SetReasonWatcher(CollectReason);
        std::lock_guard<std::mutex> hold(g_reasons_lock);
        g_reasons.clear();
    }
    void TearDown() override
    {
        SetReasonWatcher(nullptr);
        for (const wchar_t *file : {L"usergame.xml", L"Download.xml", L"downloader.ini"})
            DeleteFileW((DataDir() + file).c_str());
    }
    // The number of create-task calls recorded in the engine log.
    int EngineRequests() { return CountOf(engine_test::EngineLog(ProgramDir()), "XL_CreateTask"); }
};

TEST_F(OutsideTargetTest, AnItemWhoseFileLiesOutsideTheGameFolderIsNeverFetchedAndStaysAsItWas)
{
    const std::vector<PlantedPath> planted = PlantedPaths();
    std::string games, items;
    // Game 740+i gets item i+1, named by the i-th planted path, with progress 37.
    for (size_t i = 0; i < planted.size(); ++i) {
        const int game_id = 740 + static_cast<int>(i);
        const std::string id = std::to_string(game_id);
        StoreGame(game_id, L"com.o.g" + Utf8ToWide(id), L"leidian",
                  RouteFile("/apk/outside" + id + ".apk", engine_test::PatternBytes(3000, 40)));
        games += "<app id='" + id + "' rank='" + std::to_string(i + 1) + "'/>";
        items += "<item id='" + std::to_string(i + 1) + "' url='http://h/" + id + "' filepath='" +
                 WideToUtf8(planted[i].path) + "' android_id='" + id + "' progress='37' size='0x0000000000000100'/>";
    }
    WriteFile(DataDir() + L"usergame.xml", "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\">"
                                           "<default_user>" + games + "</default_user></user_games>");
    WriteFile(DataDir() + L"Download.xml", "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + items + "</download>");
    // Kept so that, at the end, Download.xml can be required to be byte for byte unchanged.
    const std::string records = ReadFile(DataDir() + L"Download.xml");

    // A restart: every such task is failed and carries none of the item's paths.
    CAndroidTaskMgr &manager = QuietManager();
    manager.SyncAtStart();
    ASSERT_EQ(planted.size(), manager.TaskCount());
    for (size_t i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE(planted[i].what);
        const s_AndroidGAMETASK &task = manager.TaskAt(i);
        EXPECT_EQ(kTaskInstallFailed, task.state);
        EXPECT_EQ(L"", task.apk_path);
        // The item id is kept even though the path is dropped, so that removing the task can still
        // drop the item.
        EXPECT_EQ(static_cast<int>(i + 1), task.download_item_id) << "its removal still drops the item";
        EXPECT_TRUE(ReasonLogged("game " + std::to_string(740 + i) + ": download item " + std::to_string(i + 1)));
    }
    // Opened again, and resumed: nothing is fetched, and the progress store leaves the items alone.
    for (size_t i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE(planted[i].what);
        // StartTask's result is not checked; only the state that follows is, and it must stay
        // failed.
        manager.StartTask(740 + static_cast<int>(i));
        s_AndroidGAMETASK task;
        ASSERT_TRUE(manager.CopyTask(740 + static_cast<int>(i), task));
        EXPECT_EQ(kTaskInstallFailed, task.state);
    }
    // A store and a second and a half of pumping must neither reach the engine nor rewrite the
    // items.
    manager.SaveProgress();
    PumpFor(1500);
    EXPECT_EQ(0, EngineRequests()) << engine_test::EngineLog(ProgramDir());
    EXPECT_EQ(records, ReadFile(DataDir() + L"Download.xml"));
}

TEST_F(OutsideTargetTest, ATaskThatCarriesAPathOutsideTheGameFolderIsNotHandedToTheEngine)
{
    CAndroidTaskMgr &manager = QuietManager();
    int game_id = 760;
    for (const PlantedPath &planted : PlantedPaths()) {
        SCOPED_TRACE(planted.what);
        s_AndroidGAMETASK task;
        // The pre-increment makes the ids start at 761.
        task.game_id = ++game_id;
        task.platform = L"leidian";
        task.package = L"com.o.t" + std::to_wstring(game_id);
        task.link = RouteFile("/apk/carried" + std::to_string(game_id) + ".apk", engine_test::PatternBytes(3000, 41));
        task.apk_path = planted.path;
        task.state = kTaskPrepared;
        manager.AddOrUpdateTask(task);
        // ApplyAndStart returns true, yet the task must end failed with a "download not started"
        // reason, and the engine must see no request.
        EXPECT_TRUE(manager.ApplyAndStart(task));
        s_AndroidGAMETASK now;
        ASSERT_TRUE(manager.CopyTask(game_id, now));
        EXPECT_EQ(kTaskInstallFailed, now.state);
        EXPECT_TRUE(ReasonLogged("game " + std::to_string(game_id) + ": download not started"));
    }
    PumpFor(1500);
    EXPECT_EQ(0, EngineRequests()) << engine_test::EngineLog(ProgramDir());
}

TEST(TaskRemovalTest, OnlyFilesInsideTheGameFolderAreDeletedWithTheGame)
{
    // An APK inside the game folder and one in the data folder, each with its ".td" and ".td.cfg"
    // companions.
    const std::wstring inside = GameDir() + L"com.r.inside.apk";
    const std::wstring outside = DataDir() + L"com.r.outside.apk";
    for (const std::wstring &apk : {inside, outside}) {
        for (const wchar_t *suffix : {L"", L".td", L".td.cfg"})
            WriteFile(apk + suffix, "data");
    }
    CAndroidTaskMgr &manager = QuietManager();
    int game_id = 960;
    for (const std::wstring &apk : {inside, outside}) {
        s_AndroidGAMETASK task;
        task.game_id = game_id++;
        task.platform = L"leidian";
        task.link = L"http://h/r.apk";
        task.package = L"com.r";
        task.apk_path = apk;
        task.state = kTaskPaused;
        manager.AddOrUpdateTask(task);
    }
    EXPECT_TRUE(manager.RemoveTask(960));
    EXPECT_TRUE(manager.RemoveTask(961));
    // Both tasks leave the list at once, while their file deletions are still pending and carried
    // out later.
    EXPECT_EQ(0u, manager.TaskCount());
    // Waits up to 10 s for the pending removals to finish before looking at the files.
    ASSERT_TRUE(PumpUntil([&] { return manager.RemovalsPending() == 0; }, 10000));
    for (const wchar_t *suffix : {L"", L".td", L".td.cfg"}) {
        EXPECT_FALSE(Exists(inside + suffix)) << WideToUtf8(suffix);
        // The files outside the game folder must survive the removal; the test then deletes them
        // itself.
        EXPECT_TRUE(Exists(outside + suffix)) << WideToUtf8(suffix);
        DeleteFileW((outside + suffix).c_str());
    }
}

} // namespace
