/*
 * Combines up to one picture and one sound input into a container, encoding a stream first where
 * the derived filter's plan asks for it. Pause from Stopped runs BeginFile, which opens the
 * multiplexer and encoders; OnSample then encodes or wraps a sample, and its packets pass through
 * WriteOrHold to the multiplexer, whose output DrainOutput gives to WriteOutput. Sound waits in
 * m_heldSound until m_picturesEnd has passed its start. The last end of stream, or Stop, runs
 * Finish. Locks are taken in one order: the filter's, the inputs' m_csEncode (0 before 1), then
 * m_csMux, which guards the multiplexer, the held sound and the failure code.
 */
#include "platform/wine/filters/LibavMuxFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// The latest first picture (a quarter second) still taken as starting with the sound.
const REFERENCE_TIME kLateFirstPicture = 2500000;
// Sound held ahead of the pictures beyond this is written anyway: minutes of any coded sound,
// so a source whose pictures stall cannot take the memory.
const size_t kMostHeldSoundBytes = size_t(64) << 20;

// A packet time in units of num/den seconds as a reference time.
REFERENCE_TIME ReferenceTimeOf(long long time, LONG num, LONG den)
{
    // Packet time 50 in units of 1/25 second gives 50 * 1 * 10000000 / 25 = 20000000, two seconds.
    return REFERENCE_TIME(std::llround(double(time) * num * 10000000.0 / den));
}

}  // namespace

// ---- helpers ----

HRESULT LibavStep(HRESULT hr, const char *where, const char *call)
{
    if (SUCCEEDED(hr))
        return hr;
    const std::string text = std::string(call) + " [" + KvAvErrorText() + "]";
    return LogFailedStep(hr, where, text.c_str());
}

bool FrameRateFraction(double framesPerSecond, LONG *num, LONG *den)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(framesPerSecond > 0) || framesPerSecond > 1000)
        return false;
    for (LONG whole : {24L, 30L, 60L}) {
        const double ntsc = whole * 1000.0 / 1001.0;
        // The tolerance catches rounded rates: 29.97 is within 0.005 of 30000/1001 (29.97003) and
        // gets that exact fraction, while 30 is 0.03 away and falls through to the general case.
        if (std::fabs(framesPerSecond - ntsc) < 0.005) {
            *num = whole * 1000;
            *den = 1001;
            return true;
        }
    }
    // Other rates are taken to three decimals and reduced: 12.5 becomes 12500/1000, which 500
    // divides into 25/2.
    LONG n = LONG(std::lround(framesPerSecond * 1000)), d = 1000;
    for (LONG g : {1000L, 500L, 200L, 100L, 50L, 25L, 20L, 10L, 8L, 5L, 4L, 2L})
        if (n % g == 0 && d % g == 0) {
            n /= g;
            d /= g;
        }
    *num = n;
    *den = d;
    return true;
}

double FramesPerSecondOf(REFERENCE_TIME avgTimePerFrame)
{
    // A missing or negative frame time counts as 25 frames per second; 400000 gives the same
    // figure by division.
    return avgTimePerFrame > 0 ? 10000000.0 / double(avgTimePerFrame) : 25.0;
}

const WAVEFORMATEX *Pcm16Format(const CMediaType &mt)
{
    const WAVEFORMATEX *wf = UsableWaveFormat(mt);
    if (!wf || *mt.Subtype() != MEDIASUBTYPE_PCM || wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16)
        return nullptr;
    return wf;
}

int PictureLayoutOf(const CMediaType &mt)
{
    if (*mt.Type() != MEDIATYPE_Video || *mt.FormatType() != FORMAT_VideoInfo ||
        mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return -1;
    const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format())->bmiHeader;
    // A negative height, meaning rows stored top down, is accepted; OnSample handles both row
    // orders.
    if (bih.biCompression != BI_RGB || bih.biWidth <= 0 || bih.biHeight == 0)
        return -1;
    if (bih.biBitCount == 24 && *mt.Subtype() == MEDIASUBTYPE_RGB24)
        return KV_AV_PICTURE_BGR24;
    if (bih.biBitCount == 32 && *mt.Subtype() == MEDIASUBTYPE_RGB32)
        return KV_AV_PICTURE_BGRA;
    return -1;
}

void CCallRecord::Add(int slot, const std::string &values)
{
    CAutoLock lock(&m_lock);
    if (!m_text.empty())
        m_text += ' ';
    // Entries are separated by one space, so slot 0 with "a" and then slot 1 with "b" read as
    // "0(a) 1(b)".
    m_text += std::to_string(slot) + "(" + values + ")";
}

