// CStreamDest: the frame of a filter that turns one input stream into the bytes of a file for
// the File Writer (WavDest, the MP3 file writer Mp3Dest): an input pin that hands each sample's
// bytes over, a byte-stream output (CStreamOutputPin), and the file's life - started when the
// filter pauses from stopped, finished once, at end of stream or at Stop. After Stop only the
// downstream pin's IStream reaches the file; without one the file must already be whole after
// every write (a tee downstream).
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/StreamOutputPin.h"

class CStreamDest;

class CStreamDestInputPin : public CBaseInputPin {
public:
    CStreamDestInputPin(LPCTSTR pObjectName, CStreamDest *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CStreamDest *m_pDest;
};

class CStreamDest : public CBaseFilter {
public:
    int GetPinCount() override { return 2; }
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // From the input pin: the sample's bytes, and the end of the stream.
    HRESULT WriteSamples(const BYTE *data, ULONG len);
    HRESULT OnEndOfStream();

protected:
    friend class CStreamDestInputPin;

    // The pins are "In" (object name inName) and "Out", the output of MEDIATYPE_Stream with
    // outSubtype.
    CStreamDest(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, LPCTSTR inName, const GUID &outSubtype, HRESULT *phr);
    ~CStreamDest() override;

    // The input types the file can hold.
    virtual HRESULT CheckInputType(const CMediaType *pmt) = 0;
    // Under the write lock: a new file (the input is connected).
    virtual void StartFile() = 0;
    // Under the write lock, while the file is open.
    virtual HRESULT WriteData(const BYTE *data, ULONG len) = 0;
    // Under the write lock, once per file, when the output can still reach it.
    virtual HRESULT FinishFile() = 0;

    CStreamDestInputPin *Input() const { return m_pInput; }
    CStreamOutputPin *Output() const { return m_pOutput; }

private:
    HRESULT Finish(bool stopped);

    CCritSec m_csFilter;
    CCritSec m_csWrite;
    CStreamDestInputPin *m_pInput;
    CStreamOutputPin *m_pOutput;
    bool m_active;    // paused or running since the last Finish
    bool m_finished;
};
