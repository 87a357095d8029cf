/*
 * Turns a raw time source into a clock that does not run backwards and signals waiters when their
 * time comes. Advise requests go into a list under m_csAdvise; a thread created with the first
 * request reads the time, fires what is due and sleeps on m_hWake until the next due time or a
 * short cap. m_csTime guards the last reported time apart from the list, so reading the clock does
 * not wait for requests being fired. Once StopAdviseThread has run, new requests are refused.
 */
#include "platform/dshow/RefClock.h"

#include <new>

CBaseReferenceClock::CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr)
    : CUnknown(pName, pUnk),
      m_rtLastGotTime(0),
      m_nextCookie(1),
      m_hWake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hThread(nullptr),
      m_bAbort(0)
{
    QueryPerformanceFrequency(&m_qpcFrequency);
    if (!m_hWake && phr)
        *phr = HRESULT_FROM_WIN32(GetLastError());
}

CBaseReferenceClock::~CBaseReferenceClock()
{
    StopAdviseThread();
    if (m_hWake)
        CloseHandle(m_hWake);
}

STDMETHODIMP CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    LONGLONG f = m_qpcFrequency.QuadPart > 0 ? m_qpcFrequency.QuadPart : 1;
    // Whole seconds and the remainder are scaled apart, because now * 10000000 could overflow 64
    // bits after a long uptime. With f = 3000000 and a count of 7500000 this gives 2 * 10000000 +
    // 1500000 * 10000000 / 3000000 = 25000000, which is 2.5 s.
    return (now.QuadPart / f) * 10000000LL + (now.QuadPart % f) * 10000000LL / f;
}

STDMETHODIMP CBaseReferenceClock::GetTime(REFERENCE_TIME *pTime)
{
    if (!pTime)
        return E_POINTER;
    // The lock covers the reading as well as the comparison, so two callers cannot store their
    // times in the wrong order.
    CAutoLock lock(&m_csTime);
    REFERENCE_TIME t = GetPrivateTime();
    HRESULT hr = S_OK;
    if (t > m_rtLastGotTime) {
        m_rtLastGotTime = t;
    } else {
        t = m_rtLastGotTime;
        hr = S_FALSE;
    }
    *pTime = t;
    return hr;
}

HRESULT CBaseReferenceClock::AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE handle, DWORD_PTR *pCookie)
{
    {
        CAutoLock lock(&m_csAdvise);
        // m_bAbort is set under this same lock, so no thread can be started after StopAdviseThread
        // has taken the handle.
        if (m_bAbort)
            return E_UNEXPECTED;
        if (!m_hThread) {
            m_hThread = CreateThread(nullptr, 0, AdviseThreadProc, this, 0, nullptr);
            if (!m_hThread)
                return HRESULT_FROM_WIN32(GetLastError());
        }
        Advise a = {m_nextCookie++, due, period, handle};
        try {
            m_advises.push_back(a);
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
        *pCookie = a.cookie;
    }
    // The new request may be due before the moment the thread sleeps to, so it is woken to work
    // out its wait again.
    SetEvent(m_hWake);
    return S_OK;
}

STDMETHODIMP CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                             DWORD_PTR *pdwAdviseCookie)
{
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    REFERENCE_TIME due = baseTime + streamTime;
    if (!hEvent || due <= 0 || streamTime < 0)
        return E_INVALIDARG;
    return AddAdvise(due, 0, reinterpret_cast<HANDLE>(hEvent), pdwAdviseCookie);
}

STDMETHODIMP CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                 HSEMAPHORE hSemaphore, DWORD_PTR *pdwAdviseCookie)
{
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    if (!hSemaphore || startTime <= 0 || periodTime <= 0)
        return E_INVALIDARG;
    return AddAdvise(startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore), pdwAdviseCookie);
}

STDMETHODIMP CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie)
{
    // FireDue signals under the same lock, so once this returns the clock no longer touches the
    // handle for this request.
    CAutoLock lock(&m_csAdvise);
    for (size_t i = 0; i < m_advises.size(); ++i) {
        if (m_advises[i].cookie == dwAdviseCookie) {
            m_advises.erase(m_advises.begin() + i);
            return S_OK;
        }
    }
    return S_FALSE;
}

size_t CBaseReferenceClock::PendingAdvises()
{
    CAutoLock lock(&m_csAdvise);
    return m_advises.size();
}

void CBaseReferenceClock::TriggerThread()
{
    if (m_hWake)
        SetEvent(m_hWake);
}

void CBaseReferenceClock::StopAdviseThread()
{
    HANDLE thread;
    {
        CAutoLock lock(&m_csAdvise);
        InterlockedExchange(&m_bAbort, 1);
        thread = m_hThread;
        m_hThread = nullptr;
    }
    // The wait is done outside m_csAdvise, which the thread needs in FireDue; holding it here
    // would deadlock. A second call finds no handle and returns at once.
    if (thread) {
        SetEvent(m_hWake);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

DWORD WINAPI CBaseReferenceClock::AdviseThreadProc(LPVOID param)
{
    static_cast<CBaseReferenceClock *>(param)->AdviseLoop();
    return 0;
}

void CBaseReferenceClock::AdviseLoop()
{
    while (!m_bAbort) {
        REFERENCE_TIME now = 0;
        GetTime(&now);
        DWORD wait = FireDue(now);
        WaitForSingleObject(m_hWake, wait);
    }
}

DWORD CBaseReferenceClock::FireDue(REFERENCE_TIME now)
{
    CAutoLock lock(&m_csAdvise);
    REFERENCE_TIME next = 0x7fffffffffffffffLL;
    for (size_t i = 0; i < m_advises.size();) {
        Advise &a = m_advises[i];
        if (a.due <= now) {
            if (a.period == 0) {
                SetEvent(a.handle);
                // The next request moves into slot i, so i is not advanced.
                m_advises.erase(m_advises.begin() + i);
                continue;
            }
            // One release per period that has passed, as a semaphore counts them.
            int released = 0;
            // With a period of 10000, due at 100000 and now at 125000, this releases for 100000,
            // 110000 and 120000 and leaves due at 130000.
            while (a.due <= now && released < 1000) {
                ReleaseSemaphore(a.handle, 1, nullptr);
                a.due += a.period;
                ++released;
            }
            // If 1000 releases did not catch up, the rest of the backlog is dropped and the period
            // restarts from now, so a large jump in time cannot hold the lock for long.
            if (a.due <= now)
                a.due = now + a.period;
        }
        if (a.due < next)
            next = a.due;
        ++i;
    }
    if (next == 0x7fffffffffffffffLL)
        return kMaxAdviseWaitMs;
    // Adding 1 keeps the thread from waking just short of the due time: 25000 units (2.5 ms) give
    // 3 ms, while 500000 give 51 and are cut to 20.
    REFERENCE_TIME ms = (next - now) / 10000 + 1;
    return ms < REFERENCE_TIME(kMaxAdviseWaitMs) ? DWORD(ms) : kMaxAdviseWaitMs;
}
