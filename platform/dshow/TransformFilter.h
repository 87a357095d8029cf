// CTransformFilter: one input and one output pin, each input sample transformed into one
// output sample from the output allocator. A derived filter implements CheckInputType,
// CheckTransform, DecideBufferSize, GetMediaType and Transform.
//
// Transform returning S_FALSE skips the delivery: the next output sample is marked as a
// discontinuity and the first skip of a run raises EC_QUALITY_CHANGE (both flags are reset
// in Pause). The output pin answers IMediaSeeking by passing it to the upstream filter.
#pragma once

#include <atomic>

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"
#include "platform/dshow/PosPassThru.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter *pTransformFilter, HRESULT *phr, LPCWSTR pName);

    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    // CheckInputType, then CheckTransform against the output type when the output is connected.
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;

    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

protected:
    CTransformFilter *m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter *pTransformFilter, HRESULT *phr, LPCWSTR pName);
    ~CTransformOutputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // Refuses to connect before the input is connected.
    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT BreakConnect() override;
    // The filter's CompleteConnect runs first, then the allocator is decided.
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;

protected:
    CTransformFilter *m_pTransformFilter;
    CPosPassThru *m_pPosition;  // made at the first IMediaSeeking request
    CCritSec m_csPosition;      // guards making m_pPosition only
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Index 0 is the input pin, 1 the output pin; both are made at the first call, through
    // CreateInputPin and CreateOutputPin. If either fails, neither is kept.
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Fills pOut from pIn: S_OK delivers pOut, S_FALSE skips it, a failure is passed upstream.
    virtual HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut);
    virtual HRESULT CheckInputType(const CMediaType *mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator *pAllocator, ALLOCATOR_PROPERTIES *pprop) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) = 0;

    // Run under the receive lock: on Stopped->Paused and after the pins went inactive in Stop.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }

    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType *) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin *) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin *) { return S_OK; }

    // Called by the input pin under the receive lock after its stream checks.
    virtual HRESULT Receive(IMediaSample *pSample);
    virtual HRESULT EndOfStream();
    // Ends the output stream before the input's end (a range's stop), from the streaming
    // thread: end of stream goes downstream now, and the samples and end of stream that still
    // arrive are dropped until a flush or Stop.
    HRESULT EndOutputStream();
    // The same end from another thread (a user's stop): waits until the streaming thread is
    // out of Receive, so everything handled before goes downstream ahead of the end of
    // stream. S_FALSE when the output has ended already or the filter is stopped.
    HRESULT EndOutputStreamNow();
    // True from the output's end of stream until Stop; read from any thread.
    bool OutputStreamEnded() const { return m_bEOSDelivered.load(); }
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // A delivery buffer carrying the input sample's times, media times, sync point, preroll
    // and discontinuity (also set after a skipped sample).
    virtual HRESULT InitializeOutputSample(IMediaSample *pSample, IMediaSample **ppOutSample);

    CTransformInputPin *InputPin() { return m_pInput; }
    CTransformOutputPin *OutputPin() { return m_pOutput; }

protected:
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

    // The pins GetPin makes: "XForm In" and "XForm Out" of the plain classes. A filter
    // overrides these to name its pins or to make pins of its own classes; a pin that sets
    // *phr to a failure is deleted by GetPin.
    virtual CTransformInputPin *CreateInputPin(HRESULT *phr);
    virtual CTransformOutputPin *CreateOutputPin(HRESULT *phr);

    std::atomic<bool> m_bEOSDelivered;
    BOOL m_bEndedEarly;  // EndOutputStream ended the output; later input is dropped
    BOOL m_bSampleSkipped;
    BOOL m_bQualityChanged;
    CCritSec m_csFilter;   // filter state
    CCritSec m_csReceive;  // streaming: held across Receive, EndOfStream and Start/StopStreaming
    // Made by GetPin through CreateInputPin and CreateOutputPin.
    CTransformInputPin *m_pInput;
    CTransformOutputPin *m_pOutput;
};
