// WavDest stand-in: audio in, a RIFF/WAVE byte stream out. The fmt chunk is the input's whole
// WAVEFORMATEX (with cbSize and its extra bytes); a fact chunk follows for formats other than
// PCM. The sizes are patched at end of stream and at Stop; when the downstream pin has no
// IStream (a tee), the header is rewritten after every sample so the file is whole at any time.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/filters/FilterHelpers.h"
#include "platform/filters/StreamOutputPin.h"

class CWavDest;

class CWavDestInputPin : public CBaseInputPin {
public:
    CWavDestInputPin(CWavDest *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CWavDest *m_pDest;
};

class CWavDest : public CBaseFilter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    int GetPinCount() override { return 2; }
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    HRESULT WriteSamples(const BYTE *data, ULONG len);
    HRESULT OnEndOfStream();

private:
    CWavDest(LPUNKNOWN pUnk, HRESULT *phr);
    ~CWavDest() override;
    std::vector<uint8_t> Header() const;
    // Pads the data and writes the final header. After Stop only an IStream can reach the file;
    // without one the header written after the last sample already holds.
    HRESULT Finish(bool stopped);

    CCritSec m_csFilter;
    CCritSec m_csWrite;
    CWavDestInputPin *m_pInput;
    CStreamOutputPin *m_pOutput;
    ULONGLONG m_dataBytes;
    ULONG m_headerBytes;
    bool m_active;    // paused or running since the last Finish
    bool m_finished;
};
