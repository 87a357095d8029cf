/*
 * Joins an output pin to a downstream input pin and moves data across the link. CheckConnect
 * obtains the transport interface, CompleteConnect uses it to settle on an allocator, and
 * BreakConnect gives both up. Active must commit that allocator before GetDeliveryBuffer can hand
 * out samples. Samples travel through m_pInputPin, while end of stream, flush and segment messages
 * travel through m_Connected.
 */
#include "platform/dshow/BasePin.h"
#include "base/log/StepLog.h"
#include "platform/dshow/MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    // The interface is kept for the whole connection: DecideAllocator negotiates through it and
    // Deliver sends samples through it.
    if (FAILED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&m_pInputPin)))) {
        m_pInputPin.Detach();  // a failed call leaves no reference, whatever it wrote
        return VFW_E_NO_TRANSPORT;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin *)
{
    return KV_STEP(DecideAllocator(m_pInputPin, &m_pAllocator));
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Decommitted before the release because the downstream pin may hold its own reference; a
    // GetBuffer still waiting then fails instead of blocking on.
    if (m_pAllocator)
        m_pAllocator->Decommit();
    m_pAllocator.Release();
    m_pInputPin.Release();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator **ppAlloc)
{
    return KV_STEP(CMemAllocator::Create(ppAlloc));
}

// Tries the downstream pin's allocator first, then one of our own from InitAllocator. A candidate
// counts only when DecideBufferSize and NotifyAllocator both accept it. On failure *ppAlloc is
// null and the error comes from the second attempt.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    ALLOCATOR_PROPERTIES prop = {};
    // The requirements are optional, so the result is ignored and prop starts zeroed. Both
    // attempts below share the same prop.
    pPin->GetAllocatorRequirements(&prop);
    // Allocators refuse an alignment of 0.
    if (prop.cbAlign == 0)
        prop.cbAlign = 1;

    HRESULT hr = pPin->GetAllocator(ppAlloc);
    if (SUCCEEDED(hr) && *ppAlloc) {
        hr = DecideBufferSize(*ppAlloc, &prop);
        if (SUCCEEDED(hr)) {
            // FALSE tells the downstream pin that the samples are not read-only.
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    // Whichever step failed, the rejected allocator is let go so that InitAllocator starts from a
    // null pointer.
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }

    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = KV_STEP(DecideBufferSize(*ppAlloc, &prop));
        if (SUCCEEDED(hr)) {
            hr = KV_STEP(pPin->NotifyAllocator(*ppAlloc, FALSE));
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return KV_STEP(m_pAllocator->Commit());
}

HRESULT CBaseOutputPin::Inactive()
{
    // Reset ahead of the allocator check, so it is cleared even when VFW_E_NO_ALLOCATOR is
    // returned.
    m_bRunTimeError = FALSE;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime,
                                          REFERENCE_TIME *pEndTime, DWORD dwFlags)
{
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    if (!m_pAllocator)
        return E_NOINTERFACE;
    // Can block until a buffer is free, unless dwFlags contains AM_GBF_NOWAIT; Decommit ends the
    // wait.
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *pSample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // The answer goes back unchanged. S_FALSE means downstream wants no more data, so callers must
    // not treat it like S_OK.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}
