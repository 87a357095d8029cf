// A transform that copies each sample through with the input's own type; tests derive the
// EOS blocker and the test video compressor from it.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"

class CPassThroughTransform : public CTransformFilter {
public:
    CPassThroughTransform(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid) : CTransformFilter(pName, pUnk, clsid) {}

    HRESULT CheckInputType(const CMediaType *) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType *in, const CMediaType *out) override
    {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override
    {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        return pmt->Set(m_pInput->CurrentMediaType());
    }
    // Buffers as large as the input's.
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override
    {
        ALLOCATOR_PROPERTIES in = {};
        if (m_pInput->Allocator())
            m_pInput->Allocator()->GetProperties(&in);
        return SizeAllocator(pAlloc, pProp, 2, std::max(in.cbBuffer, 1L));
    }
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override
    {
        BYTE *src = nullptr, *dst = nullptr;
        pIn->GetPointer(&src);
        pOut->GetPointer(&dst);
        const long n = std::min(pIn->GetActualDataLength(), pOut->GetSize());
        memcpy(dst, src, size_t(n));
        pOut->SetActualDataLength(n);
        return S_OK;
    }
};
