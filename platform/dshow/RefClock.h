// CBaseReferenceClock: IReferenceClock over a derived class's GetPrivateTime. GetTime never
// reports a time earlier than one it reported before; advise requests are served by the
// clock's own thread, which re-reads the time at least every kMaxAdviseWaitMs because a
// derived clock may move only when data flows.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/ComBase.h"
#include "platform/dshow/CritSec.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    static const DWORD kMaxAdviseWaitMs = 20;

    CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr);
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // S_FALSE when the time has not moved since the last call.
    STDMETHODIMP GetTime(REFERENCE_TIME *pTime) override;
    // One event signal once the time reaches baseTime + streamTime.
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                            DWORD_PTR *pdwAdviseCookie) override;
    // One semaphore release at startTime and at every period after it.
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                DWORD_PTR *pdwAdviseCookie) override;
    // S_OK when the request was pending, S_FALSE when it was unknown or already done.
    STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

    // The clock's own time in 100-ns units; the default is the performance counter.
    virtual REFERENCE_TIME GetPrivateTime();

    // Makes the advise thread look at the time now (after the private time moved).
    void TriggerThread();
    // Ends the advise thread. A derived clock whose GetPrivateTime reads its own members
    // calls this in its destructor, before those members go away.
    void StopAdviseThread();

    // Requests waiting to fire.
    size_t PendingAdvises();

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0 for a one-shot event
        HANDLE handle;
    };

    HRESULT AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, HANDLE handle, DWORD_PTR *pCookie);
    static DWORD WINAPI AdviseThreadProc(LPVOID param);
    void AdviseLoop();
    // Fires what is due at `now`; returns the wait until the next request, in ms.
    DWORD FireDue(REFERENCE_TIME now);

    CCritSec m_csTime;
    REFERENCE_TIME m_rtLastGotTime;
    CCritSec m_csAdvise;
    std::vector<Advise> m_advises;
    DWORD_PTR m_nextCookie;
    HANDLE m_hWake;
    HANDLE m_hThread;
    volatile LONG m_bAbort;
    LARGE_INTEGER m_qpcFrequency;
};
