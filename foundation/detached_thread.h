#pragma once
// Starting worker threads that nobody joins.
//
//   StartDetachedThread(entry, parameter)   runs entry(parameter) on a new thread and closes
//                                           the thread's handle at once.
//   StartOwningThread<Run>(param)           hands the thread the ownership of `param`: the thread
//                                           runs Run(*param) and then frees it; when the thread
//                                           cannot start, `param` is freed here. The thread's
//                                           handle comes back (not valid when it did not start).
//   StartDetachedThread<Run>(param)         the same, the handle closed at once.
//
// A null `param` (an allocation that failed) starts nothing. `create` lets a caller (or its
// tests) start the thread another way; it answers the thread's handle, or null.
#include <windows.h>

#include <memory>
#include <utility>

#include "foundation/owned_handle.h"

using ThreadCreator = HANDLE (*)(LPTHREAD_START_ROUTINE entry, LPVOID parameter);

// CreateThread with the default stack and no thread id.
HANDLE CreatePlainThread(LPTHREAD_START_ROUTINE entry, LPVOID parameter);

// Whether the thread started.
bool StartDetachedThread(LPTHREAD_START_ROUTINE entry, LPVOID parameter,
                         ThreadCreator create = CreatePlainThread);

template <class T, auto Run>
DWORD WINAPI OwningThreadEntry(LPVOID parameter)
{
    std::unique_ptr<T> owned(static_cast<T *>(parameter));
    Run(*owned);
    return 0;
}

template <auto Run, class T>
OwnedHandle StartOwningThread(std::unique_ptr<T> param, ThreadCreator create = CreatePlainThread)
{
    if (!param)
        return OwnedHandle();
    HANDLE thread = create(&OwningThreadEntry<T, Run>, param.get());
    if (thread)
        param.release();   // the thread frees it
    return OwnedHandle(thread);
}

// Whether the thread started.
template <auto Run, class T>
bool StartDetachedThread(std::unique_ptr<T> param, ThreadCreator create = CreatePlainThread)
{
    return StartOwningThread<Run>(std::move(param), create).valid();
}
