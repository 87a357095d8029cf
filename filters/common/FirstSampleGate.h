// The first-sample gate both own filters keep: the streaming thread notes each timed sample's
// start, the first one of a run is kept and sets the event that IFirstSampleGate hands out;
// the filter starts a run over with ResetFirstSample. The kept start outlives that reset (the
// resizer's GetFirstSampleTime answers it after the stop until the next run's first picture).
// Every member may be called from any thread.
#pragma once

#include <windows.h>

#include <mutex>

#include "filters/include/IFirstSampleGate.h"

namespace kv {

// Implements IFirstSampleGate for the filter that derives from it; the filter's own IUnknown
// (DECLARE_IUNKNOWN) answers the three IUnknown methods.
class CFirstSampleGate : public IFirstSampleGate {
public:
    CFirstSampleGate();
    virtual ~CFirstSampleGate();
    CFirstSampleGate(const CFirstSampleGate &) = delete;
    CFirstSampleGate &operator=(const CFirstSampleGate &) = delete;

    // A timed sample starting at `start` arrived; true when it was the run's first.
    bool NoteSampleStart(REFERENCE_TIME start);
    // A new run begins: no sample has arrived, the event is reset; the kept start stays.
    void ResetFirstSample();
    // The start of the latest run's first sample, whether or not the gate was reset since;
    // 0 before any sample.
    REFERENCE_TIME KeptFirstStart() const;
    // True, with the start, while the current run's first sample has arrived.
    bool FirstSampleArrived(REFERENCE_TIME *start) const;

    // IFirstSampleGate
    STDMETHODIMP GetFirstSample(REFERENCE_TIME *start) override;
    STDMETHODIMP GetFirstSampleEvent(HANDLE *event) override;

private:
    mutable std::mutex m_lock;  // keeps the 64-bit start whole on the 32-bit build
    bool m_arrived = false;
    REFERENCE_TIME m_start = 0;
    HANDLE m_event;  // manual reset, set exactly while m_arrived
};

}  // namespace kv
