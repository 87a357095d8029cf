// An exclusive lock that needs no construction at run time and no destruction, for locks
// that threads may still take while the process exits, and its scope guard.
#pragma once

#include <windows.h>

class CSlimLock {
public:
    constexpr CSlimLock() = default;
    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    void Enter() { AcquireSRWLockExclusive(&m_lock); }
    void Leave() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class CSlimLockGuard {
public:
    explicit CSlimLockGuard(CSlimLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CSlimLockGuard() { m_lock.Leave(); }
    CSlimLockGuard(const CSlimLockGuard&) = delete;
    CSlimLockGuard& operator=(const CSlimLockGuard&) = delete;

private:
    CSlimLock& m_lock;
};
