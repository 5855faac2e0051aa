/*
 * Provides the default thread creator and the untyped detached start, whose temporary OwnedHandle
 * closes the handle at once.
 */
#include "foundation/detached_thread.h"

HANDLE CreatePlainThread(LPTHREAD_START_ROUTINE entry, LPVOID parameter)
{
    return CreateThread(nullptr, 0, entry, parameter, 0, nullptr);
}

bool StartDetachedThread(LPTHREAD_START_ROUTINE entry, LPVOID parameter, ThreadCreator create)
{
    return OwnedHandle(create(entry, parameter)).valid();
}
