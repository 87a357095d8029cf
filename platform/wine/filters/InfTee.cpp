/*
 * Copies the samples of one input to the connected outputs, and passes end of stream, flushes and
 * new segments along the same way. The input pin hands ForEachConnected a small step to run on an
 * output pin; for samples that step is DeliverCopy, which fills a buffer of the output's own.
 * Outputs accept a connection only once the input has one, and offer the input's type. Each
 * completed output connection calls EnsureSpareOutput, which adds a pin when none is free. The pin
 * list is guarded by m_csFilter.
 */
#include "platform/wine/filters/InfTee.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "platform/wine/filters/PlatformFilterIds.h"
#include "base/ComRef.h"

// ---- CInfTeeInputPin ----

CInfTeeInputPin::CInfTeeInputPin(CInfTee *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseInputPin(NAME("Tee input"), pFilter, pLock, phr, L"Input"), m_pTee(pFilter)
{
}

HRESULT CInfTeeInputPin::CheckMediaType(const CMediaType *pmt)
{
    // Once outputs are connected, a new input type must suit them all.
    return m_pTee->ForEachConnected([pmt](CInfTeeOutputPin *pin) {
        // GetConnected adds no reference, so there is none to release. QueryAccept says no with
        // S_FALSE, a success code, hence the comparison with S_OK.
        IPin *peer = pin->GetConnected();
        return peer->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    });
}

STDMETHODIMP CInfTeeInputPin::Receive(IMediaSample *pSample)
{
    // During a flush this gives S_FALSE, which goes back to the sender with no copy made.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    return m_pTee->ForEachConnected([pSample](CInfTeeOutputPin *pin) { return pin->DeliverCopy(pSample); });
}

STDMETHODIMP CInfTeeInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTee->ForEachConnected([](CInfTeeOutputPin *pin) { return pin->DeliverEndOfStream(); });
}

STDMETHODIMP CInfTeeInputPin::BeginFlush()
{
    // The pin starts refusing samples itself before the flush is passed on, so no new sample slips
    // in behind it.
    CBaseInputPin::BeginFlush();
    return m_pTee->ForEachConnected([](CInfTeeOutputPin *pin) { return pin->DeliverBeginFlush(); });
}

STDMETHODIMP CInfTeeInputPin::EndFlush()
{
    CBaseInputPin::EndFlush();
    return m_pTee->ForEachConnected([](CInfTeeOutputPin *pin) { return pin->DeliverEndFlush(); });
}

STDMETHODIMP CInfTeeInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBaseInputPin::NewSegment(tStart, tStop, dRate);
    return m_pTee->ForEachConnected(
        [=](CInfTeeOutputPin *pin) { return pin->DeliverNewSegment(tStart, tStop, dRate); });
}

// ---- CInfTeeOutputPin ----

CInfTeeOutputPin::CInfTeeOutputPin(CInfTee *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName)
    : CBaseOutputPin(NAME("Tee output"), pFilter, pLock, phr, pName), m_pTee(pFilter), m_pPosition(nullptr)
{
}

CInfTeeOutputPin::~CInfTeeOutputPin() { delete m_pPosition; }

