// A sink for the benchmark's source load: it takes any stream, and holds each video picture
// until the encoder under measurement is no more than a few pictures behind it, as the
// resizer's output queue holds the source in a conversion.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"

struct Pace {
    volatile LONG encoded = 0;  // pictures the encoder has finished
    volatile LONG received = 0; // pictures the video sink has taken
    volatile LONG stop = 0;     // lets every held picture go
    LONG ahead = 3;             // pictures the source may be ahead
    HANDLE progress = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // set per encoded picture
    ~Pace() { CloseHandle(progress); }
};

class CPacedPin : public CBaseInputPin {
public:
    CPacedPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, Pace *pace);
    HRESULT CheckMediaType(const CMediaType *) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

private:
    Pace *m_pPace;
};

class CPacedSink : public CBaseFilter {
public:
    // Returned with one reference.
    static CPacedSink *Create(Pace *pace);

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    CPacedSink(HRESULT *phr, Pace *pace);

    CCritSec m_csFilter;
    CPacedPin m_pin;
};
