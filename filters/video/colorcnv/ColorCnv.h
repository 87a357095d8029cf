// CColorCnv: the transform filter "Color Space Converter (C)". It turns YUY2, YV12, IYUV,
// RGB565, RGB24 or RGB32 pictures into bottom-up RGB24 or RGB32 pictures of the same size,
// with the row converters the processor-feature record chooses.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "filters/include/IColorCnvConfig.h"
#include "filters/video/colorcnv/CpuFeatures.h"
#include "platform/dshow/dshow_base.h"

class CColorCnv : public CTransformFilter, public IColorCnvConfig {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    static const AMOVIESETUP_FILTER s_filterSetup;
    ~CColorCnv() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // CTransformFilter
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;
    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType *pmt) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin) override;
    virtual HRESULT CheckOutputType(const CMediaType *mtOut);

    // IColorCnvConfig
    STDMETHODIMP SetParams(int param1, int param2, int param3, int param4) override;
    STDMETHODIMP SetOption(int option) override;

    // The processor record the conversions choose by: the process-wide one unless a test
    // hands in another (set while stopped).
    void SetCpuFeatures(const kv::colorcnv::CpuFeatures &cpu) { m_cpu = cpu; }

private:
    explicit CColorCnv(LPUNKNOWN pUnk);

    // Converts one picture; false when the pair of formats or the picture size cannot be
    // converted. The buffers were checked against the sizes by the caller.
    bool Convert(const BYTE *in, size_t inRow, BYTE *out, size_t outRow, int outBits) const;

    CCritSec m_csSettings;
    VIDEOINFOHEADER m_inFormat;
    VIDEOINFOHEADER m_outFormat;
    kv::colorcnv::CpuFeatures m_cpu;
};
