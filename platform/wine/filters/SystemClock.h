// The system reference clock of the Wine prefix, registered under CLSID_SystemClock in place
// of Wine's: the filter graph makes it by that class id for a graph whose renderers offer no
// clock. Wine 8's clock loses the wake-up of its last Release when its advise thread is between
// two waits (the thread reads its stop flag only after a wait ends): the thread then waits for
// ever, and the Release, which joins it, never returns. A preview whose graph was rebuilt
// hung that way under load. This clock's advise thread waits on an event, which keeps a
// wake-up that comes early.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/RefClock.h"

class CSystemClockStandIn : public CBaseReferenceClock {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);

private:
    CSystemClockStandIn(LPUNKNOWN pUnk, HRESULT *phr);
};
