/*
 * Writes MP3 data to the output pin at explicit positions, behind an info frame at the start.
 * Pause from stopped resets the counters, Receive feeds WriteSamples, and end of stream or Stop
 * leads to Finish, which rewrites the info frame from the totals gathered. m_csWrite guards the
 * counters and flags; where both locks are held, m_csFilter is taken first.
 */
#include "filters/audio/Mp3Dest.h"

#include <mmreg.h>

#include <new>
#include <vector>

#include "filters/include/SonquillIds.h"

// ---- CMp3DestInputPin ----

CMp3DestInputPin::CMp3DestInputPin(CMp3Dest *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseInputPin(NAME("Mp3Dest input"), pFilter, pLock, phr, L"In"), m_pDest(pFilter)
{
}

HRESULT CMp3DestInputPin::CheckMediaType(const CMediaType *pmt)
{
    // The length is tested before the cast below, since the tag is read from the format block
    // itself.
    if (*pmt->Type() != MEDIATYPE_Audio || *pmt->FormatType() != FORMAT_WaveFormatEx ||
        pmt->FormatLength() < sizeof(WAVEFORMAT))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMAT *wf = reinterpret_cast<const WAVEFORMAT *>(pmt->Format());
    return wf->wFormatTag == WAVE_FORMAT_MPEGLAYER3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CMp3DestInputPin::Receive(IMediaSample *pSample)
{
    // The base call fills in SampleProps, and its S_FALSE during a flush is passed back like an
    // error.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    const AM_SAMPLE2_PROPERTIES *p = SampleProps();
    if (p->lActual <= 0)
        return S_OK;
    return m_pDest->WriteSamples(p->pbBuffer, ULONG(p->lActual));
}

STDMETHODIMP CMp3DestInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pDest->OnEndOfStream();
}

// ---- CMp3Dest ----

CUnknown *WINAPI CMp3Dest::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CMp3Dest *p = new (std::nothrow) CMp3Dest(pUnk, phr);
    if (!p && phr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CMp3Dest::CMp3Dest(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("Mp3Dest"), pUnk, &m_csFilter, CLSID_Mp3Dest, phr),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_infoBytes(0),
      m_active(false),
      m_finished(false)
{
    m_pInput = new (std::nothrow) CMp3DestInputPin(this, &m_csFilter, phr);
    if (m_pInput)
        m_pOutput = new (std::nothrow) CStreamOutputPin(this, &m_csFilter, phr, L"Out", MEDIASUBTYPE_MPEG1Audio, m_pInput);
    if ((!m_pInput || !m_pOutput) && phr)
        *phr = E_OUTOFMEMORY;
}

CMp3Dest::~CMp3Dest()
{
    delete m_pOutput;
    delete m_pInput;
}

CBasePin *CMp3Dest::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CMp3Dest::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Only a start from stopped resets the counters; pausing a running graph keeps them, so
    // writing goes on where it was.
    if (m_State == State_Stopped && m_pInput->IsConnected()) {
        CAutoLock write(&m_csWrite);
        m_frames = kv::Mp3FrameTracker();
        m_infoBytes = 0;
        m_active = true;
        m_finished = false;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CMp3Dest::Stop()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Stop();
    // A stop without end of stream still leaves a whole file.
    HRESULT hrFinish = Finish(true);
    return FAILED(hr) ? hr : hrFinish;
}

HRESULT CMp3Dest::WriteSamples(const BYTE *data, ULONG len)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return VFW_E_WRONG_STATE;
    // Read before Add counts this data, so it is the data's own start: with 3000 bytes counted and
    // a 400-byte info frame, it lands at 3400.
    const uint64_t offset = m_frames.Bytes();
    m_frames.Add(data, len);
    if (!m_frames.HasFirst())
        return S_OK;
    HRESULT hr = S_OK;
    if (m_infoBytes == 0) {
        // The first frame fixes the info frame's size.
        m_infoBytes = kv::XingFrameBytes(m_frames.First());
        hr = WriteInfoFrame();
        if (FAILED(hr))
            return hr;
    }
    hr = m_pOutput->WriteAt(m_infoBytes + offset, data, len);
    if (FAILED(hr))
        return hr;
    if (!m_pOutput->HasStream())
        hr = WriteInfoFrame();
    return hr;
}

HRESULT CMp3Dest::WriteInfoFrame()
{
    const std::vector<uint8_t> info = kv::BuildXingFrame(m_frames);
    return info.empty() ? S_OK : m_pOutput->WriteAt(0, info.data(), ULONG(info.size()));
}

HRESULT CMp3Dest::OnEndOfStream()
{
    // The info frame must go out before downstream hears of the end. The end is delivered even if
    // that write failed, and the write's error is the one returned.
    HRESULT hr = Finish(false);
    HRESULT hrEos = m_pOutput->DeliverEndOfStream();
    return FAILED(hr) ? hr : hrEos;
}

HRESULT CMp3Dest::Finish(bool stopped)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return S_OK;
    // Set before writing, so a Stop after end of stream does nothing more and late samples get
    // VFW_E_WRONG_STATE.
    m_finished = true;
    m_active = false;
    // Without a stream, WriteSamples has already refreshed the info frame after its last write, so
    // Stop can skip it.
    if (!m_pOutput->IsConnected() || (stopped && !m_pOutput->HasStream()))
        return S_OK;
    return WriteInfoFrame();
}
