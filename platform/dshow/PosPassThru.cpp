/*
 * Forwards seeking calls against the data flow, from our input pin to the output pin it is
 * connected to. Each IMediaSeeking method gets the peer's interface from GetPeerSeeking, makes the
 * same call on it and returns the result. No position, rate or time format is stored here, so the
 * answers are those of the upstream filter at that moment.
 */
#include "platform/dshow/PosPassThru.h"
#include "base/ComRef.h"

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr, IPin *pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin)
{
    // A null pin is reported here, and GetPeerSeeking tests for it again, so later calls answer
    // E_NOTIMPL instead of using it.
    if (!pPin && phr)
        *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // IMediaSeeking is the one interface added here; other requests go to CUnknown.
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking **ppSeeking)
{
    *ppSeeking = nullptr;
    // The peer is looked up on each call, so a reconnected pin is followed without any notice.
    // This reference ends with the function; the seeking interface carries its own.
    CComRef<IPin> peer;
    if (!m_pPin || FAILED(m_pPin->ConnectedTo(&peer)) || !peer)
        return E_NOTIMPL;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(ppSeeking));
    // The peer's own error is replaced, so callers see E_NOTIMPL both for an unconnected pin and
    // for a peer that cannot seek.
    if (FAILED(hr)) {
        *ppSeeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

// Every method asks the upstream pin with the same arguments and returns its answer.
#define KV_PASS_THRU(call)                  \
    CComRef<IMediaSeeking> seeking;         \
    HRESULT hr = GetPeerSeeking(&seeking);  \
    if (FAILED(hr))                         \
        return hr;                          \
    return seeking->call

// The macro declares locals and ends in a return, so it has to be the whole method body. Its
// seeking reference keeps the upstream interface alive until the forwarded call is done.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD *p) { KV_PASS_THRU(GetCapabilities(p)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD *p) { KV_PASS_THRU(CheckCapabilities(p)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID *p) { KV_PASS_THRU(IsFormatSupported(p)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID *p) { KV_PASS_THRU(QueryPreferredFormat(p)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID *p) { KV_PASS_THRU(GetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID *p) { KV_PASS_THRU(IsUsingTimeFormat(p)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID *p) { KV_PASS_THRU(SetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG *p) { KV_PASS_THRU(GetDuration(p)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG *p) { KV_PASS_THRU(GetStopPosition(p)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG *p) { KV_PASS_THRU(GetCurrentPosition(p)); }

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                             const GUID *pSourceFormat)
{
    // Conversion is left to the upstream filter too, as it knows which formats it supports.
    KV_PASS_THRU(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
                                        DWORD dwStopFlags)
{
    // The pointers are handed on as they are, so with AM_SEEKING_ReturnTime upstream writes the
    // resulting times straight into the caller's variables.
    KV_PASS_THRU(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    KV_PASS_THRU(GetPositions(pCurrent, pStop));
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    KV_PASS_THRU(GetAvailable(pEarliest, pLatest));
}

// The rate is not remembered; GetRate asks upstream again.
STDMETHODIMP CPosPassThru::SetRate(double dRate) { KV_PASS_THRU(SetRate(dRate)); }
STDMETHODIMP CPosPassThru::GetRate(double *p) { KV_PASS_THRU(GetRate(p)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG *p) { KV_PASS_THRU(GetPreroll(p)); }
