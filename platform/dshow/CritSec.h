// Critical section and scope lock used by every class of the layer.
#pragma once

#include <windows.h>

class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec &) = delete;
    CCritSec &operator=(const CCritSec &) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }
    // For condition variables that sleep on this lock.
    CRITICAL_SECTION *Native() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// Holds the lock for the lifetime of the guard.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec *lock) : m_pLock(lock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;

private:
    CCritSec *m_pLock;
};