HRESULT CCallRecord::Copy(LPSTR text, ULONG size) const
{
    if (!text || size == 0)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    // The size counts the terminating null as well: five characters need a buffer of six. A short
    // buffer is left untouched, not filled with a cut text.
    if (m_text.size() + 1 > size)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    memcpy(text, m_text.c_str(), m_text.size() + 1);
    return S_OK;
}

// ---- CLibavMuxInputPin ----

CLibavMuxInputPin::CLibavMuxInputPin(CLibavMuxFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName)
    : CBaseInputPin(NAME("libav multiplexer input"), pFilter, pLock, phr, pName), m_pMux(pFilter)
{
}

HRESULT CLibavMuxInputPin::CheckMediaType(const CMediaType *pmt)
{
    return m_pMux->CheckPinType(this, pmt);
}

STDMETHODIMP CLibavMuxInputPin::Receive(IMediaSample *pSample)
{
    // The base class checks the streaming state and fills SampleProps, which OnSample reads. Its
    // S_FALSE during a flush goes back unchanged, so the sample is not written.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    return m_pMux->OnSample(this, pSample);
}

STDMETHODIMP CLibavMuxInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pMux->OnEndOfStream(this);
}

// ---- CLibavMuxFilter ----

CLibavMuxFilter::CLibavMuxFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid, phr),
      m_pInputs{new (std::nothrow) CLibavMuxInputPin(this, &m_csFilter, phr, L"Input 01"),
                new (std::nothrow) CLibavMuxInputPin(this, &m_csFilter, phr, L"Input 02")},
      m_muxer(nullptr),
      m_active(false),
      m_finished(false),
      m_failure(S_OK),
      m_holdSound(false),
      m_picturesEnd(0),
      m_heldBytes(0)
{
    if ((!m_pInputs[0] || !m_pInputs[1]) && phr)
        *phr = E_OUTOFMEMORY;
}

CLibavMuxFilter::~CLibavMuxFilter()
{
    // The encoders hang on the pins, so they have to be closed before the pins are deleted.
    CloseAll();
    delete m_pInputs[0];
    delete m_pInputs[1];
}

HRESULT CLibavMuxFilter::CheckPinType(CLibavMuxInputPin *pPin, const CMediaType *pmt)
{
    const bool video = *pmt->Type() == MEDIATYPE_Video;
    if (!video && *pmt->Type() != MEDIATYPE_Audio)
        return VFW_E_TYPE_NOT_ACCEPTED;
    CLibavMuxInputPin *other = pPin == m_pInputs[0] ? m_pInputs[1] : m_pInputs[0];
    // Each kind of stream may be connected once, on either pin. InputOf depends on this to find a
    // single answer.
    if (other->IsConnected() && other->IsVideo() == video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return CheckInput(video, pmt);
}

CLibavMuxInputPin *CLibavMuxFilter::InputOf(bool video)
{
    for (CLibavMuxInputPin *pin : m_pInputs)
        if (pin->IsConnected() && pin->IsVideo() == video)
            return pin;
    return nullptr;
}

int CLibavMuxFilter::GetPinCount()
{
    return OutputPin() ? 3 : 2;
}

CBasePin *CLibavMuxFilter::GetPin(int n)
{
    switch (n) {
    case 0:
    case 1:
        return m_pInputs[n];
    case 2:
        return OutputPin();
    default:
        return nullptr;
    }
}

STDMETHODIMP CLibavMuxFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) {
        // The file is begun before the base class activates the pins, so the encoders are in place
        // when the first sample arrives. Going from Running back to Paused skips this and carries
        // on with the same file.
        HRESULT hr = BeginFile();
        if (FAILED(hr)) {
            // The graph's Run fails with this code; a sample that still arrives is refused
            // with it too.
            CAutoLock mux(&m_csMux);
            // Set after BeginFile has returned, since BeginFile itself resets m_failure to S_OK.
            m_failure = hr;
            return hr;
        }
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CLibavMuxFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    // The base class stops the pins first; Finish then waits on the input locks for a sample still
    // being encoded. After a normal end of stream Finish has nothing left to do.
    HRESULT hr = CBaseFilter::Stop();
    // A stop without end of stream (a ranged conversion's end) still leaves a whole file.
    HRESULT hrFinish = Finish(false);
    return FAILED(hr) ? hr : hrFinish;
}

