/*
 * Creates the reference clock without throwing: a failed allocation returns null and sets
 * E_OUTOFMEMORY, while timekeeping is left to CBaseReferenceClock.
 */
#include "platform/wine/filters/SystemClock.h"

#include <new>

CSystemClockStandIn::CSystemClockStandIn(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseReferenceClock(NAME("System Clock"), pUnk, phr)
{
}

CUnknown *WINAPI CSystemClockStandIn::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CSystemClockStandIn *clock = new (std::nothrow) CSystemClockStandIn(pUnk, phr);
    if (!clock && phr)
        *phr = E_OUTOFMEMORY;
    return clock;
}
