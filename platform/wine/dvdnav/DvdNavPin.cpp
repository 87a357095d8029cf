/*
 * An output pin that offers one media type and copies stream data into samples from its allocator.
 * SetType has to run before the pin is connected, because GetMediaType and CheckMediaType both
 * work from the stored type. Send then cuts each piece of data to the size of the samples it gets
 * and delivers them in order.
 */
#include "platform/wine/dvdnav/DvdNavPin.h"

#include <cstring>

#include "platform/dshow/FilterHelpers.h"
#include "base/ComRef.h"

CDvdNavPin::CDvdNavPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, long bufferBytes)
    : CBaseOutputPin(NAME("DVD navigator output"), pFilter, pLock, phr, pName), m_bufferBytes(bufferBytes)
{
}

HRESULT CDvdNavPin::SetType(const CMediaType &mt)
{
    return m_type.Set(mt);
}

HRESULT CDvdNavPin::CheckMediaType(const CMediaType *pmt)
{
    // Only major type and subtype are compared; a different format block is still accepted.
    return *pmt->Type() == *m_type.Type() && *pmt->Subtype() == *m_type.Subtype() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDvdNavPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_type);
}

HRESULT CDvdNavPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    return SizeAllocator(pAlloc, pProp, 16, m_bufferBytes);
}

HRESULT CDvdNavPin::Send(const uint8_t *data, size_t size, const REFERENCE_TIME *start, bool discontinuity)
{
    // Data for an unconnected pin is dropped and reported as success, so a caller need not know
    // which pins are in use.
    if (!IsConnected() || !m_pAllocator)
        return S_OK;
    bool first = true;
    while (size > 0) {
        CComRef<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE *buffer = nullptr;
        sample->GetPointer(&buffer);
        // With 2048-byte samples, 5000 bytes go out as 2048, 2048 and 904.
        const size_t part = size < size_t(sample->GetSize()) ? size : size_t(sample->GetSize());
        std::memcpy(buffer, data, part);
        sample->SetActualDataLength(long(part));
        if (first && start) {
            // Only the first sample carries the time, with an end one unit later; the rest
            // continue it unstamped.
            REFERENCE_TIME begin = *start, end = *start + 1;
            sample->SetTime(&begin, &end);
            sample->SetSyncPoint(TRUE);
        } else {
            sample->SetTime(nullptr, nullptr);
            sample->SetSyncPoint(FALSE);
        }
        sample->SetDiscontinuity(first && discontinuity ? TRUE : FALSE);
        hr = Deliver(sample);
        // S_FALSE from downstream means stop sending, so it ends the loop as errors do.
        if (hr != S_OK)
            return hr;
        data += part;
        size -= part;
        first = false;
    }
    return S_OK;
}
