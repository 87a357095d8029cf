// CPullSplitter: the common half of the splitter stand-ins pulling from an IAsyncReader. The
// input pin takes the stream types the splitter names; at connection the derived splitter
// reads the file's layout and makes one CPullStreamPin per stream, or refuses the file so the
// graph builder falls back to the next splitter. One segment (start, stop, rate) is shared by
// every output pin; a change restarts the streaming pins.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/filters/PullStreamPin.h"
#include "base/ComRef.h"

class CPullSplitter;

// The pull input: connects to a pin that serves IAsyncReader.
class CPullSplitterInputPin : public CBasePin {
public:
    CPullSplitterInputPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

private:
    CPullSplitter *m_pSplitter;
};

class CPullSplitter : public CBaseFilter {
public:
    ~CPullSplitter() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    // With the filter locked, from the input pin: reads the file's layout through the reader
    // and makes the output pins; fails when the file is not one this splitter hands out.
    HRESULT Open(IAsyncReader *pReader);
    // Disconnects and retires the output pins and lets the reader go.
    void Close();

    // The stream types (MEDIATYPE_Stream subtypes) the input takes.
    virtual bool AcceptsSubtype(const GUID &subtype) const = 0;

    REFERENCE_TIME Duration();
    void GetSegment(REFERENCE_TIME *pStart, REFERENCE_TIME *pStop, double *pRate);
    HRESULT SetSegment(REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT SetRate(double rate);

protected:
    CPullSplitter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr);

    // Reads the layout and makes one pin per stream, sharing m_lock; the reader outlives them.
    virtual HRESULT MakePins(IAsyncReader *pReader, std::vector<std::unique_ptr<CPullStreamPin>> *pins) = 0;

    CCritSec m_lock;

private:
    std::unique_ptr<CPullSplitterInputPin> m_pInput;
    std::vector<std::unique_ptr<CPullStreamPin>> m_outputs;
    // Output pins of an earlier connection: callers may still hold them, so they live as long
    // as the filter.
    std::vector<std::unique_ptr<CPullStreamPin>> m_retired;
    CComRef<IAsyncReader> m_pReader;  // while connected
    REFERENCE_TIME m_rtStart = 0, m_rtStop = 0;
    double m_dRate = 1.0;
};
