// A test program that faults on purpose, one case at a time (--gtest_filter), or ends before its
// tests start. Not a test of its own: session_fault_test.py runs its cases through
// tools/wine-run.sh to show that the test session ends a program at an unhandled fault, leaves a
// handled one alone, and fails a program that never reaches GoogleTest's summary.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/detached_thread.h"
#include "foundation/fault_guard.h"
#include "foundation/owned_handle.h"

namespace {

constexpr DWORD kThreadWaitMs = 30000;

// Read through a volatile, so that the compiler cannot see the null and make a trap of the write.
int *volatile g_nowhere = nullptr;

void WriteToNowhere(void *)
{
    *g_nowhere = 1;
}

DWORD WINAPI WriteToNowhereThread(LPVOID)
{
    WriteToNowhere(nullptr);
    return 0;
}

// Whether the faulting thread started; waits for it.
bool FaultOnAnotherThread()
{
    OwnedHandle thread(CreatePlainThread(&WriteToNowhereThread, nullptr));
    if (!thread.valid())
        return false;
    WaitForSingleObject(thread.get(), kThreadWaitMs);
    return true;
}

// Faults on another thread while the program ends, after GoogleTest's summary.
class FaultAtExit {
public:
    ~FaultAtExit()
    {
        if (armed_)
            FaultOnAnotherThread();
    }
    void Arm() { armed_ = true; }

private:
    bool armed_ = false;
};

FaultAtExit g_fault_at_exit;

// Ends the program with exit code 0 before its tests start, when VELMORA_END_BEFORE_TESTS is set.
class EndBeforeTests {
public:
    EndBeforeTests()
    {
        if (GetEnvironmentVariableW(L"VELMORA_END_BEFORE_TESTS", nullptr, 0))
            ExitProcess(0);
    }
};

EndBeforeTests g_end_before_tests;

}   // namespace

TEST(FaultOnPurpose, AGuardedFaultIsCaughtAndTheProgramGoesOn)
{
    EXPECT_FALSE(RunFaultGuarded(&WriteToNowhere, nullptr));
}

TEST(FaultOnPurpose, AnUnhandledFaultOnTheMainThread)
{
    WriteToNowhere(nullptr);
    ADD_FAILURE() << "the program went on after its fault";
}

TEST(FaultOnPurpose, AnUnhandledFaultOnAnotherThread)
{
    ASSERT_TRUE(FaultOnAnotherThread());
    ADD_FAILURE() << "the program went on after its thread's fault";
}

TEST(FaultOnPurpose, AnUnhandledFaultOnAnotherThreadAfterTheSummary)
{
    g_fault_at_exit.Arm();
}
