/*
 * Offers a single byte-stream type and places writes at given offsets of the downstream file.
 * CompleteConnect settles the route: if the receiving pin has an IStream, WriteAt seeks and writes
 * there, otherwise DeliverAt cuts the data into samples. Seeking requests on this output are
 * answered by a CPosPassThru that works through the filter's input pin.
 */
#include "platform/dshow/StreamOutputPin.h"

#include <algorithm>
#include <new>
#include "base/ComRef.h"

namespace {
const long kBufferBytes = 256 * 1024;
}

CStreamOutputPin::CStreamOutputPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                                   const GUID &subtype, IPin *pSeekPin)
    : CBaseOutputPin(NAME("Stream output pin"), pFilter, pLock, phr, pName),
      m_subtype(subtype),
      m_pSeekPin(pSeekPin),
      m_pPosition(nullptr)
{
}

CStreamOutputPin::~CStreamOutputPin()
{
    // The pass-through is aggregated on this pin's owner, so it is freed here and not by reference
    // counting.
    delete m_pPosition;
}

STDMETHODIMP CStreamOutputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking && m_pSeekPin) {
        CAutoLock lock(m_pLock);
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow) CPosPassThru(NAME("Stream output seeking"), GetOwner(), &hr, m_pSeekPin);
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        // The non-delegating call is needed: QueryInterface on the aggregated object would go to
        // the owner and come back here.
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CStreamOutputPin::CheckMediaType(const CMediaType *pmt)
{
    if (*pmt->Type() != MEDIATYPE_Stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // GUID_NULL is accepted as well, so a proposal that leaves the subtype open is not refused.
    if (*pmt->Subtype() != m_subtype && *pmt->Subtype() != GUID_NULL)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CStreamOutputPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&m_subtype);
    pmt->SetFormatType(&FORMAT_None);
    pmt->SetVariableSize();
    return S_OK;
}

HRESULT CStreamOutputPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    return SizeAllocator(pAlloc, pProp, 4, kBufferBytes);
}

HRESULT CStreamOutputPin::CompleteConnect(IPin *pReceivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    // A pin without IStream is still a valid partner; m_pStream then stays null, which selects the
    // sample route in WriteAt.
    if (FAILED(pReceivePin->QueryInterface(IID_IStream, reinterpret_cast<void **>(&m_pStream))))
        m_pStream.Detach();  // a failed call leaves no reference, whatever it wrote
    return S_OK;
}

HRESULT CStreamOutputPin::BreakConnect()
{
    m_pStream.Release();
    return CBaseOutputPin::BreakConnect();
}

HRESULT CStreamOutputPin::WriteAt(ULONGLONG offset, const BYTE *data, ULONG len)
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (!m_pStream)
        return DeliverAt(offset, data, len);
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    HRESULT hr = KV_STEP(m_pStream->Seek(to, STREAM_SEEK_SET, nullptr));
    while (SUCCEEDED(hr) && len > 0) {
        ULONG written = 0;
        hr = KV_STEP(m_pStream->Write(data, len, &written));
        // A write that succeeds without taking a byte would repeat this loop for ever, so it is
        // treated as a full medium.
        if (SUCCEEDED(hr) && written == 0)
            hr = STG_E_MEDIUMFULL;
        data += written;
        // The stream may take less than asked, and the loop then writes the rest from the position
        // it has reached. The min keeps the unsigned len from wrapping.
        len -= std::min(written, len);
    }
    return hr;
}

HRESULT CStreamOutputPin::DeliverAt(ULONGLONG offset, const BYTE *data, ULONG len)
{
    while (len > 0) {
        CComRef<IMediaSample> sample;
        HRESULT hr = KV_STEP(GetDeliveryBuffer(&sample, nullptr, nullptr, 0));
        if (FAILED(hr))
            return hr;
        BYTE *buffer = nullptr;
        sample->GetPointer(&buffer);
        ULONG n = std::min(len, ULONG(sample->GetSize()));
        memcpy(buffer, data, n);
        sample->SetActualDataLength(LONG(n));
        // With 256 KiB buffers, 600 KiB at offset 1000 go out as three samples: the first is timed
        // 1000 to 263144 and the last holds 88 KiB.
        REFERENCE_TIME start = REFERENCE_TIME(offset), stop = REFERENCE_TIME(offset + n);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        hr = Deliver(sample);
        sample.Release();
        // A success code other than S_OK, such as S_FALSE during a flush, means the sample was not
        // taken. Its bytes are missing from the file, so the caller gets a failure.
        if (hr != S_OK)
            return FAILED(hr) ? hr : VFW_E_WRONG_STATE;
        offset += n;
        data += n;
        len -= n;
    }
    return S_OK;
}
