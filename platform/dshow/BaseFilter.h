// CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) over pins that the derived class
// owns and lists through GetPinCount/GetPin. It also takes its host's log sink for the whole
// module (ILogSinkTarget), so a module's failed steps reach the log of the program using it.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"
#include "base/log/LogSinkTarget.h"
#include "platform/dshow/ComBase.h"
#include "platform/dshow/CritSec.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public ILogSinkTarget {
public:
    // pLock guards the filter state; the derived class owns it and keeps it alive.
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid, HRESULT *phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID *pClsID) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE *State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock *pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock **pClock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins **ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin **ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO *pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR *pVendorInfo) override;
    // ILogSinkTarget
    STDMETHODIMP SetSink(PFN_LOG_SINK sink) override;

    virtual int GetPinCount() = 0;
    // The pin at n (not AddRef'd), or null past the end.
    virtual CBasePin *GetPin(int n) = 0;

    // Sends an event to the graph's event sink. EC_COMPLETE gets this filter as its second
    // parameter, as the graph expects; every other code passes its parameters unchanged.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    BOOL IsActive();
    BOOL IsStopped() { return m_State == State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    IFilterGraph *GetFilterGraph() { return m_pGraph; }
    LPCWSTR FilterName() const { return m_pName; }

    // Pin enumerators made before the last change of the pin set report out of sync.
    LONG GetPinVersion() const { return m_PinVersion; }
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

protected:
    FILTER_STATE m_State;
    CComRef<IReferenceClock> m_pClock;
    REFERENCE_TIME m_tStart;    // stream time offset given to Run
    CLSID m_clsid;
    CCritSec *m_pLock;
    WCHAR *m_pName;              // name given by JoinFilterGraph
    IFilterGraph *m_pGraph;      // not referenced: the graph owns us
    IMediaEventSink *m_pSink;    // not referenced, as the graph
    volatile LONG m_PinVersion;
};

// Enumerates a snapshot of a filter's pins.
class CEnumPins : public CSingleInterface<IEnumPins> {
public:
    // Use Create; the filter is referenced for the enumerator's lifetime.
    static HRESULT Create(CBaseFilter *pFilter, IEnumPins **ppEnum);

    STDMETHODIMP Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins **ppEnum) override;

private:
    CEnumPins(CBaseFilter *pFilter, int position);
    ~CEnumPins() override;
    bool OutOfSync() const { return m_Version != m_pFilter->GetPinVersion(); }

    CComRef<CBaseFilter> m_pFilter;
    int m_Position;
    LONG m_Version;
};
