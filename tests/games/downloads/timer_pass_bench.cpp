// The task manager's one-second pass with 2,000 downloading tasks, against the engine stand-in
// holding 2,000 running downloads. Run by hand under Wine (not a ctest test):
//   bash tools/wine-session.sh bash tools/wine-run.sh build/x64/tests/bin/TimerPassBench.exe
// It times the pass as built (one status question for all downloads, one posted report for all
// tasks) against a pass that asks and posts once per task, and the progress store of the 60th
// pass as built (one load and save of "Download.xml") against one load and save per task.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/global_config.h"
#include "foundation/thread_task.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_records.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/data_folder.h"
#include "tests/support/ui_thread.h"

namespace {

const int kTasks = 2000;
const int kPasses = 30;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A pass that asks the engine worker once per downloading task and posts one report per task.
void PassOneByOne(CAndroidTaskMgr &manager)
{
    SectionLock hold(manager.Section());
    for (size_t i = 0; i < manager.TaskCount(); ++i) {
        s_AndroidGAMETASK &task = manager.TaskAt(i);
        if (task.state == kTaskDownloading &&
            GetFileAttributesW(task.apk_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            XlTaskStatus status;
            if (CDownWrapper::Instance().QueryStatus(DownloadKind::kGameApk, task.game_id, status))
                task.progress = status.fraction;
        }
        PostTaskState(task);
    }
}

// The progress store with one load and save of the list per task.
void StoreOneByOne(CAndroidTaskMgr &manager)
{
    SectionLock hold(manager.Section());
    for (size_t i = 0; i < manager.TaskCount(); ++i) {
        const s_AndroidGAMETASK &task = manager.TaskAt(i);
        CDownloadXml::SetProgress(task.download_item_id, static_cast<int>(task.progress * 100.0f), 0);
    }
}

template <class Pass>
double TimePasses(Pass pass, int passes = kPasses)
{
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        const double start = Now();
        pass();
        times.push_back(Now() - start);
        testing_support::PumpMessagesFor(5);   // deliver the reports between passes, untimed
    }
    return Median(times);
}

void SetProgressOfAll(CAndroidTaskMgr &manager, float progress)
{
    SectionLock hold(manager.Section());
    for (size_t i = 0; i < manager.TaskCount(); ++i)
        manager.TaskAt(i).progress = progress;
}

} // namespace

int main()
{
    testing_support::TestDataFolder folders;
    const std::wstring program = folders.MakeFolder(L"program");
    folders.UsePaths(program);
    if (!engine_test::InstallEngine(program) || !CreateTaskWindow(L"ThreadSyn@Wnd")) {
        fprintf(stderr, "set-up failed\n");
        return 1;
    }
    engine_test::WriteControl(program, "hold /bench/ 1000000 500\n");

    CAndroidTaskMgr &manager = *new CAndroidTaskMgr();
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>";
    for (int id = 1; id <= kTasks; ++id) {
        s_AndroidGAMETASK task;
        task.game_id = id;
        task.download_item_id = id;
        task.platform = L"leidian";
        task.package = L"com.bench.game" + std::to_wstring(id);
        task.link = L"http://127.0.0.1:9/bench/" + std::to_wstring(id) + L".apk";
        task.apk_path = GetGameDir() + task.package + L".apk";
        task.state = kTaskDownloading;
        manager.AddOrUpdateTask(task);
        CDownWrapper::Instance().PostCreate(DownloadKind::kGameApk, id, task.link, task.apk_path);
        xml += "<item id=\"" + std::to_string(id) + "\" url=\"http://127.0.0.1:9/bench/" + std::to_string(id) +
               ".apk\" filepath=\"x\" android_id=\"" + std::to_string(id) + "\" />";
    }
    testing_support::WriteWholeFile(GetDataDir() + L"Download.xml", xml + "</download>");
    // Every download known to the engine and running.
    const bool all_running = testing_support::PumpMessagesUntil([] {
        XlTaskStatus status;
        return CDownWrapper::Instance().QueryStatus(DownloadKind::kGameApk, kTasks, status);
    }, 60000);
    if (!all_running) {
        fprintf(stderr, "the engine did not take the downloads\n");
        return 1;
    }

    const double built = TimePasses([&] { manager.OnTimer(); });
    const double one_by_one = TimePasses([&] { PassOneByOne(manager); });
    float progress_value = 0.1f;
    const double store_built = TimePasses([&] {
        SetProgressOfAll(manager, progress_value += 0.01f);
        manager.SaveProgress();
    }, 5);
    const double store_one_by_one = TimePasses([&] {
        SetProgressOfAll(manager, progress_value += 0.01f);
        StoreOneByOne(manager);
    }, 1);

    printf("timer pass, %d downloading tasks (median of %d passes):\n", kTasks, kPasses);
    printf("  as built (one question, one posted report): %8.2f ms\n", built);
    printf("  one question and one report per task:       %8.2f ms\n", one_by_one);
    printf("  ratio: %.1f times faster\n", one_by_one / built);
    printf("progress store of the 60th pass, %d tasks (median of 5; once one by one):\n", kTasks);
    printf("  as built (one load and save):               %8.2f ms\n", store_built);
    printf("  one load and save per task:                 %8.2f ms\n", store_one_by_one);
    printf("  ratio: %.1f times faster\n", store_one_by_one / store_built);
    CDownWrapper::Instance().Shutdown();
    DestroyTaskWindow();
    return 0;
}
