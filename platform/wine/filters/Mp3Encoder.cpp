/*
 * Encodes PCM to MP3 at a constant bit rate with LAME. Receive hands each buffer to Encode, which
 * converts it to 16-bit blocks and gives LAME's output to DeliverMp3 for time stamps and delivery;
 * EndOfStream sends the encoder's remainder the same way. StartStreaming has to open the encoder
 * before data comes, and EndFlush calls it again for a fresh start. The wanted bit rate goes
 * through Mp3ValidBitrate wherever it is used, so the offered type, the type check and the encoder
 * agree.
 */
#include "platform/wine/filters/Mp3Encoder.h"

#include <lame/lame.h>
#include <mmreg.h>

#include <algorithm>
#include <new>
#include "base/ComRef.h"

namespace {

// These rate tables must stay in ascending order, because Mp3ValidBitrate runs a binary search
// over them.
const UINT32 kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const UINT32 kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// The encoder writes the quarter rates (8000 to 12000 Hz) at 64 kbit/s at most.
const UINT32 kMpeg25Rates[] = {8, 16, 24, 32, 40, 48, 56, 64};
const DWORD kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Sample frames per encoder call; the output bound is 1.25 times that plus 7200 bytes.
const int kBlockFrames = 4608;
// Must hold the output of one encoder call, since DeliverMp3 does not split it: 4608 * 1.25 + 7200
// = 12960 bytes at most, which fits.
const long kOutputBytes = 16384;

const GUID kSubtypeMp3 = {WAVE_FORMAT_MPEGLAYER3, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const WAVEFORMATEX *PcmFormat(const CMediaType *mt)
{
    if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
        mt->FormatLength() < sizeof(WAVEFORMAT))
        return nullptr;
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(mt->Format());
    if (wf->wFormatTag != WAVE_FORMAT_PCM)
        return nullptr;
    if (wf->nChannels < 1 || wf->nChannels > 2 || !Mp3SampleRateSupported(wf->nSamplesPerSec))
        return nullptr;
    if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16 && wf->wBitsPerSample != 24 && wf->wBitsPerSample != 32)
        return nullptr;
    // Encode steps over frames by nBlockAlign but over samples by their byte size. The two agree
    // only without padding: 16-bit stereo needs 2 * 16 / 8 = 4.
    if (wf->nBlockAlign != wf->nChannels * wf->wBitsPerSample / 8)
        return nullptr;
    return wf;
}

short To16(const BYTE *p, int bytes)
{
    switch (bytes) {
    case 1:
        // 8-bit PCM is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        return short((int(p[0]) - 128) * 256);
    case 2:
        return short(p[0] | (p[1] << 8));
    default:  // 24 and 32-bit: the top two bytes
        // The lower bytes are cut off without rounding: 24-bit samples keep bytes 1 and 2, 32-bit
        // samples bytes 2 and 3.
        return short(p[bytes - 2] | (p[bytes - 1] << 8));
    }
}

}  // namespace

bool Mp3SampleRateSupported(DWORD sampleRate)
{
    return std::find(std::begin(kSampleRates), std::end(kSampleRates), sampleRate) != std::end(kSampleRates);
}

UINT32 Mp3ValidBitrate(DWORD sampleRate, UINT32 kbitPerSecond)
{
    // The middle table serves 16000 to 24000 Hz; the branches below replace it for higher and
    // lower sample rates.
    const UINT32 *begin = std::begin(kMpeg2Rates), *end = std::end(kMpeg2Rates);
    if (sampleRate >= 32000) {
        begin = std::begin(kMpeg1Rates);
        end = std::end(kMpeg1Rates);
    } else if (sampleRate < 16000) {
        begin = std::begin(kMpeg25Rates);
        end = std::end(kMpeg25Rates);
    }
    // Finds the first entry not below the wish: 100 at 44100 Hz gives 112. Past the end the
    // largest entry is used, so 320 at 22050 Hz gives 160.
    const UINT32 *it = std::lower_bound(begin, end, kbitPerSecond);
    return it == end ? end[-1] : *it;
}

CMp3Encoder::CMp3Encoder(LPUNKNOWN pUnk, HRESULT *, REFCLSID clsid)
    : CTransformFilter(NAME("MP3 encoder"), pUnk, clsid),
      m_kbps(128),
      m_lame(nullptr),
      m_haveStart(false),
      m_rtStart(0),
      m_bytesOut(0),
      m_discontinuity(true)
{
}

CMp3Encoder::~CMp3Encoder()
{
    if (m_lame)
        lame_close(m_lame);
}

