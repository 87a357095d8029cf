/*
 * Lets a test feed pictures to the filter under test one call at a time. Create builds the filter
 * with its single output pin, and the pin reads its media type and buffer size from the filter, so
 * both work from one shared type. Push takes a buffer from the pin's allocator, copies the bytes
 * in, stamps the times and delivers on the caller's thread, so the caller gets the downstream
 * result back. The pin must be connected before pictures are pushed or the format is changed.
 */
#include "tests/filters/video/PushSource.h"

#include <cstring>
#include <new>

namespace kvtest {

CPushSourcePin::CPushSourcePin(CPushSource *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseOutputPin(NAME("Push source pin"), pFilter, pLock, phr, L"Out"), m_pSource(pFilter)
{
}

HRESULT CPushSourcePin::CheckMediaType(const CMediaType *pmt)
{
    return pmt && *pmt == m_pSource->m_mt ? S_OK : S_FALSE;
}

HRESULT CPushSourcePin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pSource->m_mt;
    return S_OK;
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    // Just one buffer is asked for, so with no more granted, a sample still held downstream makes
    // the next Push wait.
    pProp->cBuffers = 1;
    pProp->cbBuffer = m_pSource->m_bufferBytes;
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProp, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may settle on other values than those requested, and a smaller buffer would
    // not hold the promised bytes.
    return actual.cbBuffer < m_pSource->m_bufferBytes ? E_FAIL : S_OK;
}

CPushSource *CPushSource::Create(const CMediaType &mt, LONG bufferBytes)
{
    HRESULT hr = S_OK;
    CPushSource *source = new (std::nothrow) CPushSource(mt, bufferBytes, &hr);
    if (!source)
        return nullptr;
    if (FAILED(hr)) {
        // No reference has been taken yet, so the object is deleted directly.
        delete source;
        return nullptr;
    }
    source->NonDelegatingAddRef();
    return source;
}

CPushSource::CPushSource(const CMediaType &mt, LONG bufferBytes, HRESULT *phr)
    : CBaseFilter(NAME("Push source"), nullptr, &m_csFilter, CLSID_NULL),
      m_mt(mt),
      m_bufferBytes(bufferBytes),
      m_pPin(nullptr)
{
    m_pPin = new (std::nothrow) CPushSourcePin(this, &m_csFilter, phr);
    if (!m_pPin && phr)
        *phr = E_OUTOFMEMORY;
}

CPushSource::~CPushSource() { delete m_pPin; }

CBasePin *CPushSource::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

HRESULT CPushSource::Push(REFERENCE_TIME start, REFERENCE_TIME stop, const std::vector<BYTE> &data)
{
    IMediaSample *sample = nullptr;
    HRESULT hr = m_pPin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE *p = nullptr;
    sample->GetPointer(&p);
    // A picture larger than the buffer is refused before the copy, and the sample goes back to its
    // allocator.
    if (LONG(data.size()) > sample->GetSize()) {
        sample->Release();
        return E_INVALIDARG;
    }
    memcpy(p, data.data(), data.size());
    sample->SetActualDataLength(LONG(data.size()));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    hr = m_pPin->Deliver(sample);
    sample->Release();
    return hr;
}

HRESULT CPushSource::EndStream() { return m_pPin->DeliverEndOfStream(); }

HRESULT CPushSource::Flush()
{
    HRESULT hr = m_pPin->DeliverBeginFlush();
    if (FAILED(hr))
        return hr;
    hr = m_pPin->DeliverEndFlush();
    if (FAILED(hr))
        return hr;
    return m_pPin->DeliverNewSegment(0, 0x7FFFFFFFFFFFFFFFLL, 1.0);
}

HRESULT CPushSource::ChangeFormat(const CMediaType &mt)
{
    IPin *peer = m_pPin->GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = peer->ReceiveConnection(m_pPin, &mt);
    // A refusal leaves this pin and the filter on the old type.
    if (FAILED(hr))
        return hr;
    m_mt = mt;
    return m_pPin->SetMediaType(&mt);
}

}  // namespace kvtest
