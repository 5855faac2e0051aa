/*
 * Maps serials to controls under one critical section. Register hands out the next serial, and
 * Unregister and Resolve act on it; serial 0 is answered at once, without taking the lock.
 */
#include "ui/ui_registry.h"

namespace {

class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION *lock) : lock_(lock) { ::EnterCriticalSection(lock_); }
    ~ScopedLock() { ::LeaveCriticalSection(lock_); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    CRITICAL_SECTION *lock_;
};

}   // namespace

UIControlRegistry &UIControlRegistry::Instance()
{
    // The function-local static is initialised once, thread-safely under C++11 rules, and the
    // object is never deleted, so no exit-time destructor runs for it.
    static UIControlRegistry *instance = new UIControlRegistry;
    return *instance;
}

UIControlRegistry::UIControlRegistry()
{
    ::InitializeCriticalSection(&lock_);
}

int UIControlRegistry::Register(UIControl *control)
{
    ScopedLock hold(&lock_);
    // Post-increment under the lock: the first call returns 1 and the next 2, so no two controls
    // share a serial.
    int serial = next_serial_++;
    controls_[serial] = control;
    return serial;
}

void UIControlRegistry::Unregister(int serial)
{
    if (serial == 0)
        return;
    ScopedLock hold(&lock_);
    controls_.erase(serial);
}

UIControl *UIControlRegistry::Resolve(int serial)
{
    if (serial == 0)
        return nullptr;
    ScopedLock hold(&lock_);
    auto found = controls_.find(serial);
    return found == controls_.end() ? nullptr : found->second;
}

UIControl *ResolveControl(int serial)
{
    return UIControlRegistry::Instance().Resolve(serial);
}
