// CPosPassThru: IMediaSeeking answered by the upstream filter. A transform's output pin and
// a renderer expose it so the graph's duration and seeking reach the source.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/ComBase.h"

class CPosPassThru : public CUnknown, public IMediaSeeking {
public:
    // pPin is our own input pin (not referenced); calls go to the pin it is connected to.
    CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr, IPin *pPin);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP GetCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID *pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID *pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID *pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG *pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG *pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG *pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                   const GUID *pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double *pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG *pllPreroll) override;

protected:
    // The upstream pin's IMediaSeeking (referenced), or E_NOTIMPL when there is none.
    HRESULT GetPeerSeeking(IMediaSeeking **ppSeeking);

private:
    IPin *m_pPin;
};
