/*
 * Tests the task window, one hidden window per process owned by the thread that creates it,
 * through which other threads run tasks on that owner. PostThreadTask copies its arguments into a
 * heap task that the window runs in order and then deletes; SendThreadTask blocks until the owner
 * runs the callable on the sender's own variables, and runs it at once when called on the owner.
 * The fixture counts live Probe copies, so each test also checks that every task is freed exactly
 * once, including when a task throws, when the window is destroyed with tasks queued or sends
 * pending, and when it is destroyed directly.
 */
#include "foundation/thread_task.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tasks run only while the owner thread handles its messages, so every wait in these tests pumps
// through this helper.
bool PumpUntil(const std::function<bool()> &done, DWORD timeout_ms = 5000)
{
    return testing_support::PumpMessagesUntil(done, timeout_ms);
}

// Counts live copies, so a task that is never freed or freed twice shows.
struct Probe {
    // Raised by every constructor and lowered by the destructor, so it returns to zero only when
    // every copy is gone.
    static std::atomic<int> live;
    std::string text;
    explicit Probe(std::string t = "") : text(std::move(t)) { ++live; }
    Probe(const Probe &other) : text(other.text) { ++live; }
    Probe(Probe &&other) noexcept : text(std::move(other.text)) { ++live; }
    ~Probe() { --live; }
};
std::atomic<int> Probe::live{0};

// The first top-level window of `class_name` that belongs to this process; other test programs
// of the same Wine session create task windows of the same class at the same time.
HWND FindOwnWindow(const wchar_t *class_name)
{
    HWND window = nullptr;
    // With a null parent FindWindowExW walks the top-level windows, each call continuing after the
    // previous match.
    while ((window = FindWindowExW(nullptr, window, class_name, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

class TaskWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset so a leak in an earlier test cannot fail this one.
        Probe::live = 0;
        ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn@Wnd"));
        owner_ = GetCurrentThreadId();
    }
    void TearDown() override
    {
        DestroyTaskWindow();
        // A 50 ms pump whose condition never holds lets pending messages, including those from the
        // window's destruction, be handled before the leak check.
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(0, Probe::live) << "a task was leaked or freed twice";
    }
    // The fixture's thread, which owns the window and must pump for any task to run.
    DWORD owner_ = 0;
};

TEST_F(TaskWindowTest, CreatesOneHiddenWindowOfTheGivenClass)
{
    HWND window = ::TaskWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, FindOwnWindow(L"ThreadSyn@Wnd"));
    // The window carries an "obj" property; a same-class window without it runs nothing, as a
    // later test shows.
    EXPECT_NE(nullptr, GetPropW(window, L"obj"));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(owner_, GetWindowThreadProcessId(window, nullptr));
    // A second window is refused while one exists, even under another class name.
    EXPECT_FALSE(CreateTaskWindow(L"ThreadSyn#Wnd"));   // one per process

    DestroyTaskWindow();
    EXPECT_EQ(nullptr, ::TaskWindow());
    EXPECT_EQ(nullptr, FindOwnWindow(L"ThreadSyn@Wnd"));
    // Once the first is destroyed, a window can be created under another class.
    ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn#Wnd"));   // the other program's class
    EXPECT_NE(nullptr, FindOwnWindow(L"ThreadSyn#Wnd"));
}

TEST_F(TaskWindowTest, PostedTasksRunInOrderOnTheOwnerWithCopiedArguments)
{
    std::vector<std::string> seen;
    std::atomic<int> wrong_thread{0};
    const DWORD owner = owner_;
    // Each Probe is built from a local string that is gone before the owner runs the task, so the
    // task must hold its own copy.
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            std::string local = "task" + std::to_string(i);   // gone when the loop moves on
            EXPECT_TRUE(PostThreadTask(
                [&seen, &wrong_thread, owner](const Probe &probe, int number, bool flag) {
                    if (GetCurrentThreadId() != owner)
                        ++wrong_thread;
                    seen.push_back(probe.text + ":" + std::to_string(number) + (flag ? "+" : "-"));
                },
                Probe(local), i, i % 2 == 0));
        }
    });
    // All 20 tasks are queued before the owner pumps and must still run in posting order.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 20; }));
    EXPECT_EQ(0, wrong_thread.load());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ("task" + std::to_string(i) + ":" + std::to_string(i) + (i % 2 == 0 ? "+" : "-"),
                  seen[i]);
    // Every task, with its Probe copies, has been deleted after running.
    EXPECT_EQ(0, Probe::live);
}

