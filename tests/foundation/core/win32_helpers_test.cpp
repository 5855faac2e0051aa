/*
 * Checks four small Win32 helpers against what the system itself reports. OwnedHandle is checked
 * by asking GetHandleInformation whether a raw handle is still open after each ownership step.
 * SectionLock is checked by reading the critical section's owner while it is held and entering the
 * section again afterwards. The thread starters get a heap Job whose destructor signals an event,
 * so each test sees whether and where the parameter was freed; injected creator functions make
 * thread creation fail or count its calls. The path checks run over a table of a file, a folder, a
 * missing path and an empty path.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "foundation/detached_thread.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/section_lock.h"
#include "tests/support/temp_dir.h"

namespace {

// GetHandleInformation fails on a handle that is no longer open, so false here is read as proof of
// a close.
bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(OwnedHandle, ClosesWhatItOwnsOnce)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    {
        OwnedHandle owned(event);
        EXPECT_TRUE(owned.valid());
        EXPECT_EQ(event, owned.get());
    }
    EXPECT_FALSE(IsOpen(event)) << "closed on scope exit";

    OwnedHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE raw = first.get();
    // Moving hands the handle over and leaves the source empty, so only one owner can ever close
    // it.
    OwnedHandle second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(raw, second.get());
    EXPECT_TRUE(IsOpen(raw)) << "a move does not close";
    second.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(IsOpen(raw)) << "Reset closes the handle it held";
    EXPECT_TRUE(second.Close());
    // Close reports whether there was a handle to close, so a second Close returns false.
    EXPECT_FALSE(second.Close()) << "nothing left to close";

    OwnedHandle kept(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE released = kept.Release();
    EXPECT_FALSE(kept.valid());
    EXPECT_TRUE(IsOpen(released)) << "Release gives the handle up unclosed";
    CloseHandle(released);

    EXPECT_FALSE(OwnedHandle().valid());
    // INVALID_HANDLE_VALUE counts as empty, the same as a default-constructed OwnedHandle, and
    // Close on it does nothing and returns false.
    EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE).valid());
    EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE).Close());
}

TEST(SectionLock, HoldsTheSectionForItsScope)
{
    CriticalSection section;
    {
        SectionLock hold(section);
        EXPECT_FALSE(section.get().OwningThread == nullptr);
    }
    EXPECT_TRUE(TryEnterCriticalSection(&section.get()));
    // Each successful TryEnterCriticalSection must be matched by a Leave before the section is
    // destroyed.
    LeaveCriticalSection(&section.get());
}

// A parameter that tells when it is freed and on which thread it ran.
struct Job {
    HANDLE freed;
    DWORD *ran_on;
    // Signals from whichever thread deletes the Job, so the test can wait for the free without
    // sharing any other state with the thread.
    ~Job() { SetEvent(freed); }
};

void RunJob(Job &job)
{
    *job.ran_on = GetCurrentThreadId();
}

// Stands in for a thread creator that fails, as the nullptr return shows.
HANDLE RefuseThread(LPTHREAD_START_ROUTINE, LPVOID)
{
    return nullptr;
}

DWORD WINAPI DoNothing(LPVOID)
{
    return 0;
}

int g_creator_calls = 0;
HANDLE CountingCreator(LPTHREAD_START_ROUTINE entry, LPVOID parameter)
{
    ++g_creator_calls;
    return CreatePlainThread(entry, parameter);
}

TEST(DetachedThread, TheThreadRunsAndFreesItsParameter)
{
    OwnedHandle freed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD ran_on = 0;
    OwnedHandle thread =
        StartOwningThread<RunJob>(std::unique_ptr<Job>(new Job{freed.get(), &ran_on}));
    ASSERT_TRUE(thread.valid());
    // The thread ends only after the parameter is freed, so once its handle signals, the freed
    // event is already set and a zero timeout is enough.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.get(), 10000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(freed.get(), 0));
    EXPECT_NE(0u, ran_on);
    EXPECT_NE(GetCurrentThreadId(), ran_on);

    // The event was created manual-reset (TRUE), so it stays set until it is reset here for the
    // detached run.
    ResetEvent(freed.get());
    ran_on = 0;
    EXPECT_TRUE(StartDetachedThread<RunJob>(std::unique_ptr<Job>(new Job{freed.get(), &ran_on})));
    // A detached start returns no handle, so the freed event is the only sign that the thread has
    // finished.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(freed.get(), 10000));
}

TEST(DetachedThread, AParameterThatCannotStartIsFreedHere)
{
    OwnedHandle freed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD ran_on = 0;
    // When the creator refuses, the caller frees the parameter before returning, and RunJob never
    // runs.
    EXPECT_FALSE(StartDetachedThread<RunJob>(std::unique_ptr<Job>(new Job{freed.get(), &ran_on}),
                                             RefuseThread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(freed.get(), 0));
    EXPECT_EQ(0u, ran_on);

    g_creator_calls = 0;
    // An empty unique_ptr is refused before the creator is called.
    EXPECT_FALSE(StartDetachedThread<RunJob>(std::unique_ptr<Job>(), CountingCreator));
    EXPECT_EQ(0, g_creator_calls) << "no parameter, no thread";
    EXPECT_FALSE(StartDetachedThread(DoNothing, nullptr, RefuseThread));
}

TEST(PathExists, TellsFilesFromFolders)
{
    testing_support::TempDir temp;
    const std::wstring file = temp / L"file.txt";
    ASSERT_TRUE(testing_support::WriteWholeFile(file, "x"));
    const std::wstring folder = temp / L"folder";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    struct Case {
        std::wstring path;
        bool any, file, folder;
    } cases[] = {
        {file, true, true, false},
        {folder, true, false, true},
        {folder + L"\\", true, false, true},
        {temp / L"missing", false, false, false},
        {L"", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.any, PathExists(c.path)) << c.path;
        EXPECT_EQ(c.file, FileExists(c.path)) << c.path;
        EXPECT_EQ(c.folder, FolderExists(c.path)) << c.path;
    }
    // The callers that did not check for an empty path relied on the system answering so.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L""));
}

} // namespace
