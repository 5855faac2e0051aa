#pragma once
#include <windows.h>

// Owns a file handle from CreateFileW and closes it on scope exit.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes now; whether the close succeeded.
    bool Close()
    {
        bool closed = valid() && CloseHandle(handle) != FALSE;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
};
