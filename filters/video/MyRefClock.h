// CMyRefClock: the resizer's processing-time clock "MY CLOCK". Its time is the stop time of
// the last picture the resizer received, so a graph that takes it as its clock runs at the
// speed of its data. It lives inside the resizer: its IUnknown is the filter's.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"

class CMyRefClock : public CBaseReferenceClock {
public:
    // pUnk is the filter's owner.
    CMyRefClock(LPUNKNOWN pUnk, HRESULT *phr);
    ~CMyRefClock() override;

    REFERENCE_TIME GetPrivateTime() override;

    // Written by the streaming thread; whole on the 32-bit build too.
    void SetTime(REFERENCE_TIME rtTime);

private:
    volatile LONGLONG m_rtTime;
};
