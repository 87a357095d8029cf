// Infinite Pin Tee stand-in: one input, outputs that grow so one is always free; each sample
// is copied to every connected output, as are end of stream, flushes and new segments.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"

class CInfTee;

class CInfTeeInputPin : public CBaseInputPin {
public:
    CInfTeeInputPin(CInfTee *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    CInfTee *m_pTee;
};

class CInfTeeOutputPin : public CBaseOutputPin {
public:
    CInfTeeOutputPin(CInfTee *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);
    ~CInfTeeOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;

    // Copies the sample (data, times, flags) into a buffer of ours and delivers it.
    HRESULT DeliverCopy(IMediaSample *pSample);

private:
    CInfTee *m_pTee;
    CPosPassThru *m_pPosition;
    CCritSec m_csPosition;  // guards making m_pPosition only
};

class CInfTee : public CBaseFilter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    int GetPinCount() override;
    // Pin 0 is the input, then the outputs in creation order.
    CBasePin *GetPin(int n) override;

    CInfTeeInputPin *Input() { return m_pInput; }
    void EnsureSpareOutput();
    // Runs fn on every connected output, returning the first failure.
    template <class F>
    HRESULT ForEachConnected(F fn)
    {
        HRESULT result = S_OK;
        for (CInfTeeOutputPin *pin : Outputs()) {
            if (!pin->IsConnected())
                continue;
            HRESULT hr = fn(pin);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

private:
    CInfTee(LPUNKNOWN pUnk, HRESULT *phr);
    ~CInfTee() override;
    std::vector<CInfTeeOutputPin *> Outputs();

    CCritSec m_csFilter;
    CInfTeeInputPin *m_pInput;
    std::vector<CInfTeeOutputPin *> m_outputs;
};
