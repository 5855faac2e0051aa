/*
 * Tests CIconDownloader by running its Run loop on its own thread against routes on the shared
 * test server. The callback given to the downloader appends each announced game id to a list
 * guarded by a critical section, so the test thread can poll it while the worker writes. Each
 * fixture test resets the server and the png folder, queues jobs, waits with WaitForAnnounced,
 * then compares the announced ids and the server's icon requests. TearDown stops and joins the
 * worker before the downloader is destroyed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/md5.h"
#include "games/downloads/icon_downloader.h"
#include "tests/games/data/games_data_env.h"
#include "tests/support/temp_dir.h"

using namespace games_data_test;

namespace {

// Guards g_announced, which the worker thread fills and the test thread reads; it is initialised
// and deleted once per suite.
CRITICAL_SECTION g_announced_lock;
std::vector<int> g_announced;

void Announce(int game_id)
{
    EnterCriticalSection(&g_announced_lock);
    g_announced.push_back(game_id);
    LeaveCriticalSection(&g_announced_lock);
}

std::vector<int> Announced()
{
    EnterCriticalSection(&g_announced_lock);
    std::vector<int> copy = g_announced;
    LeaveCriticalSection(&g_announced_lock);
    return copy;
}

DWORD WINAPI RunDownloader(LPVOID downloader)
{
    static_cast<CIconDownloader *>(downloader)->Run();
    return 0;
}

std::wstring IconUrl(const std::string &name)
{
    return Server().BaseUrlW() + L"/icons/" + std::wstring(name.begin(), name.end());
}

// Keeps, in log order, the logged request paths that start with the 7-character /icons/ prefix,
// with that prefix removed.
std::vector<std::string> IconRequests()
{
    std::vector<std::string> paths;
    for (const Json::Value &entry : Server().Log()) {
        if (entry["path"].asString().compare(0, 7, "/icons/") == 0)
            paths.push_back(entry["path"].asString().substr(7));
    }
    return paths;
}

// One downloader per test, its worker stopped and joined at the end.
class IconDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeCriticalSection(&g_announced_lock); }
    static void TearDownTestSuite() { DeleteCriticalSection(&g_announced_lock); }

    void SetUp() override
    {
        ASSERT_TRUE(Server().Available());
        Server().Reset();
        EnterCriticalSection(&g_announced_lock);
        g_announced.clear();
        LeaveCriticalSection(&g_announced_lock);
        // Icons are saved below DataDir() png, so each test starts with that folder empty.
        testing_support::RemoveTree(DataDir() + L"png");
        CreateDirectoryW((DataDir() + L"png").c_str(), nullptr);
    }
    void TearDown() override
    {
        // The worker holds a pointer to downloader_, so it has to end before the fixture destroys
        // that member.
        if (worker_) {
            downloader_.RequestStop();
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker_, 10000));
            CloseHandle(worker_);
        }
    }
    void StartWorker()
    {
        worker_ = CreateThread(nullptr, 0, RunDownloader, &downloader_, 0, nullptr);
        ASSERT_NE(nullptr, worker_);
    }
    void RouteIcon(const std::string &name, int status = 200)
    {
        // The body names the route, so a saved file shows which request filled it.
        Server().RouteBody("/icons/" + name, "PNG:" + name, status);
    }
    bool WaitForAnnounced(size_t count)
    {
        return WaitFor([count] { return Announced().size() >= count; });
    }

    CIconDownloader downloader_{Announce};
    HANDLE worker_ = nullptr;
};

TEST(IconFilePathTest, NamesTheFileAfterTheAddress)
{
    const std::wstring address = L"http://img.example/a.png";
    EXPECT_EQ(DataDir() + L"png\\" + Md5HexW(address) + L".png", IconFilePath(address));
    // Even an empty address gets a fixed hashed name rather than an empty path.
    EXPECT_EQ(DataDir() + L"png\\d41d8cd98f00b204e9800998ecf8427e.png", IconFilePath(L""));
}

TEST(IconDownloaderWithoutEvent, WorkerEndsInsteadOfSpinning)
{
    CIconDownloader downloader(nullptr, nullptr);
    downloader.Enqueue(5, L"http://127.0.0.1:9/5.png");
    HANDLE worker = CreateThread(nullptr, 0, RunDownloader, &downloader, 0, nullptr);
    ASSERT_NE(nullptr, worker);
    // The downloader is a local here: if the worker has not ended by itself, it is stopped and
    // waited for so it does not outlive the downloader.
    const DWORD waited = WaitForSingleObject(worker, 10000);
    if (waited != WAIT_OBJECT_0) {
        downloader.RequestStop();   // a spinning loop still ends on the stop flag
        WaitForSingleObject(worker, 10000);
    }
    CloseHandle(worker);
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the worker kept running without a wake event";
}

TEST_F(IconDownloaderTest, QueuedBeforeTheWorkerStartsAndFetchedInIdOrder)
{
    RouteIcon("30.png");
    RouteIcon("10.png");
    RouteIcon("20.png");
    downloader_.Enqueue(30, IconUrl("30.png"));
    downloader_.Enqueue(10, IconUrl("10.png"));
    downloader_.Enqueue(20, IconUrl("20.png"));
    StartWorker();

    ASSERT_TRUE(WaitForAnnounced(3));
    // Jobs queued before the worker starts are served by ascending id, not queue order: queuing
    // 30, 10, 20 gives 10, 20, 30.
    EXPECT_EQ((std::vector<int>{10, 20, 30}), Announced());
    EXPECT_EQ((std::vector<std::string>{"10.png", "20.png", "30.png"}), IconRequests());
    std::string bytes;
    ASSERT_TRUE(testing_support::ReadWholeFile(IconFilePath(IconUrl("20.png")), &bytes));
    EXPECT_EQ("PNG:20.png", bytes);
}

TEST_F(IconDownloaderTest, OnlyHttpAddressesAndEachGameOnce)
{
    StartWorker();
    RouteIcon("first.png");
    RouteIcon("second.png");
    RouteIcon("last.png");
    downloader_.Enqueue(1, L"");
    downloader_.Enqueue(2, L"C:\\icons\\2.png");
    downloader_.Enqueue(3, L"HTTP://127.0.0.1/icons/3.png");
    downloader_.Enqueue(4, L"ftp://127.0.0.1/icons/4.png");
    downloader_.Enqueue(5, L"htt");
    downloader_.Enqueue(6, IconUrl("first.png"));
    downloader_.Enqueue(6, IconUrl("second.png"));
    ASSERT_TRUE(WaitForAnnounced(1));
    downloader_.Enqueue(6, IconUrl("second.png"));
    downloader_.Enqueue(9, IconUrl("last.png"));   // fetched after anything queued before it

    ASSERT_TRUE(WaitForAnnounced(2));
    EXPECT_EQ((std::vector<int>{6, 9}), Announced());
    EXPECT_EQ((std::vector<std::string>{"first.png", "last.png"}), IconRequests());
}

TEST_F(IconDownloaderTest, PresentIconsAndFailedDownloadsAreNotAnnounced)
{
    // An icon file already at the address's path is neither requested, announced nor overwritten.
    ASSERT_TRUE(testing_support::WriteWholeFile(IconFilePath(IconUrl("have.png")), "old"));
    RouteIcon("missing.png", 404);
    RouteIcon("end.png");
    downloader_.Enqueue(1, IconUrl("have.png"));
    downloader_.Enqueue(2, IconUrl("missing.png"));
    downloader_.Enqueue(3, IconUrl("end.png"));
    StartWorker();

    ASSERT_TRUE(WaitForAnnounced(1));
    EXPECT_EQ(std::vector<int>{3}, Announced());
    EXPECT_EQ((std::vector<std::string>{"missing.png", "end.png"}), IconRequests());
    EXPECT_FALSE(testing_support::FileExists(IconFilePath(IconUrl("missing.png"))));
    std::string bytes;
    ASSERT_TRUE(testing_support::ReadWholeFile(IconFilePath(IconUrl("have.png")), &bytes));
    EXPECT_EQ("old", bytes);

    // A failed game is not tried again in this run, even when its icon is there now.
    RouteIcon("missing.png");
    RouteIcon("later.png");
    downloader_.Enqueue(2, IconUrl("missing.png"));
    downloader_.Enqueue(4, IconUrl("later.png"));
    ASSERT_TRUE(WaitForAnnounced(2));
    EXPECT_EQ((std::vector<int>{3, 4}), Announced());
}

TEST_F(IconDownloaderTest, StopEndsTheWorkerAndLaterJobsWait)
{
    StartWorker();
    downloader_.RequestStop();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker_, 10000));
    CloseHandle(worker_);
    // Cleared so TearDown neither stops nor closes this handle a second time.
    worker_ = nullptr;

    RouteIcon("after.png");
    downloader_.Enqueue(1, IconUrl("after.png"));
    // The 200 ms pause gives the stopped worker time to show that it does not pick up the new job.
    Sleep(200);
    EXPECT_TRUE(IconRequests().empty());
    EXPECT_TRUE(Announced().empty());
}

} // namespace
