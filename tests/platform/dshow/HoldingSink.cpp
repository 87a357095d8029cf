/*
 * Takes in samples on the streaming thread, copying times and bytes before storing the pointer
 * with an extra reference, so a test can compare a buffer later with what it held on arrival. The
 * test thread reads the list through Arrivals or WaitArrivals, and m_csHeld guards it between the
 * two. The returned copies borrow the list's references, so their sample pointers are good only
 * until ReleaseAll.
 */
#include "tests/platform/dshow/HoldingSink.h"

#include "tests/platform/dshow/DShowTestKit.h"

namespace kvtest {

CHoldingPin::CHoldingPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, long buffers)
    : CBaseInputPin(NAME("Holding pin"), pFilter, pLock, phr, L"In"), m_buffers(buffers)
{
}

CHoldingPin::~CHoldingPin() { ReleaseAll(); }

HRESULT CHoldingPin::CheckMediaType(const CMediaType *pmt)
{
    return *pmt->Type() == MEDIATYPE_Video ? S_OK : S_FALSE;
}

STDMETHODIMP CHoldingPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps)
{
    *pProps = ALLOCATOR_PROPERTIES{m_buffers, 0, 1, 0};
    return S_OK;
}

STDMETHODIMP CHoldingPin::Receive(IMediaSample *pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE, as the base class gives while flushing, also ends here, so a refused sample is
    // neither copied nor held.
    if (hr != S_OK)
        return hr;
    Arrival a;
    pSample->GetTime(&a.start, &a.stop);
    BYTE *p = nullptr;
    pSample->GetPointer(&p);
    a.data.assign(p, p + pSample->GetActualDataLength());
    pSample->AddRef();
    a.sample = pSample;
    CAutoLock lock(&m_csHeld);
    m_arrivals.push_back(std::move(a));
    return S_OK;
}

std::vector<CHoldingPin::Arrival> CHoldingPin::WaitArrivals(size_t n, DWORD ms)
{
    // The lock is taken afresh for each poll, which lets Receive add samples between polls.
    WaitUntil([&] {
        CAutoLock lock(&m_csHeld);
        return m_arrivals.size() >= n;
    }, ms);
    return Arrivals();
}

std::vector<CHoldingPin::Arrival> CHoldingPin::Arrivals()
{
    CAutoLock lock(&m_csHeld);
    return m_arrivals;
}

void CHoldingPin::ReleaseAll()
{
    CAutoLock lock(&m_csHeld);
    for (Arrival &a : m_arrivals)
        a.sample->Release();
    m_arrivals.clear();
}

CHoldingSink *CHoldingSink::Create(long buffers)
{
    HRESULT hr = S_OK;
    CHoldingSink *sink = new CHoldingSink(&hr, buffers);
    sink->NonDelegatingAddRef();
    return sink;
}

CHoldingSink::CHoldingSink(HRESULT *phr, long buffers)
    : CBaseFilter(NAME("Holding sink"), nullptr, &m_csFilter, CLSID_NULL), m_pin(this, &m_csFilter, phr, buffers)
{
}

}  // namespace kvtest
