#include "filters/video/IPPVideoResizePins.h"

#include <new>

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
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pConnector);
    return hr;
}

HRESULT CIppVideoResizeInputPin::SetMediaType(const CMediaType *pmt) { return CTransformInputPin::SetMediaType(pmt); }

CIppVideoResizeOutputPin::CIppVideoResizeOutputPin(CTransformFilter *pFilter, HRESULT *phr)
    : CTransformOutputPin(NAME("Resizer output pin"), pFilter, phr, L"XForm Out"), m_pQueue(nullptr)
{
}

CIppVideoResizeOutputPin::~CIppVideoResizeOutputPin() { delete m_pQueue; }

HRESULT CIppVideoResizeOutputPin::Active()
{
    HRESULT hr = CTransformOutputPin::Active();
    if (FAILED(hr) || m_pQueue || !m_Connected)
        return hr;
    COutputQueue *queue = new (std::nothrow) COutputQueue(m_Connected, &hr);
    if (!queue)
        return KV_DS_HR(E_OUTOFMEMORY);
    if (FAILED(hr)) {
        delete queue;
        return hr;
    }
    m_pQueue = queue;
    return S_OK;
}

HRESULT CIppVideoResizeOutputPin::Inactive()
{
    // The queue lets go of its samples before the allocator is decommitted.
    delete m_pQueue;
    m_pQueue = nullptr;
    return CTransformOutputPin::Inactive();
}

HRESULT CIppVideoResizeOutputPin::Deliver(IMediaSample *pSample)
{
    return m_pQueue ? m_pQueue->Receive(pSample) : CTransformOutputPin::Deliver(pSample);
}

HRESULT CIppVideoResizeOutputPin::DeliverEndOfStream()
{
    return m_pQueue ? m_pQueue->EndOfStream() : CTransformOutputPin::DeliverEndOfStream();
}

HRESULT CIppVideoResizeOutputPin::DeliverBeginFlush()
{
    return m_pQueue ? m_pQueue->BeginFlush() : CTransformOutputPin::DeliverBeginFlush();
}

HRESULT CIppVideoResizeOutputPin::DeliverEndFlush()
{
    return m_pQueue ? m_pQueue->EndFlush() : CTransformOutputPin::DeliverEndFlush();
}

HRESULT CIppVideoResizeOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return m_pQueue ? m_pQueue->NewSegment(tStart, tStop, dRate)
                    : CTransformOutputPin::DeliverNewSegment(tStart, tStop, dRate);
}

void CIppVideoResizeOutputPin::WaitForQueue()
{
    if (m_pQueue)
        m_pQueue->WaitIdle();
}
