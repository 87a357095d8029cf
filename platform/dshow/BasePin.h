// Pins: CBasePin (IPin with media-type agreement), CBaseInputPin (IMemInputPin) and
// CBaseOutputPin (allocator negotiation and delivery). Pins live inside their filter and
// share its reference count.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/ComBase.h"
#include "platform/dshow/CritSec.h"
#include "platform/dshow/MediaType.h"

class CBasePin : public CUnknown, public IPin {
public:
    // pLock is the filter's state lock; pName is the pin name (copied).
    CBasePin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    // The filter holds the reference count of its pins.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin **pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO *pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION *pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR *Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin **apPin, ULONG *nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Type checks and connection steps for derived pins.
    virtual HRESULT CheckMediaType(const CMediaType *pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType *pmt);
    virtual HRESULT CheckConnect(IPin *pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin *pReceivePin);
    // The preferred type at iPosition: S_OK, VFW_S_NO_MORE_ITEMS past the end, or an error.
    virtual HRESULT GetMediaType(int iPosition, CMediaType *pMediaType);
    // Called by the filter on Stopped->Paused and on ->Stopped (connected pins only).
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { m_bRunTimeError = FALSE; return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin *GetConnected() { return m_Connected; }
    BOOL IsStopped() { return m_pFilter->IsStopped(); }
    CMediaType &CurrentMediaType() { return m_mt; }
    LPCWSTR Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }
    // Bumped whenever the list of preferred types changes, so enumerators report out of sync.
    LONG GetMediaTypeVersion() const { return m_TypeVersion; }
    void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

protected:
    virtual HRESULT AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt);
    virtual HRESULT AttemptConnection(IPin *pReceivePin, const CMediaType *pmt);
    HRESULT TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum);
    HRESULT DisconnectInternal();
    HRESULT CheckReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt);

    WCHAR *m_pName;
    CComRef<IPin> m_Connected;
    PIN_DIRECTION m_dir;
    CCritSec *m_pLock;
    BOOL m_bRunTimeError;
    BOOL m_bCanReconnectWhenActive;
    BOOL m_bTryMyTypesFirst;
    CBaseFilter *m_pFilter;
    volatile LONG m_TypeVersion;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    double m_dRate;
};

// Enumerates a pin's preferred types through CBasePin::GetMediaType.
class CEnumMediaTypes : public CSingleInterface<IEnumMediaTypes> {
public:
    static HRESULT Create(CBasePin *pPin, IEnumMediaTypes **ppEnum);

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes **ppEnum) override;

private:
    CEnumMediaTypes(CBasePin *pPin, int position);
    ~CEnumMediaTypes() override;

    CComRef<CBasePin> m_pPin;
    int m_Position;
    LONG m_Version;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator **ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) override;
    // Checks the stream state and reads the sample's properties into m_SampleProps; derived
    // pins call this first and then process the sample.
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample **pSamples, long nSamples, long *nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK while samples may flow: S_FALSE while flushing, VFW_E_WRONG_STATE when stopped,
    // VFW_E_RUNTIME_ERROR after a runtime error.
    virtual HRESULT CheckStreaming();

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    IMemAllocator *Allocator() { return m_pAllocator; }
    // Properties of the sample in Receive.
    AM_SAMPLE2_PROPERTIES *SampleProps() { return &m_SampleProps; }

protected:
    CComRef<IMemAllocator> m_pAllocator;
    BOOL m_bReadOnly;
    BOOL m_bFlushing;
    AM_SAMPLE2_PROPERTIES m_SampleProps;

private:
    AM_MEDIA_TYPE *m_pOwnedSampleType;  // a sample's type read without IMediaSample2
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Negotiation: the downstream pin's requirements, its allocator sized by DecideBufferSize
    // and accepted with NotifyAllocator; else our own memory allocator, sized the same way.
    virtual HRESULT DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) = 0;
    virtual HRESULT InitAllocator(IMemAllocator **ppAlloc);

    virtual HRESULT GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime,
                                      REFERENCE_TIME *pEndTime, DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample *pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // An output pin receives no stream control from downstream.
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    IMemInputPin *InputPin() { return m_pInputPin; }
    IMemAllocator *Allocator() { return m_pAllocator; }

    CComRef<IMemAllocator> m_pAllocator;
    CComRef<IMemInputPin> m_pInputPin;  // the downstream pin's
};