// Returns the streams to the unopened state, where an index of -1 makes OnSample refuse samples.
// Outside the destructor, the callers hold both input locks and the mux lock, so no encoder is
// closed while in use. It tolerates pins that could not be allocated.
void CLibavMuxFilter::CloseAll()
{
    for (CLibavMuxInputPin *pin : m_pInputs) {
        if (!pin)
            continue;
        if (pin->m_encoder)
            KvAvEncoderClose(pin->m_encoder);
        pin->m_encoder = nullptr;
        pin->m_index = -1;
    }
    if (m_muxer)
        KvAvMuxerClose(m_muxer);
    m_muxer = nullptr;
    m_heldSound.clear();
    m_heldBytes = 0;
    m_holdSound = false;
    m_picturesEnd = 0;
}

HRESULT CLibavMuxFilter::BeginFile()
{
    // Finish takes these locks in the same order, and OnSample takes its own input's lock before
    // the mux lock. Any other order could deadlock against a sample in progress.
    CAutoLock first(&m_pInputs[0]->m_csEncode), second(&m_pInputs[1]->m_csEncode), lock(&m_csMux);
    CloseAll();
    m_active = false;
    m_finished = false;
    m_failure = S_OK;
    CBasePin *out = OutputPin();
    const bool anyInput = m_pInputs[0]->IsConnected() || m_pInputs[1]->IsConnected();
    // With nothing to write, or nowhere to send it, the filter still pauses successfully. m_active
    // stays false, so samples are refused with VFW_E_WRONG_STATE and end of stream is ignored.
    if (!anyInput || (out && !out->IsConnected()))
        return S_OK;

    HRESULT hr = KV_AV_HR(KvAvMuxerOpen(MuxerFormat().c_str(), MuxerOptions().c_str(), &m_muxer));
    for (CLibavMuxInputPin *pin : m_pInputs) {
        pin->m_ended = false;
        pin->m_havePts = false;
        pin->m_lastPts = 0;
        pin->m_origin = 0;
        // The resets above this test run for unconnected pins too, and for both pins when the
        // multiplexer failed to open, so no times from an earlier file remain.
        if (FAILED(hr) || !pin->IsConnected())
            continue;
        LibavStreamPlan plan;
        hr = PlanStream(pin, &plan);
        if (FAILED(hr))
            break;
        // These pointers refer to strings inside plan and are good only for this pass of the loop,
        // so the open calls below must come before it ends.
        plan.encoder.codec = plan.stream.codec = plan.codec.c_str();
        plan.encoder.options = plan.options.empty() ? nullptr : plan.options.c_str();
        if (plan.encode) {
            hr = KV_AV_HR(KvAvEncoderOpen(&plan.encoder, &pin->m_encoder));
            if (SUCCEEDED(hr))
                hr = KV_AV_HR(KvAvMuxerAddEncoderStream(m_muxer, pin->m_encoder, &pin->m_index));
            pin->m_frameRateNum = plan.encoder.frameRateNum;
            pin->m_frameRateDen = plan.encoder.frameRateDen;
            pin->m_fillFrameGaps = plan.fillFrameGaps;
            // Video packets count frames, sound packets samples of the codec's rate.
            const int rate = plan.encoder.codecSampleRate > 0 ? plan.encoder.codecSampleRate : plan.encoder.sampleRate;
            // At 30000/1001 frames per second, a picture packet's unit is 1001/30000 second; for
            // sound at 48000 Hz it is 1/48000. WriteOrHold needs this to compare sound times with
            // the pictures.
            pin->m_timeNum = pin->IsVideo() ? plan.encoder.frameRateDen : 1;
            pin->m_timeDen = pin->IsVideo() ? plan.encoder.frameRateNum : rate;
        } else {
            hr = KV_AV_HR(KvAvMuxerAddStream(m_muxer, &plan.stream, &pin->m_index));
            // OnSample stamps unencoded packets in 100 ns units, so the plan's time base has to be
            // equal to 1/10000000 for ReferenceTimeOf to give the right time.
            pin->m_timeNum = plan.stream.timeBaseNum;
            pin->m_timeDen = plan.stream.timeBaseDen;
        }
    }
    CLibavMuxInputPin *video = InputOf(true), *audio = InputOf(false);
    // Holding makes sense only with both streams present and a usable sound time base; a single
    // stream has nothing to wait for, and ReferenceTimeOf divides by the denominator.
    m_holdSound = SUCCEEDED(hr) && video && audio && video->m_index >= 0 && audio->m_index >= 0 &&
                  audio->m_timeNum > 0 && audio->m_timeDen > 0;
    // Called last, so a refused plan or an encoder that will not open fails before the derived
    // filter creates its output.
    if (SUCCEEDED(hr))
        hr = OnFileBegin();
    if (FAILED(hr)) {
        CloseAll();
        return hr;
    }
    m_active = true;
    return S_OK;
}

