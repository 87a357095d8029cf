// CMP4Encoder: the transform filter "MPEG-4 Video Encoder (C)". Bottom-up RGB24 pictures in,
// one MPEG-4 Part 2 picture (FOURCC "XVID") out per picture, key frames marked as sync
// points. Configured through IMP4EncoderConfig; one xvidcore instance per streaming run.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "filters/include/IMP4EncoderConfig.h"
#include "filters/video/mp4enc/XvidSession.h"
#include "platform/dshow/dshow_base.h"

// The FOURCC of the only output subtype taken: 'X', 'V', 'I', 'D'.
inline constexpr DWORD kFourCCXvid = 0x44495658;

class CMP4Encoder : public CTransformFilter, public IMP4EncoderConfig {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    // Registration data: "MPEG-4 Video Encoder (C)", any video in, seven MPEG-4 FOURCCs out.
    static const AMOVIESETUP_FILTER s_filterSetup;
    ~CMP4Encoder() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // CTransformFilter
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;
    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    // One buffer that holds the largest frame the encoder can write for the input size.
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    // Creates the encoder instance. When xvidcore refuses, the run starts without one and
    // its first picture raises EC_ERRORABORT and fails the delivery.
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin) override;
    // Nothing is held back by the encoder (no B-frames), so nothing is flushed.
    HRESULT EndOfStream() override;

    // IMP4EncoderConfig
    STDMETHODIMP SetEncoderConfig(int bitrate, int frameRate) override;
    STDMETHODIMP GetEncoderConfig(int *config) override;

private:
    explicit CMP4Encoder(LPUNKNOWN pUnk);

    VIDEOINFOHEADER m_inFormat;
    VIDEOINFOHEADER m_outFormat;
    BITMAPINFOHEADER m_bihIn;
    kv::CXvidSession m_hEncoder;  // the xvidcore instance of the running stream, closed when none
    int m_nBitrate;
    int m_nFrameRate;
    CCritSec m_csEncoder;
    bool m_bAbortRaised;  // EC_ERRORABORT sent in this run
};