TEST_F(TaskWindowTest, SentTaskWritesIntoTheSendersVariables)
{
    std::atomic<bool> finished{false};
    std::wstring text_after;
    int a_after = 0;
    bool sent = false;
    DWORD ran_on = 0;
    std::thread worker([&] {
        std::wstring text = L"before";
        int a = 1, b = 2;
        // The parameters are references, so the callable writes straight into the worker's text
        // and a.
        auto task = [&ran_on](std::wstring &t, int &x, int &y) {
            ran_on = GetCurrentThreadId();
            t = L"written by the owner";
            x = x + y;
        };
        sent = SendThreadTask(task, text, a, b);
        text_after = text;
        a_after = a;
        finished = true;
    });
    // The worker blocks in SendThreadTask until the owner pumps, so the test pumps before joining;
    // joining first would deadlock.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(owner_, ran_on);
    EXPECT_EQ(L"written by the owner", text_after);
    EXPECT_EQ(3, a_after);

    // From the owning thread itself the task runs at once.
    int value = 0;
    // On the owner the call cannot wait for its own pump, so the callable runs directly and value
    // is set on return.
    EXPECT_TRUE(SendThreadTask([](int &v) { v = 7; }, value));
    EXPECT_EQ(7, value);
}

TEST_F(TaskWindowTest, UnknownTaskAddressIsIgnored)
{
    // A task the window never received; its address, null and an arbitrary number are each sent as
    // the message's lParam.
    struct Foreign : ThreadTask {
        bool ran = false;
        void Run() override { ran = true; }
    } foreign;   // on the stack: deleting it would crash
    HWND window = ::TaskWindow();
    // Each send returns 0 and nothing runs: the window acts only on task addresses it handed out
    // itself.
    EXPECT_EQ(0, SendMessageW(window, WM_THREADTASK, 0, reinterpret_cast<LPARAM>(&foreign)));
    EXPECT_EQ(0, SendMessageW(window, WM_THREADTASK, 0, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_THREADTASK, 0, 0x1234));
    EXPECT_FALSE(foreign.ran);

    // A window of the same class without the "obj" property runs nothing either.
    HWND bare = CreateWindowExW(0, L"ThreadSyn@Wnd", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    if (bare) {
        EXPECT_EQ(0, SendMessageW(bare, WM_THREADTASK, 0, reinterpret_cast<LPARAM>(&foreign)));
        EXPECT_FALSE(foreign.ran);
        DestroyWindow(bare);
    }
    EXPECT_EQ(window, ::TaskWindow());   // the bare window's end does not touch the task window
}

TEST_F(TaskWindowTest, ExceptionFromRunStopsAtTheWindow)
{
    int after = 0;
    // The throwing task is still freed and the next task still runs, so the exception stops inside
    // the window's handling.
    EXPECT_TRUE(PostThreadTask([](Probe) { throw std::runtime_error("task failed"); }, Probe()));
    EXPECT_TRUE(PostThreadTask([&after](Probe) { ++after; }, Probe()));
    ASSERT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_EQ(0, Probe::live);

    int value = 0;
    // A sent task that throws still counts as sent.
    EXPECT_TRUE(SendThreadTask([](int &) { throw 42; }, value));
}

TEST_F(TaskWindowTest, KeptTaskIsRunButNotDeleted)
{
    struct Kept : ThreadTask {
        int runs = 0;
        void Run() override { ++runs; }
    };
    Kept *kept = new Kept;
    // keep makes the window run the task but leave its deletion to the caller, hence the delete
    // below.
    kept->keep = true;
    ASSERT_TRUE(PostTaskToWindow(kept));
    ASSERT_TRUE(PumpUntil([&] { return kept->runs == 1; }));
    delete kept;
}

TEST_F(TaskWindowTest, WithoutWindowTasksAreFreedAndNeverRun)
{
    // With no window, posting fails at once and the worker's send fails without blocking.
    DestroyTaskWindow();
    bool ran = false;
    EXPECT_FALSE(PostThreadTask([&ran](Probe) { ran = true; }, Probe()));
    Probe probe;
    std::thread worker([&] { EXPECT_FALSE(SendThreadTask([&ran](Probe &) { ran = true; }, probe)); });
    worker.join();
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(ran);
    // The refused posted task's Probe was freed.
    EXPECT_EQ(1, Probe::live);   // only the sender's own variable
}

TEST_F(TaskWindowTest, QueuedTasksAreFreedNotRunWhenTheWindowGoes)
{
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PostThreadTask([&ran](Probe) { ++ran; }, Probe()));
    // Five queued tasks, each holding one Probe.
    EXPECT_EQ(5, Probe::live);
    // Destruction frees the queued tasks without running them.
    DestroyTaskWindow();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(0, ran);
    EXPECT_EQ(0, Probe::live);
}

