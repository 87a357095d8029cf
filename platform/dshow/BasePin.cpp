/*
 * Implements the connection negotiation of a DirectShow pin and the enumerator of the media types
 * it offers. Connect goes through AgreeMediaType, which picks the sources of candidate types, and
 * TryMediaTypes, which filters them, to AttemptConnection, which makes one full try and undoes it
 * on failure. ReceiveConnection is the other half, run on the peer pin during that try. Derived
 * pins steer both through CheckConnect, CheckMediaType, SetMediaType, CompleteConnect and
 * BreakConnect. m_Connected is the sign of a connection, and connection changes are made under the
 * pin's lock.
 */
#include "platform/dshow/BasePin.h"

#include <cwchar>
#include <new>

#include "base/log/StepLog.h"

namespace {

// A missing name becomes an empty string, so a null result means only that memory ran out. The
// constructor relies on this to report E_OUTOFMEMORY.
WCHAR *CopyPinName(LPCWSTR name)
{
    size_t n = (name ? wcslen(name) : 0) + 1;
    WCHAR *p = new (std::nothrow) WCHAR[n];
    if (p) {
        if (name)
            memcpy(p, name, n * sizeof(WCHAR));
        else
            p[0] = 0;
    }
    return p;
}

// A refusal without a specific reason becomes the standard "type not accepted".
HRESULT TypeRefusal(HRESULT hr)
{
    // Success codes land here because callers accept a type only on S_OK: S_FALSE becomes
    // VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY, say, passes through unchanged.
    return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

}  // namespace

// The stop time starts at the largest 64-bit value, meaning no end, and the rate at normal speed,
// until NewSegment replaces them.
CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(CopyPinName(pName)),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(FALSE),
      m_bCanReconnectWhenActive(FALSE),
      m_bTryMyTypesFirst(FALSE),
      m_pFilter(pFilter),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(0x7fffffffffffffffLL),
      m_dRate(1.0)
{
    if (!m_pName && phr)
        *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin()
{
    // The graph disconnects before it releases a filter; a pin destroyed while still
    // connected drops its reference (m_Connected) without calling out.
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no count of its own: a reference to it is a reference to its filter, which keeps the
// filter alive as long as someone holds the pin.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    // A connection may change only while stopped, unless the pin has declared that it can
    // reconnect when active.
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    if (pmt) {
        CMediaType partial;
        HRESULT hr = partial.Set(*pmt);
        if (FAILED(hr))
            return hr;
        return AgreeMediaType(pReceivePin, &partial);
    }
    return AgreeMediaType(pReceivePin, nullptr);
}

// A fully specified type gets one attempt and no search. A null or partial type searches the lists
// of both pins, with a partial one serving as a filter.
HRESULT CBasePin::AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt)
{
    if (pmt && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // Chooses whose list goes first. With m_bTryMyTypesFirst false, pass 0 gives false (the
        // other pin's types) and pass 1 gives true (ours); with it true the order is reversed.
        bool mine = (pass == 0) == (m_bTryMyTypesFirst != FALSE);
        CComRef<IEnumMediaTypes> pEnum;
        HRESULT hr = mine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        // A pin that cannot list its types is passed over, leaving the other list a chance.
        if (FAILED(hr) || !pEnum)
            continue;
        hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        if (SUCCEEDED(hr))
            return S_OK;
        // Keep the most telling reason: anything more specific than "no type fitted".
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != VFW_E_TYPE_NOT_ACCEPTED)
            hrFailure = hr;
    }
    return hrFailure;
}

// Tries the listed types in order until one connects. A refused type does not end the search; the
// last failure other than a plain refusal is returned if none fits.
HRESULT CBasePin::TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum)
{
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr))
        return hr;
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE *pType = nullptr;
        ULONG fetched = 0;
        hr = pEnum->Next(1, &pType, &fetched);
        if (hr != S_OK || fetched != 1 || !pType)
            break;
        CMediaType candidate;
        hr = candidate.Set(*pType);
        // Freed before the result is checked, so that the failure return does not leak it. The
        // candidate is still used afterwards and must not depend on this memory.
        DeleteMediaType(pType);
        if (FAILED(hr))
            return hr;
        if (pmt && !candidate.MatchesPartial(pmt))
            continue;
        hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        if (hr != VFW_E_TYPE_NOT_ACCEPTED)
            hrFailure = hr;
    }
    return hrFailure;
}

// One complete try with one type. The steps run from the cheapest check to the peer's consent, and
// each failure returns the pin to the unconnected state.
HRESULT CBasePin::AttemptConnection(IPin *pReceivePin, const CMediaType *pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // BreakConnect runs even though nothing was connected yet, since CheckConnect in a derived
        // pin may have acquired something. Overrides must therefore cope with being called at any
        // stage.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr == S_OK) {
        // Set before the type and the peer are dealt with, so that SetMediaType and
        // CompleteConnect in derived pins can already see the partner.
        m_Connected = pReceivePin;
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(static_cast<IPin *>(this), pmt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr))
                    return hr;
                KV_STEP(hr);
                // The peer has already accepted by now, so it must be told; otherwise it would
                // stay connected to a pin that gave up.
                pReceivePin->Disconnect();
            }
        }
    } else {
        hr = TypeRefusal(hr);
    }
    // On this path BreakConnect finds m_Connected already empty, unlike in DisconnectInternal,
    // where it is still set.
    m_Connected.Release();
    BreakConnect();
    return hr;
}

