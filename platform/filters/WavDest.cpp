/*
 * Turns incoming audio samples into a WAV byte stream, written by offset through the output pin.
 * Leaving the stopped state resets the byte count and fixes the header length; each sample the
 * input pin passes on is then written behind the space kept for the header and added to the count.
 * The first end of stream or Stop closes the file: odd data is padded and the header goes to
 * offset 0 with the final sizes. The counters and flags are guarded by m_csWrite; where both locks
 * are needed, m_csFilter is taken first.
 */
#include "platform/filters/WavDest.h"

#include <new>

#include "platform/filters/PlatformFilterIds.h"
#include "platform/filters/RiffHeaders.h"

namespace {
// RIFF sizes are 32-bit: the data chunk stops short of what its header can describe.
const ULONGLONG kMaxDataBytes = 0xFFFFFF00ULL;
}

// ---- CWavDestInputPin ----

CWavDestInputPin::CWavDestInputPin(CWavDest *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseInputPin(NAME("WavDest input"), pFilter, pLock, phr, L"In"), m_pDest(pFilter)
{
}

HRESULT CWavDestInputPin::CheckMediaType(const CMediaType *pmt)
{
    // The header describes one format: a type changed in the stream would corrupt the file.
    if (IsConnected() && *pmt != CurrentMediaType())
        return VFW_E_TYPE_NOT_ACCEPTED;
    return UsableWaveFormat(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CWavDestInputPin::Receive(IMediaSample *pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE ends here as well as a failure, so only samples the base pin fully accepts reach the
    // file.
    if (hr != S_OK)
        return hr;
    const AM_SAMPLE2_PROPERTIES *p = SampleProps();
    if (p->lActual <= 0)
        return S_OK;
    return m_pDest->WriteSamples(p->pbBuffer, ULONG(p->lActual));
}

STDMETHODIMP CWavDestInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pDest->OnEndOfStream();
}

// ---- CWavDest ----

CWavDest::CWavDest(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("WavDest"), pUnk, &m_csFilter, CLSID_KvWavDest, phr),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_dataBytes(0),
      m_headerBytes(0),
      m_active(false),
      m_finished(false)
{
    m_pInput = new (std::nothrow) CWavDestInputPin(this, &m_csFilter, phr);
    // The output pin is built around the input pin, so it needs a valid one, and the destructor
    // deletes it first.
    if (m_pInput)
        m_pOutput = new (std::nothrow) CStreamOutputPin(this, &m_csFilter, phr, L"Out", MEDIASUBTYPE_WAVE, m_pInput);
    if ((!m_pInput || !m_pOutput) && phr)
        *phr = E_OUTOFMEMORY;
}

CWavDest::~CWavDest()
{
    delete m_pOutput;
    delete m_pInput;
}

CBasePin *CWavDest::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

std::vector<uint8_t> CWavDest::Header() const
{
    const CMediaType &mt = m_pInput->CurrentMediaType();
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(mt.Format());
    // fmt holds a WAVEFORMATEX with its cbSize even when the type carried a bare WAVEFORMAT.
    const std::vector<uint8_t> format = WaveFormatBlock(mt);
    const bool pcm = wf->wFormatTag == WAVE_FORMAT_PCM;
    // Length in samples from the byte rate: 32000 bytes at 16000 bytes per second and 44100 Hz
    // give 88200. The product is formed in 64 bits.
    const ULONGLONG samples = m_dataBytes * wf->nSamplesPerSec / wf->nAvgBytesPerSec;
    return kvriff::BuildWavHeader(format, !pcm, uint32_t(samples), uint32_t(m_dataBytes));
}

STDMETHODIMP CWavDest::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Only the step out of stopped begins a new file; pausing a running graph keeps the count.
    // Header() reads the input's format, hence the connection check.
    if (m_State == State_Stopped && m_pInput->IsConnected()) {
        CAutoLock write(&m_csWrite);
        m_dataBytes = 0;
        // Sample offsets build on this length, so a header written later must come out equally
        // long.
        m_headerBytes = ULONG(Header().size());
        m_active = true;
        m_finished = false;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CWavDest::Stop()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Stop();
    // A stop without end of stream (a ranged conversion's end) still leaves a whole file.
    HRESULT hrFinish = Finish(true);
    return FAILED(hr) ? hr : hrFinish;
}

HRESULT CWavDest::WriteSamples(const BYTE *data, ULONG len)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return VFW_E_WRONG_STATE;
    // Tested before the write, so a refused sample leaves both the file and the count as they
    // were.
    if (m_dataBytes + len > kMaxDataBytes) {
        NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), 0);
        return KV_DS_HR(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    }
    HRESULT hr = m_pOutput->WriteAt(m_headerBytes + m_dataBytes, data, len);
    if (FAILED(hr))
        return hr;
    // Counted only after the write succeeded, so a failed sample is not in the sizes the header
    // gets.
    m_dataBytes += len;
    if (!m_pOutput->HasStream()) {
        std::vector<uint8_t> header = Header();
        hr = m_pOutput->WriteAt(0, header.data(), ULONG(header.size()));
    }
    return hr;
}

HRESULT CWavDest::OnEndOfStream()
{
    HRESULT hr = Finish(false);
    // Sent with m_csWrite released, and even when the last writes failed; a failure from Finish
    // takes precedence in the result.
    HRESULT hrEos = m_pOutput->DeliverEndOfStream();
    return FAILED(hr) ? hr : hrEos;
}

HRESULT CWavDest::Finish(bool stopped)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished)
        return S_OK;
    // Set before the writes: later samples are refused, and a Stop after end of stream finds
    // nothing left to do.
    m_finished = true;
    m_active = false;
    if (!m_pOutput->IsConnected() || (stopped && !m_pOutput->HasStream()))
        return S_OK;
    HRESULT hr = S_OK;
    // RIFF chunks start on even offsets. With 5 data bytes behind a 46-byte header the pad goes to
    // offset 51; m_dataBytes stays 5, as a chunk's size leaves out its pad.
    if (m_dataBytes & 1) {
        const BYTE pad = 0;
        hr = m_pOutput->WriteAt(m_headerBytes + m_dataBytes, &pad, 1);
    }
    std::vector<uint8_t> header = Header();
    if (SUCCEEDED(hr))
        hr = m_pOutput->WriteAt(0, header.data(), ULONG(header.size()));
    return hr;
}
