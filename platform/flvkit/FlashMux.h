// The kit's FLV and SWF multiplexers: VP62 video and MP3 audio in, the file's bytes out
// through a byte-stream pin. The FLV output pin answers FlashKit::IMetadata: numbers put
// before the graph runs go into the file's "onMetaData" record ("audiodatarate" only when
// audio is connected), after "duration", which is patched at the end when the writer
// downstream can seek. Tags are written in the order samples arrive.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/StreamOutputPin.h"
#include "platform/flvkit/FlvKit.h"

class CFlashMux;

class CFlashMuxInputPin : public CBaseInputPin {
public:
    CFlashMuxInputPin(CFlashMux *pMux, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, bool video);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

    bool IsVideo() const { return m_video; }

private:
    CFlashMux *m_pMux;
    bool m_video;
};

class CFlashMuxOutputPin : public CStreamOutputPin, public FlashKit::IMetadata {
public:
    CFlashMuxOutputPin(CFlashMux *pMux, CCritSec *pLock, HRESULT *phr, IPin *pSeekPin, bool metadata);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP PutString(LPCSTR name, LPCSTR value) override;
    STDMETHODIMP PutNumber(LPCSTR name, double value) override;

    std::vector<std::pair<std::string, double>> Numbers();

private:
    CFlashMux *m_pMux;
    bool m_metadata;
    CCritSec m_csNumbers;
    std::vector<std::pair<std::string, double>> m_numbers;
};

class CFlashMux : public CBaseFilter {
public:
    CFlashMux(LPUNKNOWN pUnk, HRESULT *phr, bool swf);
    ~CFlashMux() override;

    int GetPinCount() override { return 3; }
    CBasePin *GetPin(int n) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    HRESULT OnSample(CFlashMuxInputPin *pin, IMediaSample *sample);
    HRESULT OnEndOfStream(CFlashMuxInputPin *pin);

private:
    HRESULT WriteBytes(const std::vector<uint8_t> &bytes);
    HRESULT Start();
    HRESULT Finish(bool stopped);

    bool m_swf;
    CCritSec m_csFilter;
    CCritSec m_csWrite;
    CFlashMuxInputPin *m_pVideo;
    CFlashMuxInputPin *m_pAudio;
    CFlashMuxOutputPin *m_pOutput;
    ULONGLONG m_offset;
    bool m_active;
    bool m_started;
    bool m_videoEnded;
    bool m_audioEnded;
    size_t m_durationAt;   // FLV: where the duration's double is
    size_t m_frameCountAt; // SWF: where the frame count is
    uint32_t m_frames;
    LONGLONG m_endTime;    // 100-ns units, the latest sample end
    LONGLONG m_audioBytes;
};

class CFlvMux : public CFlashMux {
public:
    CFlvMux(LPUNKNOWN pUnk, HRESULT *phr) : CFlashMux(pUnk, phr, false) {}
};

class CSwfMux : public CFlashMux {
public:
    CSwfMux(LPUNKNOWN pUnk, HRESULT *phr) : CFlashMux(pUnk, phr, true) {}
};