HRESULT CLibavMuxFilter::WritePackets(CLibavMuxInputPin *pPin)
{
    // Unencoded streams have no encoder to empty; OnSample has already passed on their packet.
    if (!pPin->m_encoder)
        return S_OK;
    for (;;) {
        KvAvPacket packet;
        HRESULT hr = KV_AV_HR(KvAvEncoderReceive(pPin->m_encoder, &packet));
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;
        hr = WriteOrHold(pPin, packet);
        if (FAILED(hr))
            return hr;
    }
}

HRESULT CLibavMuxFilter::WriteOrHold(CLibavMuxInputPin *pPin, const KvAvPacket &packet)
{
    // Sound without a time cannot be compared with the pictures, so it is written at once, like
    // the pictures themselves.
    if (!m_holdSound || pPin->IsVideo() || packet.pts == KV_AV_NO_TIME)
        return KV_AV_HR(KvAvMuxerWrite(m_muxer, pPin->m_index, &packet));
    const REFERENCE_TIME time = ReferenceTimeOf(packet.pts, pPin->m_timeNum, pPin->m_timeDen);
    // The queue must be empty for a direct write; otherwise this packet would overtake sound held
    // earlier.
    if (m_heldSound.empty() && time < m_picturesEnd)
        return KV_AV_HR(KvAvMuxerWrite(m_muxer, pPin->m_index, &packet));
    // The bytes are copied because packet.data may point into the caller's media sample, which is
    // not ours after Receive returns. The stored pointer is cleared here and set to the copy again
    // in ReleaseSound.
    HeldPacket held{pPin->m_index, packet, std::vector<BYTE>(packet.data, packet.data + packet.size), time};
    held.packet.data = nullptr;
    m_heldBytes += held.bytes.size();
    m_heldSound.push_back(std::move(held));
    return ReleaseSound(false);
}

// Writes held sound from the front, in arrival order. With m_picturesEnd at 400000, packets
// starting at 0 and 213333 go out and one at 426667 stays. The byte limit overrides the wait, and
// all empties the queue whatever the times. The caller holds the mux lock.
HRESULT CLibavMuxFilter::ReleaseSound(bool all)
{
    while (!m_heldSound.empty() &&
           (all || m_heldSound.front().time < m_picturesEnd || m_heldBytes > kMostHeldSoundBytes)) {
        HeldPacket &held = m_heldSound.front();
        held.packet.data = held.bytes.data();
        HRESULT hr = KV_AV_HR(KvAvMuxerWrite(m_muxer, held.index, &held.packet));
        if (FAILED(hr))
            return hr;
        m_heldBytes -= held.bytes.size();
        m_heldSound.pop_front();
    }
    return S_OK;
}

HRESULT CLibavMuxFilter::DrainOutput()
{
    for (;;) {
        KvAvChunk chunk;
        HRESULT hr = KV_AV_HR(KvAvMuxerTakeOutput(m_muxer, &chunk));
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;
        hr = WriteOutput(chunk.offset, chunk.data, ULONG(chunk.size));
        if (FAILED(hr))
            return hr;
    }
}

