// A sink that keeps a reference to every sample it receives, as a queueing renderer or
// multiplexer does, and remembers what each sample held when it arrived. Its one input pin
// ("In", video only) asks the upstream allocator for a given number of buffers.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"

namespace kvtest {

class CHoldingPin : public CBaseInputPin {
public:
    struct Arrival {
        IMediaSample *sample = nullptr;  // held until ReleaseAll
        REFERENCE_TIME start = 0, stop = 0;
        std::vector<BYTE> data;          // the bytes as they were on arrival
    };

    CHoldingPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, long buffers);
    ~CHoldingPin() override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;

    std::vector<Arrival> Arrivals();
    // The arrivals once at least n are in, or what came within ms.
    std::vector<Arrival> WaitArrivals(size_t n, DWORD ms = 5000);
    void ReleaseAll();

private:
    const long m_buffers;
    CCritSec m_csHeld;
    std::vector<Arrival> m_arrivals;
};

class CHoldingSink : public CBaseFilter {
public:
    // Returned with one reference.
    static CHoldingSink *Create(long buffers);

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CHoldingPin &Pin() { return m_pin; }

private:
    CHoldingSink(HRESULT *phr, long buffers);

    CCritSec m_csFilter;
    CHoldingPin m_pin;
};

}  // namespace kvtest
