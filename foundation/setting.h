#pragma once
// A process-wide setting: a value the program (or a test) sets on one thread while others read
// it. Every setting of the programs is one of these, so each is read and written one way.
#include <mutex>
#include <utility>

// One value under a lock of its own. `Get` answers a copy, so a reader never sees a value that
// is half set and never holds the lock past the copy.
template <class T>
class Setting {
public:
    Setting() = default;
    explicit Setting(T initial) : value_(std::move(initial)) {}
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    T Get() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }

    // The value given up is freed after the lock is released, with `value`.
    void Set(T value)
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::swap(value_, value);
    }

private:
    // std::mutex rather than foundation's CriticalSection: it needs no start-up code, so a
    // setting at namespace scope is safe whatever order the files are initialised in.
    mutable std::mutex lock_;
    T value_{};
};
