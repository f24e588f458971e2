// A Windows critical section and the lock that holds one for its lifetime.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    CRITICAL_SECTION* Get() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

// Enters the section (which it does not own) when made, leaves it when destroyed.
class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION* section) : m_section(section) {
        EnterCriticalSection(m_section);
    }
    explicit ScopedLock(CriticalSection& section) : ScopedLock(section.Get()) {}
    ~ScopedLock() { LeaveCriticalSection(m_section); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

} // namespace vorlan::platform
