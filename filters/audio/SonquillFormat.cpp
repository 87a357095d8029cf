/*
 * Reduces a media type's format block to one plain PCM record and builds such records from shapes.
 * ReadPcmType does the checking; ReadPcmOutputType runs it first and then applies the lower
 * channel limit of the output side. Accepted formats leave through MakePcmFormat, as does the
 * stereo format from ConverterSource, so two records of the same shape are equal byte for byte and
 * SameFormat can compare them whole.
 */
#include "filters/audio/SonquillFormat.h"

#include <msacm.h>

#include <cstring>

namespace sonquill {

HRESULT ReadPcmType(const AM_MEDIA_TYPE *pmt, WAVEFORMATEX *out, uint32_t *channelMask)
{
    if (!pmt)
        return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat || pmt->cbFormat < sizeof(PCMWAVEFORMAT))
        return VFW_E_TYPE_NOT_ACCEPTED;

    // A 16-byte PCMWAVEFORMAT block has no cbSize: read what is there, zero the rest.
    WAVEFORMATEX wfx = {};
    memcpy(&wfx, pmt->pbFormat, pmt->cbFormat < sizeof(WAVEFORMATEX) ? pmt->cbFormat : sizeof(WAVEFORMATEX));
    // Tested ahead of sample size and tag, so too many channels is reported with its own code even
    // when those are wrong too.
    if (wfx.nChannels > kMaxInputChannels)
        return VFW_E_INVALIDMEDIATYPE;
    uint32_t mask = 0;
    if (!IsSupportedBits(wfx.wBitsPerSample))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // The copy below takes the full 40-byte structure, so the block must hold it, and cbSize
        // must admit the 22 bytes beyond the basic 18.
        if (pmt->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
            wfx.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        WAVEFORMATEXTENSIBLE ext;
        memcpy(&ext, pmt->pbFormat, sizeof(ext));
        if (ext.SubFormat != MEDIASUBTYPE_PCM)
            return VFW_E_TYPE_NOT_ACCEPTED;
        mask = ext.dwChannelMask;
    } else if (wfx.wFormatTag != WAVE_FORMAT_PCM) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    PcmShape shape{wfx.nSamplesPerSec, wfx.nChannels, wfx.wBitsPerSample};
    if (!IsValidInputShape(shape) || wfx.nBlockAlign != shape.BlockAlign())
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The source's own byte rate is not compared with anything; the record carries a derived one
    // instead.
    if (out)
        *out = MakePcmFormat(shape);
    if (channelMask)
        *channelMask = mask;
    return S_OK;
}

HRESULT ReadPcmOutputType(const AM_MEDIA_TYPE *pmt, WAVEFORMATEX *out)
{
    WAVEFORMATEX wfx;
    HRESULT hr = ReadPcmType(pmt, &wfx);
    if (hr != S_OK)
        return hr;
    if (wfx.nChannels > kMaxChannels)
        return VFW_E_INVALIDMEDIATYPE;
    if (out)
        *out = wfx;
    return S_OK;
}

WAVEFORMATEX ConverterSource(const WAVEFORMATEX &in)
{
    if (in.nChannels <= kMaxChannels)
        return in;
    PcmShape shape = ShapeOf(in);
    shape.channels = kMaxChannels;
    return MakePcmFormat(shape);
}

WAVEFORMATEX MakePcmFormat(const PcmShape &shape)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = WORD(shape.channels);
    wfx.nSamplesPerSec = shape.rate;
    wfx.wBitsPerSample = WORD(shape.bits);
    wfx.nBlockAlign = WORD(shape.BlockAlign());
    wfx.nAvgBytesPerSec = shape.BytesPerSecond();
    wfx.cbSize = 0;
    return wfx;
}

PcmShape ShapeOf(const WAVEFORMATEX &wfx) { return PcmShape{wfx.nSamplesPerSec, wfx.nChannels, wfx.wBitsPerSample}; }

// Meant for records from MakePcmFormat: a raw block with another byte rate or cbSize would differ
// although the sound is the same.
bool SameFormat(const WAVEFORMATEX &a, const WAVEFORMATEX &b) { return memcmp(&a, &b, sizeof(WAVEFORMATEX)) == 0; }

HRESULT QueryAcmConversion(const WAVEFORMATEX &in, const WAVEFORMATEX &out)
{
    WAVEFORMATEX src = in, dst = out;
    // With the query flag no stream is opened, so there is no handle to close.
    MMRESULT mr = acmStreamOpen(nullptr, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_QUERY);
    return mr == MMSYSERR_NOERROR ? S_OK : VFW_E_UNSUPPORTED_AUDIO;
}

}  // namespace sonquill