TEST_F(TaskWindowTest, SendAfterTheWindowIsDestroyedFreesTheTaskOnce)
{
    std::atomic<bool> about_to_send{false};
    std::atomic<bool> finished{false};
    bool sent = true;
    bool ran = false;
    Probe probe;
    std::thread worker([&] {
        about_to_send = true;
        sent = SendThreadTask([&ran](Probe &) { ran = true; }, probe);
        finished = true;
    });
    // The owner stops pumping: the send is pending, or not yet made, when the window goes.
    while (!about_to_send)
        Sleep(1);
    // 200 ms without pumping gives the worker time to start its send, though it may not have
    // started yet.
    Sleep(200);
    DestroyTaskWindow();
    // The pump lets the worker's send return its failure.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(ran);
    EXPECT_EQ(1, Probe::live);
}

TEST_F(TaskWindowTest, WindowDestroyedBehindItsBackStopsDelivery)
{
    int ran = 0;
    EXPECT_TRUE(PostThreadTask([&ran](Probe) { ++ran; }, Probe()));
    // Destroying the window directly, not through DestroyTaskWindow, still clears TaskWindow and
    // makes later posts fail.
    DestroyWindow(::TaskWindow());
    EXPECT_EQ(nullptr, ::TaskWindow());
    EXPECT_FALSE(PostThreadTask([&ran](Probe) { ++ran; }, Probe()));
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(0, ran);
    EXPECT_EQ(0, Probe::live);
}

} // namespace

namespace {

TEST_F(TaskWindowTest, WorkersRacingTheDestructionLoseNoTask)
{
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // Even-numbered workers post copies; odd-numbered ones send with their own long-lived
        // Probe, until stop is set.
        workers.emplace_back([&, w] {
            Probe mine("sender");
            while (!stop) {
                if (w % 2 == 0)
                    PostThreadTask([&ran](Probe) { ++ran; }, Probe("posted"));
                else
                    SendThreadTask([&ran](Probe &) { ++ran; }, mine);
            }
        });
    }
    PumpUntil([&] { return ran > 200; });
    // The workers keep calling after the window is gone and must get failures rather than hang.
    DestroyTaskWindow();   // with posts queued and sends pending
    PumpUntil([] { return false; }, 100);
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_GT(ran.load(), 200);
    // The senders' own Probes died at join, so zero means every posted copy was freed.
    EXPECT_EQ(0, Probe::live);
}

} // namespace
