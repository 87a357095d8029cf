#include "filters/video/MyRefClock.h"

CMyRefClock::CMyRefClock(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseReferenceClock(NAME("MY CLOCK"), pUnk, phr), m_rtTime(0)
{
}

CMyRefClock::~CMyRefClock()
{
    // The advise thread reads m_rtTime; it ends before the member goes.
    StopAdviseThread();
}

REFERENCE_TIME CMyRefClock::GetPrivateTime() { return InterlockedCompareExchange64(&m_rtTime, 0, 0); }

void CMyRefClock::SetTime(REFERENCE_TIME rtTime)
{
    InterlockedExchange64(&m_rtTime, rtTime);
    // Waiting advise requests may be due now.
    TriggerThread();
}
