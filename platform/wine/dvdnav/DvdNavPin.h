// One output pin of the DVD navigator: a fixed media type, chosen by the navigator when it is
// given its folder, and the navigator's streaming thread as its only deliverer.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstddef>
#include <cstdint>

#include "platform/dshow/dshow_base.h"

class CDvdNavPin : public CBaseOutputPin {
public:
    CDvdNavPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, long bufferBytes);

    // Before the pin connects: the type it offers and accepts.
    HRESULT SetType(const CMediaType &mt);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;

    // Hands bytes on as samples (several when they exceed a buffer); the time, when given,
    // goes on the first. S_OK, or what the allocator or the downstream pin answered.
    HRESULT Send(const uint8_t *data, size_t size, const REFERENCE_TIME *start, bool discontinuity);

private:
    CMediaType m_type;
    long m_bufferBytes;
};
