/*
 * Lets the connected upstream pin change the input format in place, and records what the output
 * pin hands to its queue. A new format is checked, stored and completed in that order, all under
 * the pin's lock. The output's counters are reset before the queue starts and updated before each
 * hand-over, so they can run ahead of what downstream has received.
 */
#include "filters/video/IPPVideoResizePins.h"

CIppVideoResizeInputPin::CIppVideoResizeInputPin(CTransformFilter *pFilter, HRESULT *phr)
    : CTransformInputPin(NAME("Resizer input pin"), pFilter, phr, L"XForm In")
{
}

STDMETHODIMP CIppVideoResizeInputPin::ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!IsConnected())
        return CTransformInputPin::ReceiveConnection(pConnector, pmt);
    if (pConnector != m_Connected)
        return VFW_E_ALREADY_CONNECTED;

    CMediaType mt;
    HRESULT hr = mt.Set(*pmt);
    if (FAILED(hr))
        return hr;
    // Checked before it is stored, so a refused format leaves the connection type and the
    // filter's input format as they were.
    hr = CheckMediaType(&mt);
    // S_FALSE is a success code, so it is turned into a failure; the caller would otherwise take
    // the format as accepted.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pConnector);
    return hr;
}

HRESULT CIppVideoResizeInputPin::SetMediaType(const CMediaType *pmt) { return CTransformInputPin::SetMediaType(pmt); }

CIppVideoResizeOutputPin::CIppVideoResizeOutputPin(CTransformFilter *pFilter, HRESULT *phr)
    : CQueuedOutputPin(NAME("Resizer output pin"), pFilter, phr, L"XForm Out")
{
}

HRESULT CIppVideoResizeOutputPin::Active()
{
    m_delivered.store(0);
    m_deliveredEnd.store(-1);
    m_ended.store(false);
    return CQueuedOutputPin::Active();
}

HRESULT CIppVideoResizeOutputPin::Deliver(IMediaSample *pSample)
{
    ++m_delivered;
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without a stop time moves the end to its start. One without times, or a null
    // pointer, leaves the end alone but is still counted and passed on.
    const HRESULT times = pSample ? pSample->GetTime(&start, &stop) : E_POINTER;
    if (times == S_OK)
        m_deliveredEnd.store(stop);
    else if (times == VFW_S_NO_STOP_TIME)
        m_deliveredEnd.store(start);
    return CQueuedOutputPin::Deliver(pSample);
}

HRESULT CIppVideoResizeOutputPin::DeliverEndOfStream()
{
    m_ended.store(true);
    return CQueuedOutputPin::DeliverEndOfStream();
}