HRESULT CLibavMuxFilter::OnSample(CLibavMuxInputPin *pPin, IMediaSample *pSample)
{
    (void)pSample;
    // The input's own lock keeps its encoder open while it encodes; the mux lock is taken only
    // for the multiplexer, so sound is encoded while a picture is.
    CAutoLock encoding(&pPin->m_csEncode);
    {
        // This lock is dropped again before encoding, so the other input can fail in the meantime;
        // m_failure is therefore tested a second time below. Finish cannot close this encoder, as
        // it needs the input lock held here.
        CAutoLock lock(&m_csMux);
        if (FAILED(m_failure))
            return m_failure;
        if (!m_active || m_finished || pPin->m_index < 0 || pPin->m_ended)
            return VFW_E_WRONG_STATE;
    }
    const AM_SAMPLE2_PROPERTIES *p = pPin->SampleProps();
    if (p->lActual <= 0)
        return S_OK;
    const bool timed = (p->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    const CMediaType &mt = pPin->CurrentMediaType();
    HRESULT hr = S_OK;
    if (pPin->m_encoder && pPin->IsVideo()) {
        // The cast relies on the derived filter's CheckInput accepting only VIDEOINFOHEADER
        // formats for encoded video.
        const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format())->bmiHeader;
        const LONG rows = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
        const LONG stride = LONG(DibRowBytes(bih.biWidth, bih.biBitCount));
        if (p->lActual < stride * rows)
            return KV_STEP(VFW_E_BUFFER_UNDERFLOW);
        // Frames of the encoder's rate from the sample's time, kept rising.
        LONGLONG pts = pPin->m_havePts ? pPin->m_lastPts + 1 : 0;
        // The sound is counted from 0 by its encoder. A first picture a little later (a
        // decoder's reordering delay, an edit list the splitter did not apply) is frame 0 too,
        // so both streams start together; a later one keeps its distance.
        if (timed && !pPin->m_havePts && p->tStart > 0 && p->tStart <= kLateFirstPicture)
            pPin->m_origin = p->tStart;
        if (timed) {
            const double exact =
                double(p->tStart - pPin->m_origin) * pPin->m_frameRateNum / (10000000.0 * pPin->m_frameRateDen);
            const LONGLONG fromTime = std::llround(exact);
            // Times that round to a frame already used fall back to the last frame plus one, so
            // pts strictly rises. At 25 frames per second with origin 400000, a picture at 800000
            // gives frame 1; a second one at the same time gives frame 2.
            if (!pPin->m_havePts || fromTime > pPin->m_lastPts)
                pts = fromTime;
        }
        // Up to a second of empty frames is filled; a longer jump in the times is kept as it is.
        const LONGLONG gapLimit = pPin->m_frameRateDen ? pPin->m_frameRateNum / pPin->m_frameRateDen + 1 : 0;
        // At 25 frames per second the limit is 26 empty frames. With last frame 10 and pts 14,
        // frames 11, 12 and 13 are sent without a picture.
        if (pPin->m_fillFrameGaps && pPin->m_havePts && pts - pPin->m_lastPts - 1 <= gapLimit)
            for (LONGLONG empty = pPin->m_lastPts + 1; empty < pts && SUCCEEDED(hr); ++empty)
                hr = KV_AV_HR(KvAvEncoderSendVideo(pPin->m_encoder, nullptr, 0, empty));
        pPin->m_lastPts = pts;
        pPin->m_havePts = true;
        // Bottom-up pictures are read from their last stored row with a negative stride, which
        // gives the encoder the top row first. For 640x480 at 24 bits that row starts at 479 *
        // 1920 = 919680 bytes.
        const BYTE *top = bih.biHeight > 0 ? p->pbBuffer + size_t(rows - 1) * size_t(stride) : p->pbBuffer;
        if (SUCCEEDED(hr))
            hr = KV_AV_HR(KvAvEncoderSendVideo(pPin->m_encoder, top, bih.biHeight > 0 ? -stride : stride, pts));
    } else if (pPin->m_encoder) {
        const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(mt.Format());
        // The count is in sample frames, not bytes: 4096 bytes of 16-bit stereo, with a block of
        // 4, make 1024.
        hr = KV_AV_HR(KvAvEncoderSendAudio(pPin->m_encoder, reinterpret_cast<const short *>(p->pbBuffer),
                                           int(p->lActual / wf->nBlockAlign)));
    }
    CAutoLock lock(&m_csMux);
    // The other input may have failed while this one was encoding, in which case nothing more goes
    // into the multiplexer.
    if (SUCCEEDED(hr) && FAILED(m_failure))
        return m_failure;
    if (SUCCEEDED(hr) && pPin->IsVideo()) {
        // The pictures now reach the end of this one: the sound before it may follow.
        REFERENCE_TIME end = m_picturesEnd;
        // The end of an encoded picture is the start of the next frame: after frame 0 at 25 frames
        // per second it is 400000.
        if (pPin->m_encoder)
            end = ReferenceTimeOf(pPin->m_lastPts + 1, pPin->m_frameRateDen, pPin->m_frameRateNum);
        else if (timed)
            end = (p->dwSampleFlags & AM_SAMPLE_STOPVALID) && p->tStop > p->tStart ? p->tStop : p->tStart;
        // Taking the maximum keeps the mark from moving back when a picture's time is earlier than
        // that of the one before.
        m_picturesEnd = std::max(m_picturesEnd, end);
        hr = ReleaseSound(false);
    }
    if (SUCCEEDED(hr) && !pPin->m_encoder) {
        KvAvPacket packet = {};
        packet.data = p->pbBuffer;
        packet.size = int(p->lActual);
        // The sample's start time serves as both presentation and decoding time, since the sample
        // carries no separate decoding time.
        packet.pts = packet.dts = timed ? p->tStart : KV_AV_NO_TIME;
        packet.duration = timed && (p->dwSampleFlags & AM_SAMPLE_STOPVALID) ? p->tStop - p->tStart : 0;
        packet.keyFrame = (p->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0;
        hr = WriteOrHold(pPin, packet);
    }
    if (SUCCEEDED(hr))
        hr = WritePackets(pPin);
    if (SUCCEEDED(hr))
        hr = DrainOutput();
    NoteFailure(hr);
    return hr;
}

// Keeps the first failure and raises EC_ERRORABORT once for it; later calls change nothing.
// OnSample returns the kept code for samples that follow. The caller holds the mux lock, which
// guards m_failure.
void CLibavMuxFilter::NoteFailure(HRESULT hr)
{
    if (FAILED(hr) && SUCCEEDED(m_failure)) {
        m_failure = hr;
        NotifyEvent(EC_ERRORABORT, hr, 0);
    }
}

HRESULT CLibavMuxFilter::OnEndOfStream(CLibavMuxInputPin *pPin)
{
    {
        CAutoLock lock(&m_csMux);
        if (pPin->m_ended || !m_active)
            return S_OK;
        pPin->m_ended = true;
        // With the pictures ended, the rest of the sound is the file's.
        if (pPin->IsVideo() && m_holdSound) {
            m_holdSound = false;
            HRESULT hr = ReleaseSound(true);
            if (SUCCEEDED(hr))
                hr = DrainOutput();
            NoteFailure(hr);
            if (FAILED(hr))
                return hr;
        }
        // The file waits for the other input unless that one has ended or was never given a
        // stream. With one input connected, its own end is enough.
        for (CLibavMuxInputPin *pin : m_pInputs)
            if (pin->m_index >= 0 && !pin->m_ended)
                return S_OK;
    }
    // The mux lock is released by now because Finish takes the input locks first. Holding it here
    // would deadlock with an OnSample that has its input lock and wants the mux lock.
    HRESULT hr = Finish(true);
    CBasePin *out = OutputPin();
    HRESULT hrEos = out && out->IsConnected() ? static_cast<CBaseOutputPin *>(out)->DeliverEndOfStream() : S_OK;
    return FAILED(hr) ? hr : hrEos;
}

HRESULT CLibavMuxFilter::Finish(bool endOfStream)
{
    CAutoLock first(&m_pInputs[0]->m_csEncode), second(&m_pInputs[1]->m_csEncode), lock(&m_csMux);
    if (!m_active || m_finished)
        return S_OK;
    // Both flags change before any work, so the file is finished once: a Stop after end of stream
    // finds m_active false and returns S_OK.
    m_finished = true;
    m_active = false;
    // An earlier failure skips flushing and writing, but OnFileEnd and CloseAll below still run,
    // so the output and the encoders are released.
    HRESULT hr = m_failure;
    const bool canWrite = endOfStream || CanWriteAfterStop();
    for (CLibavMuxInputPin *pin : m_pInputs) {
        if (FAILED(hr) || !pin->m_encoder)
            continue;
        hr = KV_AV_HR(KvAvEncoderFlush(pin->m_encoder));
        if (SUCCEEDED(hr))
            hr = WritePackets(pin);
    }
    // At the end of both streams all the sound is the file's; at a stop, only what the
    // pictures reached.
    if (SUCCEEDED(hr))
        hr = ReleaseSound(endOfStream);
    m_heldSound.clear();
    m_heldBytes = 0;
    // Finishing comes after the last packets and before the final drain, which collects whatever
    // output the multiplexer produces while finishing.
    if (SUCCEEDED(hr))
        hr = KV_AV_HR(KvAvMuxerFinish(m_muxer));
    // After Stop a sink that takes no more writes cannot be finished; what it has is kept.
    if (SUCCEEDED(hr) && canWrite)
        hr = DrainOutput();
    // Called before CloseAll and whatever the result so far, giving the derived filter its chance
    // to close its output.
    HRESULT hrEnd = OnFileEnd(endOfStream);
    CloseAll();
    if (FAILED(hr) && endOfStream)
        NotifyEvent(EC_ERRORABORT, hr, 0);
    return FAILED(hr) ? hr : hrEnd;
}
