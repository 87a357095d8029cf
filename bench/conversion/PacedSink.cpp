/*
 * Blocks the delivering thread inside Receive until the counts in the shared Pace allow another
 * video picture; samples of other types return at once.
 */
#include "bench/conversion/PacedSink.h"

CPacedPin::CPacedPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, Pace *pace)
    : CBaseInputPin(NAME("Paced pin"), pFilter, pLock, phr, L"In"), m_pPace(pace)
{
}

STDMETHODIMP CPacedPin::Receive(IMediaSample *pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK || *CurrentMediaType().Type() != MEDIATYPE_Video)
        return hr;
    const LONG index = InterlockedIncrement(&m_pPace->received);
    // With ahead at 3 and nothing encoded, picture 4 waits until encoded reaches 1. The 10 ms
    // timeout rechecks stop even when progress is not signalled.
    while (!m_pPace->stop && index - m_pPace->encoded > m_pPace->ahead)
        WaitForSingleObject(m_pPace->progress, 10);
    return S_OK;
}

STDMETHODIMP CPacedPin::EndOfStream()
{
    return S_OK;
}

CPacedSink *CPacedSink::Create(Pace *pace)
{
    HRESULT hr = S_OK;
    CPacedSink *sink = new CPacedSink(&hr, pace);
    sink->NonDelegatingAddRef();
    return sink;
}

CPacedSink::CPacedSink(HRESULT *phr, Pace *pace)
    : CBaseFilter(NAME("Paced sink"), nullptr, &m_csFilter, CLSID_NULL), m_pin(this, &m_csFilter, phr, pace)
{
}