STDMETHODIMP CMp3Encoder::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ILameEncoderConfig)
        return GetInterface(static_cast<ILameEncoderConfig *>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMp3Encoder::SetBitrate(UINT32 kbitPerSecond)
{
    // The limits are the lowest and highest entries of the tables. The value is stored as asked,
    // because rounding it needs the sample rate, known only once the input is connected.
    if (kbitPerSecond < 8 || kbitPerSecond > 320)
        return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The output type carries the rate: it cannot change under a connected output.
    if (m_pOutput && m_pOutput->IsConnected() && kbitPerSecond != m_kbps)
        return VFW_E_ALREADY_CONNECTED;
    m_kbps = kbitPerSecond;
    return S_OK;
}

HRESULT CMp3Encoder::CheckInputType(const CMediaType *mtIn)
{
    return PcmFormat(mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMp3Encoder::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    // The one type offered is built from the input's rate and channels, so there is nothing to
    // offer before the input is connected.
    if (!m_pInput || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    const WAVEFORMATEX *in = PcmFormat(&m_pInput->CurrentMediaType());
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const UINT32 kbps = Mp3ValidBitrate(in->nSamplesPerSec, m_kbps);
    MPEGLAYER3WAVEFORMAT mp3 = {};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = in->nChannels;
    mp3.wfx.nSamplesPerSec = in->nSamplesPerSec;
    mp3.wfx.nAvgBytesPerSec = kbps * 1000 / 8;
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    const DWORD samplesPerFrame = in->nSamplesPerSec >= 32000 ? 1152 : 576;
    // Bytes in a frame without its padding byte, rounded down: 1152 / 8 * 128 * 1000 / 44100 gives
    // 417. Multiplying before the last division keeps the precision.
    mp3.nBlockSize = WORD(samplesPerFrame / 8 * kbps * 1000 / in->nSamplesPerSec);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 1393;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&kSubtypeMp3);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetSampleSize(1);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE *>(&mp3), sizeof(mp3)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CMp3Encoder::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    const WAVEFORMATEX *in = PcmFormat(mtIn);
    if (!in || *mtOut->Type() != MEDIATYPE_Audio || *mtOut->Subtype() != kSubtypeMp3 ||
        *mtOut->FormatType() != FORMAT_WaveFormatEx || mtOut->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The byte rate must match what the current setting yields, because DeliverMp3 later divides
    // by this very field to get its times; a different value would make the stream run fast or
    // slow.
    const WAVEFORMATEX *out = reinterpret_cast<const WAVEFORMATEX *>(mtOut->Format());
    if (out->wFormatTag != WAVE_FORMAT_MPEGLAYER3 || out->nChannels != in->nChannels ||
        out->nSamplesPerSec != in->nSamplesPerSec ||
        out->nAvgBytesPerSec != Mp3ValidBitrate(in->nSamplesPerSec, m_kbps) * 1000 / 8)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMp3Encoder::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    return SizeAllocator(pAlloc, pProp, 8, kOutputBytes);
}

HRESULT CMp3Encoder::StartStreaming()
{
    const WAVEFORMATEX *in = PcmFormat(&m_pInput->CurrentMediaType());
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // EndFlush comes here with an encoder still open; it is closed first so that it does not leak
    // and none of its buffered audio survives.
    if (m_lame)
        lame_close(m_lame);
    m_lame = lame_init();
    if (!m_lame)
        return KV_STEP(E_OUTOFMEMORY);
    const UINT32 kbps = Mp3ValidBitrate(in->nSamplesPerSec, m_kbps);
    lame_set_in_samplerate(m_lame, int(in->nSamplesPerSec));
    // Set explicitly because LAME may otherwise choose a lower output rate for a low bit rate,
    // while the connected type promises the input's rate.
    lame_set_out_samplerate(m_lame, int(in->nSamplesPerSec));
    lame_set_num_channels(m_lame, in->nChannels);
    lame_set_mode(m_lame, in->nChannels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(m_lame, int(kbps));
    lame_set_quality(m_lame, 5);
    // LAME's tag frame is meant to be completed after the whole stream is encoded, which cannot be
    // done for data already sent downstream.
    lame_set_bWriteVbrTag(m_lame, 0);
    if (lame_init_params(m_lame) < 0) {
        lame_close(m_lame);
        // Cleared so that Receive refuses data and the destructor does not close the handle a
        // second time.
        m_lame = nullptr;
        return KV_STEP(E_FAIL);
    }
    // The leftover bytes, the start time and the byte count belong together: output times are the
    // start plus the bytes sent, so resetting only some of them would shift every later sample.
    m_pending.clear();
    m_haveStart = false;
    m_rtStart = 0;
    m_bytesOut = 0;
    m_discontinuity = true;
    m_mp3.resize(size_t(kBlockFrames) * 5 / 4 + 7200);
    return S_OK;
}

HRESULT CMp3Encoder::StopStreaming()
{
    if (m_lame) {
        lame_close(m_lame);
        // A null handle is also the sign that streaming is over: Receive then answers
        // VFW_E_WRONG_STATE.
        m_lame = nullptr;
    }
    return S_OK;
}

HRESULT CMp3Encoder::Receive(IMediaSample *pSample)
{
    if (!m_lame)
        return VFW_E_WRONG_STATE;
    const AM_SAMPLE2_PROPERTIES *p = m_pInput->SampleProps();
    // Only the first valid time stamp counts. Later ones are ignored, so a gap in the input's
    // times does not show in the output; with no stamp at all, times count from 0.
    if (!m_haveStart && (p->dwSampleFlags & AM_SAMPLE_TIMEVALID)) {
        m_haveStart = true;
        m_rtStart = p->tStart;
    }
    (void)pSample;
    if (p->lActual <= 0)
        return S_OK;
    return Encode(p->pbBuffer, ULONG(p->lActual));
}

HRESULT CMp3Encoder::Encode(const BYTE *data, ULONG len)
{
    const WAVEFORMATEX *in = PcmFormat(&m_pInput->CurrentMediaType());
    const int channels = in->nChannels, bytes = in->wBitsPerSample / 8, align = in->nBlockAlign;
    // Buffers need not end on a frame boundary. With 4-byte frames and nothing pending, 10 bytes
    // give two frames and leave 2 bytes waiting for the next call.
    m_pending.insert(m_pending.end(), data, data + len);
    size_t frames = m_pending.size() / size_t(align);
    size_t done = 0;
    HRESULT hr = S_OK;
    while (done < frames && SUCCEEDED(hr)) {
        // Long input goes in blocks that keep to the size m_mp3 was made for: 10000 frames become
        // 4608, 4608 and 784.
        const int n = int(std::min(frames - done, size_t(kBlockFrames)));
        m_pcm.resize(size_t(n) * size_t(channels));
        const BYTE *src = m_pending.data() + done * size_t(align);
        for (size_t i = 0; i < m_pcm.size(); ++i)
            m_pcm[i] = To16(src + i * size_t(bytes), bytes);
        // The interleaved call expects two channels, so mono takes the other one, with the same
        // samples passed as left and right. A result of 0 is normal: LAME keeps audio until a
        // frame is full, and DeliverMp3 then does nothing.
        int out = channels == 2
                      ? lame_encode_buffer_interleaved(m_lame, m_pcm.data(), n, m_mp3.data(), int(m_mp3.size()))
                      : lame_encode_buffer(m_lame, m_pcm.data(), m_pcm.data(), n, m_mp3.data(), int(m_mp3.size()));
        if (out < 0)
            return KV_STEP(E_FAIL);
        hr = DeliverMp3(m_mp3.data(), out);
        // Counted even if delivery failed, because LAME has already taken these frames; feeding
        // them again would repeat the sound.
        done += size_t(n);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(done * size_t(align)));
    return hr;
}

HRESULT CMp3Encoder::DeliverMp3(const BYTE *data, int len)
{
    if (len <= 0)
        return S_OK;
    CComRef<IMediaSample> out;
    // May wait until the downstream filter gives a buffer back.
    HRESULT hr = KV_STEP(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0));
    if (FAILED(hr))
        return hr;
    if (out->GetSize() < len)
        return KV_STEP(VFW_E_BUFFER_OVERFLOW);
    BYTE *dst = nullptr;
    out->GetPointer(&dst);
    memcpy(dst, data, size_t(len));
    out->SetActualDataLength(len);
    // Constant bit rate: the byte count gives the time.
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(m_pOutput->CurrentMediaType().Format());
    // Both times come from the running byte total, so rounding errors do not add up and each
    // sample starts where the last one stopped. At 128 kbit/s (16000 bytes per second) the first
    // 417 bytes last 260625 units, about 26 ms.
    REFERENCE_TIME start = m_rtStart + REFERENCE_TIME(m_bytesOut * 10000000ULL / wf->nAvgBytesPerSec);
    m_bytesOut += ULONGLONG(len);
    REFERENCE_TIME stop = m_rtStart + REFERENCE_TIME(m_bytesOut * 10000000ULL / wf->nAvgBytesPerSec);
    out->SetTime(&start, &stop);
    out->SetSyncPoint(TRUE);
    out->SetDiscontinuity(m_discontinuity);
    m_discontinuity = false;
    hr = m_pOutput->Deliver(out);
    return hr;
}

HRESULT CMp3Encoder::EndOfStream()
{
    if (m_lame && m_pOutput->IsConnected()) {
        // LAME still holds the last samples; they have to go out before the base class passes the
        // end of stream on, as nothing may follow it.
        int out = lame_encode_flush(m_lame, m_mp3.data(), int(m_mp3.size()));
        if (out > 0)
            DeliverMp3(m_mp3.data(), out);
    }
    return CTransformFilter::EndOfStream();
}

HRESULT CMp3Encoder::EndFlush()
{
    {
        // The lock keeps the encoder from being replaced while a sample is being encoded. The
        // inner block releases it before the base class passes the flush on. Restarting also takes
        // the start time anew from the first stamped sample after the flush.
        CAutoLock lock(&m_csReceive);
        if (m_lame) {
            HRESULT hr = StartStreaming();
            if (FAILED(hr))
                return hr;
        }
    }
    return CTransformFilter::EndFlush();
}
