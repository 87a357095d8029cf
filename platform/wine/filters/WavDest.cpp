#include "platform/wine/filters/WavDest.h"

#include "platform/wine/filters/PlatformFilterIds.h"
#include "platform/wine/filters/RiffHeaders.h"

namespace {
// RIFF sizes are 32-bit: the data chunk stops short of what its header can describe.
const ULONGLONG kMaxDataBytes = 0xFFFFFF00ULL;
}

CWavDest::CWavDest(LPUNKNOWN pUnk, HRESULT *phr)
    : CStreamDest(NAME("WavDest"), pUnk, CLSID_WavDest, NAME("WavDest input"), MEDIASUBTYPE_WAVE, phr),
      m_dataBytes(0),
      m_headerBytes(0)
{
}

HRESULT CWavDest::CheckInputType(const CMediaType *pmt)
{
    // The header describes one format: a type changed in the stream would corrupt the file.
    if (Input()->IsConnected() && *pmt != Input()->CurrentMediaType())
        return VFW_E_TYPE_NOT_ACCEPTED;
    return UsableWaveFormat(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<uint8_t> CWavDest::Header() const
{
    const CMediaType &mt = Input()->CurrentMediaType();
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(mt.Format());
    // fmt holds a WAVEFORMATEX with its cbSize even when the type carried a bare WAVEFORMAT.
    const std::vector<uint8_t> format = WaveFormatBlock(mt);
    const bool pcm = wf->wFormatTag == WAVE_FORMAT_PCM;
    const ULONGLONG samples = m_dataBytes * wf->nSamplesPerSec / wf->nAvgBytesPerSec;
    return kvriff::BuildWavHeader(format, !pcm, uint32_t(samples), uint32_t(m_dataBytes));
}

void CWavDest::StartFile()
{
    m_dataBytes = 0;
    m_headerBytes = ULONG(Header().size());
}

HRESULT CWavDest::WriteData(const BYTE *data, ULONG len)
{
    if (m_dataBytes + len > kMaxDataBytes) {
        NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), 0);
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    }
    HRESULT hr = Output()->WriteAt(m_headerBytes + m_dataBytes, data, len);
    if (FAILED(hr))
        return hr;
    m_dataBytes += len;
    if (!Output()->HasStream()) {
        std::vector<uint8_t> header = Header();
        hr = Output()->WriteAt(0, header.data(), ULONG(header.size()));
    }
    return hr;
}

HRESULT CWavDest::FinishFile()
{
    HRESULT hr = S_OK;
    if (m_dataBytes & 1) {
        const BYTE pad = 0;
        hr = Output()->WriteAt(m_headerBytes + m_dataBytes, &pad, 1);
    }
    std::vector<uint8_t> header = Header();
    if (SUCCEEDED(hr))
        hr = Output()->WriteAt(0, header.data(), ULONG(header.size()));
    return hr;
}
