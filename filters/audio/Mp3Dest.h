// The MP3 file writer of Sonquill.ax: layer III frames in (an MP3 encoder's output), a plain
// MP3 byte stream out to the File Writer. The file opens with an info frame (Xing/Info) that
// tells players its length: space for it is kept when the first frame arrives, and it is
// written at end of stream and at Stop, through the File Writer's IStream. Where the
// downstream pin has no IStream (a tee), it is rewritten after every sample, so the file is
// whole at any time.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "filters/audio/mp3/Mp3Stream.h"
#include "platform/dshow/dshow_base.h"
#include "platform/filters/StreamOutputPin.h"

class CMp3Dest;

class CMp3DestInputPin : public CBaseInputPin {
public:
    CMp3DestInputPin(CMp3Dest *pFilter, CCritSec *pLock, HRESULT *phr);

    // Audio of the WAVE format tag 0x55 (MPEG layer III).
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CMp3Dest *m_pDest;
};

class CMp3Dest : public CBaseFilter {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);

    int GetPinCount() override { return 2; }
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    HRESULT WriteSamples(const BYTE *data, ULONG len);
    HRESULT OnEndOfStream();

private:
    CMp3Dest(LPUNKNOWN pUnk, HRESULT *phr);
    ~CMp3Dest() override;
    // Writes the info frame for what was written. After Stop only an IStream reaches the file;
    // without one the frame written after the last sample already holds.
    HRESULT Finish(bool stopped);
    HRESULT WriteInfoFrame();

    CCritSec m_csFilter;
    CCritSec m_csWrite;
    CMp3DestInputPin *m_pInput;
    CStreamOutputPin *m_pOutput;
    kv::Mp3FrameTracker m_frames;
    ULONG m_infoBytes;  // the info frame's size, 0 until the first frame arrived
    bool m_active;      // paused or running since the last Finish
    bool m_finished;
};
