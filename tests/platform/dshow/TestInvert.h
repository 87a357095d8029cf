// A small RGB24 transform on the layer: inverts every byte; chosen samples can be skipped
// (Transform returns S_FALSE) to exercise the base class's skip handling.
#pragma once

#include <set>

#include "platform/dshow/dshow_base.h"

namespace kvtest {

// {9476B152-D958-40BC-9ECD-0921904B5C2F}
static const GUID CLSID_KvTestInvert = {0x9476b152, 0xd958, 0x40bc, {0x9e, 0xcd, 0x09, 0x21, 0x90, 0x4b, 0x5c, 0x2f}};

class CTestInvert : public CTransformFilter {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    // A standalone filter with one reference, for tests that use it directly.
    static CTestInvert *Create();

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    // Samples (0-based, counted per run) for which Transform returns S_FALSE.
    void SkipSamples(std::set<int> indexes);
    int StartCount() const { return m_cStart; }
    int StopCount() const { return m_cStop; }
    // The lock Stop holds while it waits for the streaming thread.
    CCritSec &FilterLock() { return m_csFilter; }

private:
    explicit CTestInvert(LPUNKNOWN pUnk);

    CCritSec m_csConfig;
    std::set<int> m_skip;
    int m_nSample;
    int m_cStart;
    int m_cStop;
};

}  // namespace kvtest
