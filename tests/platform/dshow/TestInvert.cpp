/*
 * Inverts the bytes of RGB24 pictures to give the base class a simple transform to drive. A
 * connection is first checked by type, then the output buffer is sized from the agreed output
 * type, and after that Transform runs once per sample. The list of skipped samples, the sample
 * index and the start and stop counts are changed under m_csConfig, because tests set the list
 * while a streaming thread may be in Transform. StartStreaming sets the index back to 0 but leaves
 * the list alone.
 */
#include "tests/platform/dshow/TestInvert.h"

#include <new>

namespace kvtest {

CUnknown *WINAPI CTestInvert::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CTestInvert *p = new (std::nothrow) CTestInvert(pUnk);
    if (!p && phr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CTestInvert *CTestInvert::Create()
{
    CTestInvert *p = new (std::nothrow) CTestInvert(nullptr);
    // This reference belongs to the caller, who has to release it or attach it to a smart pointer.
    if (p)
        p->AddRef();
    return p;
}

CTestInvert::CTestInvert(LPUNKNOWN pUnk)
    : CTransformFilter(NAME("Test invert"), pUnk, CLSID_KvTestInvert), m_nSample(0), m_cStart(0), m_cStop(0)
{
}

// Also checks the size and presence of the format block, because the callers read it as a
// VIDEOINFOHEADER afterwards.
static bool IsRgb24VideoInfo(const CMediaType *mt)
{
    return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB24 &&
           mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER) && mt->pbFormat;
}

HRESULT CTestInvert::CheckInputType(const CMediaType *mtIn)
{
    return IsRgb24VideoInfo(mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestInvert::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    if (!IsRgb24VideoInfo(mtIn) || !IsRgb24VideoInfo(mtOut))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER &a = reinterpret_cast<const VIDEOINFOHEADER *>(mtIn->pbFormat)->bmiHeader;
    const BITMAPINFOHEADER &b = reinterpret_cast<const VIDEOINFOHEADER *>(mtOut->pbFormat)->bmiHeader;
    // Heights are compared with their sign, so a top-down picture does not match a bottom-up one
    // of the same size; Transform copies bytes in order and could not turn the rows round.
    return (a.biWidth == b.biWidth && a.biHeight == b.biHeight) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestInvert::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    const BITMAPINFOHEADER &bih =
        reinterpret_cast<const VIDEOINFOHEADER *>(m_pOutput->CurrentMediaType().pbFormat)->bmiHeader;
    // The height is negative for top-down pictures, so its absolute value is used. For 16 by 8
    // pixels this is 48 * 8 = 384 bytes.
    LONG size = LONG(DibRowBytes(bih.biWidth, 24) * DWORD(bih.biHeight < 0 ? -bih.biHeight : bih.biHeight));
    pProp->cBuffers = 1;
    pProp->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    // The allocator may succeed and still grant less than asked, so what it really gave is
    // checked.
    return (actual.cBuffers < 1 || actual.cbBuffer < size) ? E_FAIL : S_OK;
}

HRESULT CTestInvert::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (iPosition < 0)
        return E_INVALIDARG;
    // One type is offered, at position 0: that of the input, as the transform changes neither size
    // nor format.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_pInput->CurrentMediaType());
}

HRESULT CTestInvert::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    {
        CAutoLock lock(&m_csConfig);
        // The index goes up for skipped samples too. With 1 in the list, the first three calls of
        // a run are processed, skipped and processed. The lock ends with this block, before the
        // slow work on the pixels.
        if (m_skip.count(m_nSample++))
            return S_FALSE;
    }
    BYTE *src = nullptr, *dst = nullptr;
    HRESULT hr = pIn->GetPointer(&src);
    if (SUCCEEDED(hr))
        hr = pOut->GetPointer(&dst);
    if (FAILED(hr))
        return hr;
    // Limited to the output buffer, so an input longer than the agreed picture is cut, not written
    // past the end.
    long n = pIn->GetActualDataLength();
    if (n > pOut->GetSize())
        n = pOut->GetSize();
    // Works on bytes, not pixels, so the padding of a row is inverted as well: 0 becomes 255 and
    // 200 becomes 55.
    for (long i = 0; i < n; ++i)
        dst[i] = BYTE(255 - src[i]);
    return pOut->SetActualDataLength(n);
}

HRESULT CTestInvert::StartStreaming()
{
    CAutoLock lock(&m_csConfig);
    m_nSample = 0;
    ++m_cStart;
    return S_OK;
}

HRESULT CTestInvert::StopStreaming()
{
    CAutoLock lock(&m_csConfig);
    ++m_cStop;
    return S_OK;
}

void CTestInvert::SkipSamples(std::set<int> indexes)
{
    CAutoLock lock(&m_csConfig);
    m_skip = std::move(indexes);
}

}  // namespace kvtest
