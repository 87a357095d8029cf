/*
 * Implements the state changes, pin lookup and graph membership of a DirectShow filter, and the
 * enumerator that hands its pins out. Stop, Pause and Run walk the pins supplied by the derived
 * class, call the connected ones, and then record the new state, all under the lock the derived
 * class passed in. The graph supplies its pointer and the filter's name through JoinFilterGraph,
 * and NotifyEvent later reports to the event sink found there. CEnumPins compares its stored pin
 * version with the filter's, so a change of the pin set stops an old enumerator until it is reset.
 */
#include "platform/dshow/BaseFilter.h"

#include <cwchar>
#include <new>

#include "base/log/StepLog.h"
#include "platform/dshow/BasePin.h"

namespace {

// A null name gives null, and so does a failed allocation; JoinFilterGraph tells the two apart by
// looking at the name it passed in. The length includes the terminator, so "Mux" takes 4
// characters.
WCHAR *CopyName(LPCWSTR name)
{
    if (!name)
        return nullptr;
    size_t n = wcslen(name) + 1;
    WCHAR *p = new (std::nothrow) WCHAR[n];
    if (p)
        memcpy(p, name, n * sizeof(WCHAR));
    return p;
}

}  // namespace

// The version starts at 1 and is compared only for equality. No pins are asked for here, since
// GetPinCount and GetPin belong to the derived class, which is not constructed yet.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec *pLock, REFCLSID clsid, HRESULT *)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IBaseFilter)
        return GetInterface(static_cast<IBaseFilter *>(this), ppv);
    if (riid == IID_IMediaFilter)
        return GetInterface(static_cast<IMediaFilter *>(this), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist *>(this), ppv);
    if (riid == IID_ILogSinkTarget)
        return GetInterface(static_cast<ILogSinkTarget *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::SetSink(PFN_LOG_SINK sink)
{
    SetLogSink(sink);
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID *pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// Stopping carries on past a pin that fails, so one bad pin does not leave the others active. The
// first failure is returned, but the filter counts as stopped in either case.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    // The pins still see the old state during Inactive, because m_State changes only after the
    // loop.
    if (m_State != State_Stopped) {
        int n = GetPinCount();
        for (int i = 0; i < n; ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hrPin = KV_STEP(pin->Inactive());
                if (FAILED(hrPin) && SUCCEEDED(hr))
                    hr = hrPin;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from stopped. Going from running to paused changes the
    // state alone, with no call to the pins.
    if (m_State == State_Stopped) {
        int n = GetPinCount();
        for (int i = 0; i < n; ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = KV_STEP(pin->Active());
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // A stopped filter passes through Pause first, so its pins get Active before Run. Pause takes
    // the same lock again on this thread, so the lock has to be re-entrant.
    if (m_State == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // A second Run while running does not call the pins again; it only replaces the start time.
    if (m_State != State_Running) {
        int n = GetPinCount();
        for (int i = 0; i < n; ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = KV_STEP(pin->Run(tStart));
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_tStart = tStart;
    m_State = State_Running;
    return S_OK;
}

// Answers at once with the recorded state; the timeout is ignored because no state change is left
// pending here.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE *State)
{
    if (!State)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock *pClock)
{
    CAutoLock lock(m_pLock);
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock **pClock)
{
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // The caller receives its own reference and must release it. With no clock set the result is
    // null and still S_OK.
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    return CEnumPins::Create(this, ppEnum);
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin **ppPin)
{
    if (!Id || !ppPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    int n = GetPinCount();
    for (int i = 0; i < n; ++i) {
        CBasePin *pin = GetPin(i);
        // The match is exact, including case, against the same name that CBasePin::QueryId
        // returns.
        if (pin && pin->Name() && wcscmp(pin->Name(), Id) == 0) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO *pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->achName[0] = 0;
    if (m_pName) {
        // A name that fills the buffer would be left unterminated by wcsncpy, so the last place is
        // set to zero by hand.
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        pInfo->achName[MAX_FILTER_NAME - 1] = 0;
    }
    pInfo->pGraph = m_pGraph;
    // The caller gets a reference to the graph, if there is one, and has to release it.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // Neither the graph nor its event sink is referenced: the graph holds us, not the reverse.
    m_pGraph = pGraph;
    // Cleared first, so leaving the graph (null pGraph) or joining one without an event sink
    // leaves no old sink behind.
    m_pSink = nullptr;
    if (pGraph) {
        IMediaEventSink *sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&sink)))) {
            m_pSink = sink;
            sink->Release();
        }
    }
    delete[] m_pName;
    m_pName = CopyName(pName);
    if (pName && !m_pName)
        return E_OUTOFMEMORY;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR *) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink *sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    // The cast picks the IBaseFilter pointer, since with several base classes a plain "this" could
    // be a different address.
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(this));
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

// A paused filter is active too: its pins have already been given Active.
BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State == State_Paused || m_State == State_Running;
}

// ---- CEnumPins ----

HRESULT CEnumPins::Create(CBaseFilter *pFilter, IEnumPins **ppEnum)
{
    CEnumPins *p = new (std::nothrow) CEnumPins(pFilter, 0);
    if (!p) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppEnum = p;
    return S_OK;
}

// Takes the filter's current version, so a new enumerator starts in step with the pin set.
CEnumPins::CEnumPins(CBaseFilter *pFilter, int position)
    : CSingleInterface<IEnumPins>(NAME("Pin enumerator"), IID_IEnumPins, 1),
      m_pFilter(pFilter),
      m_Position(position),
      m_Version(pFilter->GetPinVersion())
{
}

CEnumPins::~CEnumPins() = default;

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched)
{
    if (!ppPins)
        return E_POINTER;
    // Without pcFetched a caller asking for several pins could not tell how many entries were
    // filled.
    if (cPins > 1 && !pcFetched)
        return E_INVALIDARG;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    int count = m_pFilter->GetPinCount();
    while (fetched < cPins && m_Position < count) {
        CBasePin *pin = m_pFilter->GetPin(m_Position++);
        if (!pin)
            break;
        ppPins[fetched++] = pin;
        pin->AddRef();
    }
    if (pcFetched)
        *pcFetched = fetched;
    // Fewer pins than asked for is S_FALSE, not an error. With 3 pins, position 2 and a request
    // for 2, one pin is returned and pcFetched is 1. Each returned pin carries a reference for the
    // caller.
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    int left = m_pFilter->GetPinCount() - m_Position;
    if (left < 0)
        left = 0;
    // Skipping too far stops at the end: with 3 pins and position 1, Skip(5) finds 2 left, moves
    // to 3 and returns S_FALSE.
    if (cPins > ULONG(left)) {
        m_Position += left;
        return S_FALSE;
    }
    m_Position += int(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    m_Position = 0;
    // Taking the new version here is what makes an out-of-sync enumerator usable again.
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // The copy keeps the position. It reads the version from the filter, which the check above has
    // just found equal to ours.
    CEnumPins *p = new (std::nothrow) CEnumPins(m_pFilter, m_Position);
    if (!p)
        return E_OUTOFMEMORY;
    *ppEnum = p;
    return S_OK;
}
