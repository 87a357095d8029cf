// MP3 encoder stand-in over libmp3lame: PCM in (8, 16, 24 or 32-bit, mono or stereo, an MPEG
// audio sample rate), MEDIASUBTYPE_MP3 out with MPEGLAYER3WAVEFORMAT at the same rate and
// channel count. The configuration interface takes the bit rate in kbit/s; it is rounded up
// to one the MPEG version of the rate has, and must be set before the output connects.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"
#include "platform/wine/filters/PlatformFilterIds.h"

struct lame_global_struct;

// The bit rate the encoder uses for a wanted one: the smallest of the rate's MPEG version that
// is not below it, or its largest.
UINT32 Mp3ValidBitrate(DWORD sampleRate, UINT32 kbitPerSecond);
bool Mp3SampleRateSupported(DWORD sampleRate);

class CMp3Encoder : public CTransformFilter, public ILameEncoderConfig {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample *pSample) override;
    HRESULT EndOfStream() override;
    // Audio held back from before a flush must not reach the stream after it.
    HRESULT EndFlush() override;

    // ILameEncoderConfig
    STDMETHODIMP Reserved3(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetBitrate(UINT32 kbitPerSecond) override;
    STDMETHODIMP Reserved7(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8(void *) override { return E_NOTIMPL; }

protected:
    CMp3Encoder(LPUNKNOWN pUnk, HRESULT *phr, REFCLSID clsid = CLSID_LameMp3Encoder);
    ~CMp3Encoder() override;
    UINT32 Bitrate() const { return m_kbps; }

private:
    HRESULT Encode(const BYTE *data, ULONG len);
    HRESULT DeliverMp3(const BYTE *data, int len);

    UINT32 m_kbps;
    lame_global_struct *m_lame;
    std::vector<BYTE> m_pending;   // input bytes short of a whole sample frame
    std::vector<short> m_pcm;      // converted 16-bit samples
    std::vector<BYTE> m_mp3;
    bool m_haveStart;
    REFERENCE_TIME m_rtStart;
    ULONGLONG m_bytesOut;
    bool m_discontinuity;
};
