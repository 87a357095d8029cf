/*
 * Implements the receiving end of a pin connection: agreeing on an allocator, gating incoming
 * samples, and flushing. Receive runs CheckStreaming first, then gathers the sample's properties
 * into m_SampleProps and vets a type change in the stream, without reading the media data. A
 * refused type sets m_bRunTimeError, which blocks further samples until EndFlush or Inactive
 * clears it. The allocator in m_pAllocator comes from GetAllocator or NotifyAllocator; Inactive
 * decommits it and BreakConnect also lets it go.
 */
#include "platform/dshow/BasePin.h"
#include "base/log/StepLog.h"
#include "platform/dshow/MemAllocator.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE),
      m_SampleProps(),
      m_pOwnedSampleType(nullptr)
{
}

CBaseInputPin::~CBaseInputPin()
{
    DeleteMediaType(m_pOwnedSampleType);
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin *>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates an allocator on the first request and keeps it, so repeated calls hand out the same
// object until NotifyAllocator replaces it or BreakConnect drops it.
STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator **ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = KV_STEP(CMemAllocator::Create(&m_pAllocator));
        if (FAILED(hr)) {
            *ppAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    // This reference belongs to the caller, who must release it.
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly)
{
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

// E_NOTIMPL tells the output pin that this pin has no wishes about buffer count, size or
// alignment.
STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) { return E_NOTIMPL; }

// Flushing yields S_FALSE, which is a success code, so callers must compare with S_OK; a FAILED()
// test would let samples through during a flush.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample *pSample)
{
    if (!pSample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;

    // The copy made for the previous sample lives until here, because m_SampleProps.pMediaType may
    // point at it between calls.
    DeleteMediaType(m_pOwnedSampleType);
    m_pOwnedSampleType = nullptr;

    CComRef<IMediaSample2> pSample2;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&pSample2)))) {
        // On this path pMediaType still belongs to the sample, so it is not stored in
        // m_pOwnedSampleType and must not be freed here.
        hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE *>(&m_SampleProps));
        if (FAILED(hr))
            return KV_STEP(hr);
    } else {
        // Without IMediaSample2 the same structure is rebuilt from the single IMediaSample
        // getters, so the code below needs only one form.
        AM_SAMPLE2_PROPERTIES &p = m_SampleProps;
        p = AM_SAMPLE2_PROPERTIES();
        p.cbData = sizeof(p);
        p.dwStreamId = AM_STREAM_MEDIA;
        HRESULT hrTime = pSample->GetTime(&p.tStart, &p.tStop);
        // S_OK means both times are valid; VFW_S_NO_STOP_TIME means only the start is. Any other
        // result leaves both flags clear.
        if (hrTime == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        else if (hrTime == VFW_S_NO_STOP_TIME)
            p.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
        if (pSample->IsSyncPoint() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (pSample->IsDiscontinuity() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        if (pSample->IsPreroll() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_PREROLL;
        // GetMediaType returns a copy that the caller must free, hence the owning member next to
        // the plain pointer in m_SampleProps.
        if (pSample->GetMediaType(&m_pOwnedSampleType) == S_OK && m_pOwnedSampleType) {
            p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            p.pMediaType = m_pOwnedSampleType;
        }
        pSample->GetPointer(&p.pbBuffer);
        p.lActual = pSample->GetActualDataLength();
        p.cbBuffer = pSample->GetSize();
    }

    if (!(m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED))
        return S_OK;
    // The upstream filter changed the type in the stream; refuse types we cannot take.
    if (m_SampleProps.pMediaType) {
        // A failed copy counts as a refusal, and so does a change flag that comes without a type.
        CMediaType mt;
        if (SUCCEEDED(mt.Set(*m_SampleProps.pMediaType)) && CheckMediaType(&mt) == S_OK)
            return S_OK;
    }
    // Set before the notifications, so that CheckStreaming already turns away further samples with
    // VFW_E_RUNTIME_ERROR.
    m_bRunTimeError = TRUE;
    EndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return KV_STEP(VFW_E_INVALIDMEDIATYPE);
}

// The processed count doubles as the index of the next sample. If the second of three samples gets
// S_FALSE, the loop stops with a count of 1 and returns S_FALSE.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample **pSamples, long nSamples, long *nSamplesProcessed)
{
    if (!pSamples || !nSamplesProcessed)
        return E_POINTER;
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (nSamples-- > 0) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK)
            break;
        ++*nSamplesProcessed;
    }
    return hr;
}

// Answers S_FALSE (never blocks) only when there is at least one output pin and each one's
// connected peer also answers S_FALSE; a filter without outputs is reported as blocking.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    int outputs = 0;
    int n = m_pFilter->GetPinCount();
    for (int i = 0; i < n; ++i) {
        CBasePin *pin = m_pFilter->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT)
            continue;
        ++outputs;
        IPin *peer = pin->GetConnected();
        if (!peer)
            return S_OK;  // unconnected output: we cannot tell, so assume blocking
        CComRef<IMemInputPin> mem;
        if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&mem))))
            return S_OK;
        HRESULT hr = mem->ReceiveCanBlock();
        if (hr != S_FALSE)
            return S_OK;
    }
    return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush also ends the error state, so streaming can resume after a refused type.
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    // Decommit comes before the release because others may still hold the allocator; it ends their
    // waits for a buffer.
    if (m_pAllocator)
        m_pAllocator->Decommit();
    m_pAllocator.Release();
    m_bReadOnly = FALSE;
    return S_OK;
}

// Clears the streaming flags even when there is no allocator. The allocator itself is kept, so it
// can be committed again for the next run.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    m_bFlushing = FALSE;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}
