/*
 * Takes samples on the input pin, passes their bytes to the derived class's WriteData and tracks
 * when a file may be written. Pause from stopped starts a file, and whichever of end of stream or
 * Stop comes first ends it through Finish. m_csWrite guards the two state flags and the derived
 * class's file calls, as samples and Stop can come on different threads; where both locks are
 * needed, m_csFilter is taken first.
 */
#include "platform/dshow/StreamDest.h"

#include <new>

// ---- CStreamDestInputPin ----

CStreamDestInputPin::CStreamDestInputPin(LPCTSTR pObjectName, CStreamDest *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, L"In"), m_pDest(pFilter)
{
}

HRESULT CStreamDestInputPin::CheckMediaType(const CMediaType *pmt) { return m_pDest->CheckInputType(pmt); }

STDMETHODIMP CStreamDestInputPin::Receive(IMediaSample *pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    const AM_SAMPLE2_PROPERTIES *p = SampleProps();
    if (p->lActual <= 0)
        return S_OK;
    return m_pDest->WriteSamples(p->pbBuffer, ULONG(p->lActual));
}

STDMETHODIMP CStreamDestInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pDest->OnEndOfStream();
}

// ---- CStreamDest ----

CStreamDest::CStreamDest(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, LPCTSTR inName, const GUID &outSubtype,
                         HRESULT *phr)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid, phr),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_active(false),
      m_finished(false)
{
    m_pInput = new (std::nothrow) CStreamDestInputPin(inName, this, &m_csFilter, phr);
    // The output keeps the input as its seek pin, so the input is made first and, in the
    // destructor, deleted last.
    if (m_pInput)
        m_pOutput = new (std::nothrow) CStreamOutputPin(this, &m_csFilter, phr, L"Out", outSubtype, m_pInput);
    if ((!m_pInput || !m_pOutput) && phr)
        *phr = E_OUTOFMEMORY;
}

CStreamDest::~CStreamDest()
{
    delete m_pOutput;
    delete m_pInput;
}

CBasePin *CStreamDest::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CStreamDest::Pause()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped && m_pInput->IsConnected()) {
        // The file is started before the base class's Pause, so the first sample already finds it
        // active. A pause from running skips this block and goes on with the same file.
        CAutoLock write(&m_csWrite);
        StartFile();
        m_active = true;
        m_finished = false;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CStreamDest::Stop()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Stop();
    // A stop without end of stream (a ranged conversion's end) still leaves a whole file.
    HRESULT hrFinish = Finish(true);
    return FAILED(hr) ? hr : hrFinish;
}

HRESULT CStreamDest::WriteSamples(const BYTE *data, ULONG len)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return VFW_E_WRONG_STATE;
    return WriteData(data, len);
}

HRESULT CStreamDest::OnEndOfStream()
{
    // The closing writes must go downstream before the end of stream. The end is delivered even
    // when they fail, and their error is then the result.
    HRESULT hr = Finish(false);
    HRESULT hrEos = m_pOutput->DeliverEndOfStream();
    return FAILED(hr) ? hr : hrEos;
}

HRESULT CStreamDest::Finish(bool stopped)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return S_OK;
    // Set before FinishFile, so a failure there is not tried again at Stop.
    m_finished = true;
    m_active = false;
    // Samples cannot be delivered once the filter has stopped, so without an IStream a stop leaves
    // the file as the last write left it.
    if (!m_pOutput->IsConnected() || (stopped && !m_pOutput->HasStream()))
        return S_OK;
    return FinishFile();
}
