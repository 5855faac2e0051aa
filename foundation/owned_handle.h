#pragma once
#include <windows.h>

// Owns a kernel handle and closes it on scope exit. Null and INVALID_HANDLE_VALUE both stand
// for no handle, so the results of CreateFileW and of CreateEventW/CreateThread fit alike.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle &&other) noexcept : handle_(other.Release()) {}
    OwnedHandle &operator=(OwnedHandle &&other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    // Closes now; whether there was a handle and it closed.
    bool Close()
    {
        bool closed = valid() && CloseHandle(handle_) != FALSE;
        handle_ = nullptr;
        return closed;
    }
    // Closes the handle held and takes `handle`.
    void Reset(HANDLE handle)
    {
        Close();
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};