STDMETHODIMP CInfTeeOutputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking) {
        // Not the filter lock, which Stop holds while streaming threads deliver the end of
        // stream to pins that ask for this.
        CAutoLock lock(&m_csPosition);
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            // Made at the first request and kept until the pin is destroyed. It passes seeking
            // calls upstream through the input pin. Its owner is this pin's, so references to it
            // keep the pin alive and the pin can delete it directly.
            m_pPosition = new (std::nothrow) CPosPassThru(NAME("Tee seeking"), GetOwner(), &hr, m_pTee->Input());
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CInfTeeOutputPin::CheckConnect(IPin *pPin)
{
    if (!m_pTee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CInfTeeOutputPin::CheckMediaType(const CMediaType *pmt)
{
    if (!m_pTee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    CMediaType &in = m_pTee->Input()->CurrentMediaType();
    // A null subtype or format type in a proposed type is left open and matches anything; the
    // major type must always agree.
    if (*pmt->Type() != *in.Type() || (*pmt->Subtype() != GUID_NULL && *pmt->Subtype() != *in.Subtype()))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A format that is given must equal the input's byte for byte, as the samples are copied
    // unconverted. The lengths are compared first so that memcmp stays inside both blocks.
    if (*pmt->FormatType() != GUID_NULL && *pmt->FormatType() != FORMAT_None &&
        (*pmt->FormatType() != *in.FormatType() || pmt->FormatLength() != in.FormatLength() ||
         memcmp(pmt->Format(), in.Format(), in.FormatLength()) != 0))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CInfTeeOutputPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (!m_pTee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_pTee->Input()->CurrentMediaType());
}

HRESULT CInfTeeOutputPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    // Buffers as large as the input's, so every sample fits.
    ALLOCATOR_PROPERTIES in = {};
    // Without an input allocator the values stay zero and the minimum applies: two buffers of
    // 65536 bytes. An input with one buffer of 100000 bytes gives two of 100000.
    if (IMemAllocator *inAlloc = m_pTee->Input()->Allocator())
        inAlloc->GetProperties(&in);
    return SizeAllocator(pAlloc, pProp, std::max(in.cBuffers, 2L), std::max(in.cbBuffer, 64L * 1024));
}

HRESULT CInfTeeOutputPin::CompleteConnect(IPin *pReceivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr))
        m_pTee->EnsureSpareOutput();
    return hr;
}

HRESULT CInfTeeOutputPin::DeliverCopy(IMediaSample *pSample)
{
    CComRef<IMediaSample> out;
    // This can wait for a free buffer, so an output whose receiver holds on to its samples delays
    // the input and the other outputs with it.
    HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE *src = nullptr, *dst = nullptr;
    pSample->GetPointer(&src);
    out->GetPointer(&dst);
    long len = pSample->GetActualDataLength();
    if (len > out->GetSize())
        return KV_STEP(VFW_E_BUFFER_OVERFLOW);
    // A negative length is copied as nothing, since as a size_t it would be enormous.
    memcpy(dst, src, size_t(std::max(len, 0L)));
    out->SetActualDataLength(len);
    REFERENCE_TIME start = 0, stop = 0;
    // VFW_S_NO_STOP_TIME is also a success code, so it needs a branch of its own; a plain
    // SUCCEEDED test would pass on a stop time that was never given.
    HRESULT hrTime = pSample->GetTime(&start, &stop);
    if (hrTime == S_OK)
        out->SetTime(&start, &stop);
    else if (hrTime == VFW_S_NO_STOP_TIME)
        out->SetTime(&start, nullptr);
    LONGLONG mStart = 0, mStop = 0;
    if (pSample->GetMediaTime(&mStart, &mStop) == S_OK)
        out->SetMediaTime(&mStart, &mStop);
    // These queries answer no with S_FALSE, so only S_OK counts as yes. Each flag is written
    // either way, because the buffer is used over and over.
    out->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
    out->SetPreroll(pSample->IsPreroll() == S_OK);
    hr = Deliver(out);
    return hr;
}

// ---- CInfTee ----

CInfTee::CInfTee(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("Infinite Pin Tee"), pUnk, &m_csFilter, CLSID_InfTee, phr), m_pInput(nullptr)
{
    m_pInput = new (std::nothrow) CInfTeeInputPin(this, &m_csFilter, phr);
    if (!m_pInput) {
        if (phr)
            *phr = E_OUTOFMEMORY;
        return;
    }
    EnsureSpareOutput();
}

CInfTee::~CInfTee()
{
    // The outputs go first, since their seeking helpers refer to the input pin.
    for (CInfTeeOutputPin *pin : m_outputs)
        delete pin;
    delete m_pInput;
}

int CInfTee::GetPinCount()
{
    CAutoLock lock(&m_csFilter);
    return int(m_outputs.size()) + 1;
}

CBasePin *CInfTee::GetPin(int n)
{
    CAutoLock lock(&m_csFilter);
    if (n == 0)
        return m_pInput;
    // Pin 0 is the input and the outputs follow from 1, so pin 2 is m_outputs[1].
    if (n > 0 && size_t(n) <= m_outputs.size())
        return m_outputs[size_t(n) - 1];
    return nullptr;
}

std::vector<CInfTeeOutputPin *> CInfTee::Outputs()
{
    CAutoLock lock(&m_csFilter);
    // The caller gets a copy of the list, so it can call into the pins without holding the filter
    // lock.
    return m_outputs;
}

void CInfTee::EnsureSpareOutput()
{
    CAutoLock lock(&m_csFilter);
    // One unconnected pin is enough, so a pin that was disconnected is used again before a new one
    // is made.
    for (CInfTeeOutputPin *pin : m_outputs)
        if (!pin->IsConnected())
            return;
    // With two outputs present the new one is called Output3.
    const std::wstring name = L"Output" + std::to_wstring(m_outputs.size() + 1);
    HRESULT hr = S_OK;
    CInfTeeOutputPin *pin = new (std::nothrow) CInfTeeOutputPin(this, &m_csFilter, &hr, name.c_str());
    if (!pin)
        return;
    // Failing to make a spare is not reported; the pins already there go on working.
    if (FAILED(hr)) {
        delete pin;
        return;
    }
    m_outputs.push_back(pin);
    // Pin enumerators compare this version to notice that the list has changed.
    IncrementPinVersion();
}
