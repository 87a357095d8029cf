// The program's locks and the one scope guard that holds any of them.
#pragma once

#include <windows.h>

// A critical section: recursive, and usable with condition variables through Native().
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec &) = delete;
    CCritSec &operator=(const CCritSec &) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }
    CRITICAL_SECTION *Native() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// An exclusive lock that needs no construction at run time and no destruction, for locks
// that threads may still take while the process exits. Not recursive.
class CSlimLock {
public:
    constexpr CSlimLock() = default;
    CSlimLock(const CSlimLock &) = delete;
    CSlimLock &operator=(const CSlimLock &) = delete;

    void Lock() { AcquireSRWLockExclusive(&m_lock); }
    void Unlock() { ReleaseSRWLockExclusive(&m_lock); }
    SRWLOCK *Native() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

// Holds a lock for its own lifetime: a critical section, or an SRW lock taken exclusively.
class CLockGuard {
public:
    explicit CLockGuard(CRITICAL_SECTION &cs) : m_cs(&cs) { EnterCriticalSection(m_cs); }
    explicit CLockGuard(SRWLOCK &lock) : m_srw(&lock) { AcquireSRWLockExclusive(m_srw); }
    explicit CLockGuard(CCritSec &lock) : CLockGuard(*lock.Native()) {}
    explicit CLockGuard(CCritSec *lock) : CLockGuard(*lock->Native()) {}
    explicit CLockGuard(CSlimLock &lock) : CLockGuard(*lock.Native()) {}
    ~CLockGuard()
    {
        if (m_cs)
            LeaveCriticalSection(m_cs);
        else
            ReleaseSRWLockExclusive(m_srw);
    }
    CLockGuard(const CLockGuard &) = delete;
    CLockGuard &operator=(const CLockGuard &) = delete;

private:
    CRITICAL_SECTION *m_cs = nullptr;
    SRWLOCK *m_srw = nullptr;
};
