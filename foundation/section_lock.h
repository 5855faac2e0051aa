#pragma once
// A critical section and the guard that holds one for the lifetime of a scope.
#include <windows.h>

// Owns an initialised critical section.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;
    CRITICAL_SECTION &get() { return section_; }

private:
    CRITICAL_SECTION section_;
};

class SectionLock {
public:
    explicit SectionLock(CRITICAL_SECTION &section) : section_(section)
    {
        EnterCriticalSection(&section_);
    }
    explicit SectionLock(CriticalSection &section) : SectionLock(section.get()) {}
    ~SectionLock() { LeaveCriticalSection(&section_); }
    SectionLock(const SectionLock &) = delete;
    SectionLock &operator=(const SectionLock &) = delete;

private:
    CRITICAL_SECTION &section_;
};
