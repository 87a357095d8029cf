#include "filters/audio/Mp3Dest.h"

#include <mmreg.h>

#include <new>
#include <vector>

#include "filters/include/SonquillIds.h"

CUnknown *WINAPI CMp3Dest::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CMp3Dest *p = new (std::nothrow) CMp3Dest(pUnk, phr);
    if (!p && phr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CMp3Dest::CMp3Dest(LPUNKNOWN pUnk, HRESULT *phr)
    : CStreamDest(NAME("Mp3Dest"), pUnk, CLSID_Mp3Dest, NAME("Mp3Dest input"), MEDIASUBTYPE_MPEG1Audio, phr),
      m_infoBytes(0)
{
}

HRESULT CMp3Dest::CheckInputType(const CMediaType *pmt)
{
    if (*pmt->Type() != MEDIATYPE_Audio || *pmt->FormatType() != FORMAT_WaveFormatEx ||
        pmt->FormatLength() < sizeof(WAVEFORMAT))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMAT *wf = reinterpret_cast<const WAVEFORMAT *>(pmt->Format());
    return wf->wFormatTag == WAVE_FORMAT_MPEGLAYER3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CMp3Dest::StartFile()
{
    m_frames = kv::Mp3FrameTracker();
    m_infoBytes = 0;
}

HRESULT CMp3Dest::WriteData(const BYTE *data, ULONG len)
{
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
    hr = Output()->WriteAt(m_infoBytes + offset, data, len);
    if (FAILED(hr))
        return hr;
    if (!Output()->HasStream())
        hr = WriteInfoFrame();
    return hr;
}

HRESULT CMp3Dest::WriteInfoFrame()
{
    const std::vector<uint8_t> info = kv::BuildXingFrame(m_frames);
    return info.empty() ? S_OK : Output()->WriteAt(0, info.data(), ULONG(info.size()));
}
