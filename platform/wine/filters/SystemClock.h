// The system reference clock of the Wine prefix, registered under CLSID_SystemClock in place
// of Wine's: the filter graph makes it by that class id for a graph whose renderers offer no
// clock. Wine 8's clock can lose the wake-up of its last Release: its advise thread reads the
// stop flag only after a wait on its condition variable ends, so a wake-up that comes while the
// thread is between two waits is never seen, and the Release, which joins the thread, waits for
// ever. A preview dialog rebuilding its graph under load hung that way (the window's thread in
// the clock's release, the advise thread asleep on its condition variable, no request left).
// This clock's advise thread waits on an event, which keeps a wake-up that comes early.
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
