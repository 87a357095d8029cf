// CAviSplitter: an AVI splitter pulling from an IAsyncReader, for files of uncompressed RGB
// video and PCM sound. It hands the stored bytes out without copies beyond the read, as the
// system's AVI splitter does on Windows; any other file is refused at connection, so the graph
// builder falls back to the next splitter.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/filters/AviIndex.h"
#include "platform/filters/AviStreamPin.h"

class CAviSplitter;

// The pull input: connects to a pin that serves IAsyncReader.
class CAviSplitterInputPin : public CBasePin {
public:
    CAviSplitterInputPin(CAviSplitter *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

private:
    CAviSplitter *m_pSplitter;
};

class CAviSplitter : public CBaseFilter {
public:
    CAviSplitter(LPUNKNOWN pUnk, HRESULT *phr);
    ~CAviSplitter() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    // With the filter locked, from the input pin: reads the file's layout through the reader
    // and makes one output pin per stream; fails when a stream is not one we hand out.
    HRESULT Open(IAsyncReader *pReader);
    // Disconnects and retires the output pins and lets the reader go.
    void Close();

    // The segment shared by every output pin; a change restarts the streaming pins.
    REFERENCE_TIME Duration();
    void GetSegment(REFERENCE_TIME *pStart, REFERENCE_TIME *pStop, double *pRate);
    HRESULT SetSegment(REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT SetRate(double rate);

private:
    CCritSec m_lock;
    std::unique_ptr<CAviSplitterInputPin> m_pInput;
    std::vector<std::unique_ptr<CAviStreamPin>> m_outputs;
    // Output pins of an earlier connection: callers may still hold them, so they live as long
    // as the filter.
    std::vector<std::unique_ptr<CAviStreamPin>> m_retired;
    IAsyncReader *m_pReader = nullptr;  // referenced while connected
    REFERENCE_TIME m_rtStart = 0, m_rtStop = 0;
    double m_dRate = 1.0;
};