HRESULT CBasePin::CheckReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    return S_OK;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
    CAutoLock lock(m_pLock);
    // Fails without BreakConnect, because the pin may be connected already and that connection has
    // to stay untouched.
    HRESULT hr = CheckReceiveConnection(pConnector, pmt);
    if (FAILED(hr))
        return hr;
    hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType mt;
    hr = mt.Set(*pmt);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(&mt);
        if (hr != S_OK)
            hr = TypeRefusal(hr);
    }
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // From here the steps mirror AttemptConnection, but the connecting pin is not called back: it
    // sees the returned failure and cleans up its own side.
    m_Connected = pConnector;
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected.Release();
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    // Only a stopped filter may disconnect; m_bCanReconnectWhenActive makes no exception here.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Does not check the filter state itself, so that is up to the caller. An unconnected pin gives
// S_FALSE, which still counts as success.
HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    // BreakConnect comes first, while the partner is still known. If it fails, the connection is
    // kept.
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected.Release();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin **pPin)
{
    if (!pPin)
        return E_POINTER;
    IPin *p = m_Connected;
    *pPin = p;
    if (!p)
        return VFW_E_NOT_CONNECTED;
    p->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // The caller gets a well-formed empty type along with the error, so there is no format
        // block to free.
        memset(pmt, 0, sizeof(*pmt));
        pmt->bFixedSizeSamples = TRUE;
        pmt->lSampleSize = 1;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO *pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller takes over this reference and releases it through pInfo.
    m_pFilter->AddRef();
    pInfo->achName[0] = 0;
    if (m_pName) {
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = 0;
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION *pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR *Id)
{
    if (!Id)
        return E_POINTER;
    size_t cb = (wcslen(m_pName) + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (!*Id)
        return E_OUTOFMEMORY;
    memcpy(*Id, m_pName, cb);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return E_POINTER;
    CMediaType mt;
    if (FAILED(mt.Set(*pmt)))
        return E_OUTOFMEMORY;
    HRESULT hr = CheckMediaType(&mt);
    // A refusal for whatever reason, an error code included, is reported as S_FALSE.
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    return CEnumMediaTypes::Create(this, ppEnum);
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType *pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin *pPin)
{
    // An input connects only to an output, so two pins of the same direction are turned down.
    PIN_DIRECTION pd;
    HRESULT hr = pPin->QueryDirection(&pd);
    if (FAILED(hr))
        return hr;
    return pd == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin *) { return S_OK; }

// A pin that does not override this offers no types: its enumerator ends at once, and a connection
// then depends on the other pin's list or on a complete type from the caller.
HRESULT CBasePin::GetMediaType(int, CMediaType *) { return E_UNEXPECTED; }

// ---- CEnumMediaTypes ----

HRESULT CEnumMediaTypes::Create(CBasePin *pPin, IEnumMediaTypes **ppEnum)
{
    CEnumMediaTypes *p = new (std::nothrow) CEnumMediaTypes(pPin, 0);
    *ppEnum = p;
    return p ? S_OK : E_OUTOFMEMORY;
}

// Remembers the version of the pin's type list; when that changes, Next, Skip and Clone report out
// of sync until Reset.
CEnumMediaTypes::CEnumMediaTypes(CBasePin *pPin, int position)
    : CSingleInterface<IEnumMediaTypes>(NAME("Media type enumerator"), IID_IEnumMediaTypes, 1),
      m_pPin(pPin),
      m_Position(position),
      m_Version(pPin->GetMediaTypeVersion())
{
}

CEnumMediaTypes::~CEnumMediaTypes() = default;

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched)
{
    if (!ppMediaTypes)
        return E_POINTER;
    if (cMediaTypes > 1 && !pcFetched)
        return E_INVALIDARG;
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    HRESULT hr = S_OK;
    while (fetched < cMediaTypes) {
        CMediaType mt;
        // The number of types is not known beforehand; the list ends at the first position where
        // GetMediaType returns something other than S_OK.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK)
            break;
        AM_MEDIA_TYPE *p = CreateMediaType(&mt);
        if (!p) {
            hr = E_OUTOFMEMORY;
            break;
        }
        ppMediaTypes[fetched++] = p;
        // Moves on only after the copy was made, so a type lost to a failed allocation comes up
        // again on the next call.
        ++m_Position;
    }
    if (pcFetched)
        *pcFetched = fetched;
    // Running out of memory is reported only when nothing was fetched. After a partial result the
    // caller gets S_FALSE and the count, and so can free what it received.
    if (FAILED(hr) && fetched == 0)
        return hr;
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Each step asks the pin for the type just to see whether it exists. With 2 types, Skip(3)
    // from the start moves to position 2 and returns S_FALSE.
    while (cMediaTypes > 0) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK)
            return S_FALSE;
        ++m_Position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumMediaTypes *p = new (std::nothrow) CEnumMediaTypes(m_pPin, m_Position);
    *ppEnum = p;
    return p ? S_OK : E_OUTOFMEMORY;
}
