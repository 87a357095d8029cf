// AVI Mux stand-in: video (VideoInfo, any FourCC) and audio (WaveFormatEx) inputs made on
// demand, one spare at a time, and an AVI 1.0 byte stream out. Chunks are written in arrival
// order behind a header of fixed length; at end of stream on every input, or at Stop, the
// idx1 index is appended and the headers are written with the final counts. Connection
// order does not matter: the layout is decided when streaming starts.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"
#include "platform/wine/filters/RiffHeaders.h"
#include "platform/dshow/StreamOutputPin.h"

class CAviMux;

class CAviMuxInputPin : public CBaseInputPin {
public:
    CAviMuxInputPin(CAviMux *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

    // Stream state, owned by the filter's write lock.
    int m_stream = -1;        // stream number while streaming; -1 when not part of the file
    bool m_ended = false;
    uint32_t m_chunkId = 0;
    uint32_t m_chunks = 0;
    ULONGLONG m_bytes = 0;
    uint32_t m_maxChunk = 0;
    REFERENCE_TIME m_firstDuration = 0;  // of the first timed sample, for a type without a frame rate

private:
    CAviMux *m_pMux;
};

class CAviMux : public CBaseFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    int GetPinCount() override;
    // Pin 0 is the output, then the inputs in creation order.
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG iStream) override;
    STDMETHODIMP GetMasterStream(LONG *pStream) override;
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL fOldIndex) override;
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL *pfOldIndex) override;
    // IConfigInterleaving
    STDMETHODIMP put_Mode(InterleavingMode mode) override;
    STDMETHODIMP get_Mode(InterleavingMode *pMode) override;
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME *prtInterleave, const REFERENCE_TIME *prtPreroll) override;
    STDMETHODIMP get_Interleaving(REFERENCE_TIME *prtInterleave, REFERENCE_TIME *prtPreroll) override;

    // Called by the input pins.
    HRESULT WriteChunk(CAviMuxInputPin *pPin, const BYTE *data, ULONG len, bool keyFrame, REFERENCE_TIME duration);
    HRESULT OnEndOfStream(CAviMuxInputPin *pPin);
    // Adds a spare input when every input is connected.
    void EnsureSpareInput();

private:
    CAviMux(LPUNKNOWN pUnk, HRESULT *phr);
    ~CAviMux() override;
    HRESULT BeginFile();
    HRESULT Finish(bool stopped);
    std::vector<uint8_t> Header(ULONGLONG fileEnd, ULONGLONG moviEnd) const;
    std::vector<CAviMuxInputPin *> Streams() const;

    CCritSec m_csFilter;
    CCritSec m_csWrite;
    CStreamOutputPin *m_pOutput;
    std::vector<CAviMuxInputPin *> m_inputs;

    LONG m_masterStream;
    BOOL m_oldIndex;
    InterleavingMode m_mode;
    REFERENCE_TIME m_interleave;
    REFERENCE_TIME m_preroll;

    // Streaming state, under m_csWrite.
    bool m_active;    // paused or running since the last Finish
    bool m_finished;
    ULONG m_headerBytes;  // offset of the movi list
    ULONGLONG m_pos;      // where the next chunk goes
    std::vector<kvriff::AviIndexEntry> m_index;
};
