/*
 * Settles which compressed audio types the filter takes and what PCM comes out, then cuts the
 * decoded sound into timed output samples. Type negotiation and decoder set-up both go through
 * ReadMpegAudioInput, so the type offered, the type checked and the decoder's parameters agree.
 * DecoderParams keeps that result in m_input, which DeliverFrame needs for its block size and
 * rate, so it has to succeed before sound is delivered. m_next carries the end time from one frame
 * to the next and is cleared at each start.
 */
#include "platform/wine/filters/MpegAudioDecoder.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>

#include "platform/wine/filters/MpegTypes.h"
#include "base/ComRef.h"

namespace {

// A wave format tag written as a subtype: 0x55 (WAVE_FORMAT_MPEGLAYER3) in the first field, over
// the fixed tail such subtypes share.
const GUID kSubtypeMp3 = {0x55, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Room for 8192 stereo or 16384 mono sample frames of 16 bits; DeliverFrame splits whatever is
// longer.
const long kOutputBytes = 32768;

}  // namespace

// The result counts only when true comes back: a rate out of range gives false with the fields
// already filled.
bool ReadMpegAudioInput(const CMediaType &mt, MpegAudioInput *input)
{
    *input = MpegAudioInput();
    const GUID &major = *mt.Type();
    if (major != MEDIATYPE_Audio && major != MEDIATYPE_MPEG2_PES && major != MEDIATYPE_DVD_ENCRYPTED_PACK)
        return false;
    const GUID &sub = *mt.Subtype();
    const WAVEFORMATEX *wf = nullptr;
    // WAVEFORMAT is the shorter, older header. It covers the tag, channels and rate read here, but
    // not wBitsPerSample or cbSize, so those must not be read through wf.
    if (*mt.FormatType() == FORMAT_WaveFormatEx && mt.FormatLength() >= sizeof(WAVEFORMAT))
        wf = reinterpret_cast<const WAVEFORMATEX *>(mt.Format());
    if (sub == kSubtypeDolbyAc3 || sub == kSubtypeWaveAc3) {
        input->codec = "ac3";
    } else if (sub == kSubtypeMp3) {
        input->codec = "mp3";
    } else if (sub == MEDIASUBTYPE_MPEG1AudioPayload || sub == MEDIASUBTYPE_MPEG1Payload ||
               sub == MEDIASUBTYPE_MPEG1Packet || sub == kSubtypeMpeg2Audio) {
        input->codec = "mp2";
        // fwHeadLayer lies beyond WAVEFORMAT, hence the second length check; a block too short for
        // it stays "mp2".
        if (wf && wf->wFormatTag == WAVE_FORMAT_MPEG && mt.FormatLength() >= sizeof(MPEG1WAVEFORMAT)) {
            const WORD layer = reinterpret_cast<const MPEG1WAVEFORMAT *>(wf)->fwHeadLayer;
            // The layer field holds flags, so a combination of layers equals neither constant and
            // falls to "mp2".
            input->codec = layer == ACM_MPEG_LAYER1 ? "mp1" : layer == ACM_MPEG_LAYER3 ? "mp3" : "mp2";
        } else if (wf && wf->wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
            input->codec = "mp3";
        }
    } else {
        return false;
    }
    // A DVD's streams are 48 kHz; a type without a format block says nothing more.
    input->sampleRate = wf && wf->nSamplesPerSec ? wf->nSamplesPerSec : 48000;
    // Any count but one becomes two: 6 channels give 2, and so does a missing format block.
    input->channels = wf && wf->nChannels == 1 ? 1 : 2;
    return input->sampleRate >= 8000 && input->sampleRate <= 192000;
}

CMpegAudioDecoder::CMpegAudioDecoder(LPUNKNOWN pUnk, HRESULT *)
    : CLibavDecodeFilter(NAME("AC3 decoder"), pUnk, CLSID_KvAc3Decoder, false), m_next(-1)
{
}

HRESULT CMpegAudioDecoder::CheckInputType(const CMediaType *mtIn)
{
    MpegAudioInput input;
    return ReadMpegAudioInput(*mtIn, &input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpegAudioDecoder::GetMediaType(int iPosition, CMediaType *pmt)
{
    HRESULT hr = OutputPosition(iPosition);
    // Success codes other than S_OK end the call too, before a type is built.
    if (hr != S_OK)
        return hr;
    MpegAudioInput input;
    // Read afresh from the connected pin, because m_input is not filled until DecoderParams runs.
    if (!ReadMpegAudioInput(m_pInput->CurrentMediaType(), &input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = input.channels;
    wf.nSamplesPerSec = input.sampleRate;
    wf.wBitsPerSample = 16;
    // For 48 kHz stereo this gives blocks of 4 bytes and 192000 bytes a second.
    wf.nBlockAlign = WORD(input.channels * 2);
    wf.nAvgBytesPerSec = input.sampleRate * wf.nBlockAlign;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetSampleSize(wf.nBlockAlign);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CMpegAudioDecoder::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    MpegAudioInput input;
    if (!ReadMpegAudioInput(*mtIn, &input) || *mtOut->Type() != MEDIATYPE_Audio ||
        *mtOut->Subtype() != MEDIASUBTYPE_PCM)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX *out = UsableWaveFormat(*mtOut);
    // The output must match the input's rate and folded channel count, since DeliverFrame copies
    // samples without converting them.
    if (!out || out->wFormatTag != WAVE_FORMAT_PCM || out->wBitsPerSample != 16 ||
        out->nChannels != input.channels || out->nSamplesPerSec != input.sampleRate)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpegAudioDecoder::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    return SizeAllocator(pAlloc, pProp, 8, kOutputBytes);
}

HRESULT CMpegAudioDecoder::StartStreaming()
{
    // Otherwise an untimed first frame would carry on from the end of the previous run.
    m_next = -1;
    return CLibavDecodeFilter::StartStreaming();
}

HRESULT CMpegAudioDecoder::DecoderParams(KvAvDecoderParams *params)
{
    if (!ReadMpegAudioInput(m_pInput->CurrentMediaType(), &m_input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    params->codec = m_input.codec;
    params->sampleRate = int(m_input.sampleRate);
    params->channels = m_input.channels;
    return S_OK;
}

HRESULT CMpegAudioDecoder::DeliverFrame(const KvAvFrame &frame)
{
    // Frames that don't fit the agreed output are dropped with S_OK, so the stream goes on.
    if (frame.video || frame.frames <= 0 || frame.channels != m_input.channels)
        return S_OK;
    const long align = long(m_input.channels) * 2;
    // A frame without a time follows the one before it; with no earlier time either, start stays
    // -1 and the samples go out untimed.
    REFERENCE_TIME start = frame.pts != KV_AV_NO_TIME ? frame.pts : m_next;
    const BYTE *src = reinterpret_cast<const BYTE *>(frame.samples);
    long left = long(frame.frames);
    while (left > 0) {
        CComRef<IMediaSample> out;
        HRESULT hr = GetOutputBuffer(&out);
        if (FAILED(hr))
            return hr;
        const long n = std::min<long>(left, out->GetSize() / align);
        // A buffer smaller than one sample frame would otherwise keep this loop running forever.
        if (n <= 0)
            return KV_STEP(VFW_E_BUFFER_OVERFLOW);
        BYTE *dst = nullptr;
        out->GetPointer(&dst);
        memcpy(dst, src, size_t(n) * size_t(align));
        out->SetActualDataLength(n * align);
        if (start >= 0) {
            // In 100 ns units, multiplied before dividing to keep precision: 1152 frames at 48000
            // Hz last 240000 units, or 24 ms.
            REFERENCE_TIME stop = start + REFERENCE_TIME(n) * 10000000 / REFERENCE_TIME(m_input.sampleRate);
            out->SetTime(&start, &stop);
            start = stop;
        } else {
            // Samples are reused by the allocator, so an old time has to be cleared.
            out->SetTime(nullptr, nullptr);
        }
        out->SetSyncPoint(TRUE);
        hr = m_pOutput->Deliver(out);
        // S_FALSE also stops delivery: downstream wants no more data. m_next then keeps its
        // earlier value.
        if (hr != S_OK)
            return hr;
        src += size_t(n) * size_t(align);
        left -= n;
    }
    m_next = start;
    return S_OK;
}
