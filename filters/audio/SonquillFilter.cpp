#include "filters/audio/SonquillFilter.h"

#include <new>

#include "filters/audio/SonquillFormat.h"
#include "filters/audio/pcm/ChannelMode.h"
#include "filters/audio/pcm/LeadingSilence.h"
#include "filters/audio/pcm/PcmShape.h"
#include "filters/common/RangeGate.h"
#include "base/log/StepLog.h"

static_assert(sizeof(WAVEFORMATEX) == 18, "the filter keeps wave formats as 18-byte records");

using namespace sonquill;

namespace {

// Buffers of variable-size input streams are at least this large.
const long kMinVariableBuffer = 102400;

}  // namespace

CUnknown *WINAPI CSonquillFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    CSonquillFilter *filter = new (std::nothrow) CSonquillFilter(pUnk, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CSonquillFilter::CSonquillFilter(LPUNKNOWN pUnk, HRESULT *)
    : CTransformFilter(nullptr, pUnk, CLSID_Sonquill),
      m_wfxIn(),
      m_channelMask(0),
      m_wfxSource(),
      m_wfxOut(),
      m_hStream(nullptr),
      m_bDeliver(TRUE),
      m_rtRangeStart(0),
      m_rtRangeStop(kv::kRangeStopDefault),
      m_nSampleRate(0),
      m_nChannels(0),
      m_nBitsPerSample(0),
      m_nChannelMode(SonquillNoSwap),
      m_bCheckFormat(FALSE),
      m_cbIn(0),
      m_cbOut(0),
      m_nSamplesOut(0),
      m_rtLastStart(0),
      m_rtLastStop(0),
      m_bLeadingSilence(1),
      m_wfxStream(),
      m_rtNextIn(0)
{
}

CSonquillFilter::~CSonquillFilter() { CloseStream(); }

STDMETHODIMP CSonquillFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ISonquillConfig)
        return GetInterface(static_cast<ISonquillConfig *>(this), ppv);
    if (riid == IID_IDeliveryCount)
        return GetInterface(static_cast<IDeliveryCount *>(this), ppv);
    if (riid == IID_IFirstSampleGate)
        return GetInterface(static_cast<IFirstSampleGate *>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages *>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CTransformInputPin *CSonquillFilter::CreateInputPin(HRESULT *phr)
{
    return new (std::nothrow) CTransformInputPin(NAME("Sonquill input pin"), this, phr, L"SQ_in");
}

CTransformOutputPin *CSonquillFilter::CreateOutputPin(HRESULT *phr)
{
    return new (std::nothrow) CTransformOutputPin(NAME("Sonquill output pin"), this, phr, L"SQ_out");
}

// ---- media types ----

HRESULT CSonquillFilter::CheckInputType(const CMediaType *mtIn) { return ReadPcmType(mtIn, nullptr); }

HRESULT CSonquillFilter::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    if (!mtIn || !mtOut)
        return E_POINTER;
    WAVEFORMATEX in, out;
    HRESULT hr = ReadPcmType(mtIn, &in);
    if (hr != S_OK)
        return hr;
    hr = ReadPcmOutputType(mtOut, &out);
    if (hr != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A pair the platform cannot convert is refused here, so no run can start that would
    // have to pass audio unconverted under an output type announcing something else.
    const WAVEFORMATEX source = ConverterSource(in);
    if (!SameFormat(source, out))
        return QueryAcmConversion(source, out);
    return S_OK;
}

HRESULT CSonquillFilter::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (iPosition < 0)
        return E_INVALIDARG;

    CAutoLock lock(&m_csSettings);
    // Position 0 is the format asked for; the others only its variants in the free parts.
    WAVEFORMATEX wfx = m_wfxOut;
    if (iPosition > 0) {
        const std::vector<PcmShape> choices = OutputChoices(ShapeOf(m_wfxOut), m_freeParts);
        if (size_t(iPosition) >= choices.size())
            return VFW_S_NO_MORE_ITEMS;
        wfx = MakePcmFormat(choices[size_t(iPosition)]);
    }
    HRESULT hr = pmt->Set(m_pInput->CurrentMediaType());
    if (FAILED(hr))
        return hr;
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx)))
        return E_OUTOFMEMORY;
    // One sample is one output block, not whatever the input's was.
    pmt->SetSampleSize(wfx.nBlockAlign);
    return S_OK;
}

HRESULT CSonquillFilter::CompleteConnect(PIN_DIRECTION dir, IPin *)
{
    CAutoLock lock(&m_csSettings);
    if (dir == PINDIR_INPUT) {
        WAVEFORMATEX wfx;
        uint32_t mask = 0;
        HRESULT hr = ReadPcmType(&m_pInput->CurrentMediaType(), &wfx, &mask);
        if (FAILED(hr))
            return hr;
        SetInputFormat(wfx, mask);
        m_wfxOut = m_wfxSource;
        if (m_nChannels != 0) {
            // Parts of the request never given (0) take the input's values.
            PcmShape shape = ShapeOf(m_wfxSource);
            shape.channels = DWORD(m_nChannels);
            if (m_nSampleRate > 0)
                shape.rate = DWORD(m_nSampleRate);
            if (m_nBitsPerSample > 0)
                shape.bits = DWORD(m_nBitsPerSample);
            m_wfxOut = MakePcmFormat(shape);
        }
    } else {
        HRESULT hr = ReadPcmOutputType(&m_pOutput->CurrentMediaType(), &m_wfxOut);
        if (FAILED(hr))
            return hr;
    }
    m_nSampleRate = LONG(m_wfxOut.nSamplesPerSec);
    m_nChannels = m_wfxOut.nChannels;
    m_nBitsPerSample = m_wfxOut.wBitsPerSample;
    return S_OK;
}

HRESULT CSonquillFilter::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (!pAlloc || !pProp)
        return E_POINTER;
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;

    // One second of output per buffer, and two buffers so every delivery gets a sample of
    // its own while the one before may still be held downstream.
    long cbBuffer = long(m_wfxOut.nAvgBytesPerSec);
    if (!m_pInput->CurrentMediaType().IsFixedSize() && cbBuffer < kMinVariableBuffer)
        cbBuffer = kMinVariableBuffer;
    if (pProp->cbBuffer < cbBuffer)
        pProp->cbBuffer = cbBuffer;
    if (pProp->cBuffers < 2)
        pProp->cBuffers = 2;
    if (pProp->cbAlign < 1)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < 1 || actual.cbBuffer < cbBuffer)
        return E_FAIL;
    return S_OK;
}

// ---- streaming ----

void CSonquillFilter::SetInputFormat(const WAVEFORMATEX &wfx, uint32_t channelMask)
{
    m_wfxIn = wfx;
    m_channelMask = channelMask;
    m_wfxSource = ConverterSource(wfx);
    if (!PlanStereoMix(wfx.nChannels, channelMask, &m_mix))
        m_mix = StereoMix();
}

HRESULT CSonquillFilter::OpenStream()
{
    CloseStream();
    DWORD maxFormat = 0;
    MMRESULT mr = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxFormat);
    if (mr != MMSYSERR_NOERROR)
        return LogFailedStep(VFW_E_UNSUPPORTED_AUDIO, KV_HERE, "acmMetrics(ACM_METRIC_MAX_SIZE_FORMAT)");
    WAVEFORMATEX src = m_wfxSource, dst = m_wfxStream;
    mr = acmStreamOpen(&m_hStream, nullptr, &src, &dst, nullptr, 0, 0, 0);
    if (mr != MMSYSERR_NOERROR) {
        m_hStream = nullptr;
        return LogFailedStep(VFW_E_UNSUPPORTED_AUDIO, KV_HERE, "acmStreamOpen(&m_hStream, ...)");
    }
    return S_OK;
}

void CSonquillFilter::CloseStream()
{
    if (m_hStream) {
        acmStreamClose(m_hStream, 0);
        m_hStream = nullptr;
    }
}

HRESULT CSonquillFilter::StartStreaming()
{
    CAutoLock lock(&m_csSettings);
    ResetFirstSample();
    m_cbIn = 0;
    m_cbOut = 0;
    m_nSamplesOut = 0;
    CloseStream();
    // The run converts to what the output connection announces, whatever was asked since.
    HRESULT hr = ReadPcmOutputType(&m_pOutput->CurrentMediaType(), &m_wfxStream);
    if (FAILED(hr))
        return hr;
    if (!SameFormat(m_wfxSource, m_wfxStream)) {
        hr = OpenStream();
        if (FAILED(hr))
            return hr;
    }
    m_bCheckFormat = TRUE;
    m_rtLastStart = 0;
    m_rtLastStop = 0;
    m_rtNextIn = 0;
    return S_OK;
}

HRESULT CSonquillFilter::StopStreaming()
{
    CAutoLock lock(&m_csSettings);
    CloseStream();
    std::vector<BYTE>().swap(m_mixBuf);
    return S_OK;
}

HRESULT CSonquillFilter::EndOfStream() { return CTransformFilter::EndOfStream(); }

void CSonquillFilter::NoteSkipped()
{
    m_bSampleSkipped = TRUE;
    if (!m_bQualityChanged) {
        NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        m_bQualityChanged = TRUE;
    }
}

HRESULT CSonquillFilter::RecheckInputFormat(const AM_MEDIA_TYPE *pSampleType)
{
    CMediaType upstream;
    const AM_MEDIA_TYPE *pmt = pSampleType;
    if (!pmt) {
        IPin *peer = m_pInput->GetConnected();
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        AM_MEDIA_TYPE mt = {};
        HRESULT hr = KV_STEP(peer->ConnectionMediaType(&mt));
        if (FAILED(hr))
            return hr;
        hr = upstream.Set(mt);
        FreeMediaType(mt);
        if (FAILED(hr))
            return hr;
        pmt = &upstream;
    }
    WAVEFORMATEX wfx;
    uint32_t mask = 0;
    HRESULT hr = KV_STEP(ReadPcmType(pmt, &wfx, &mask));
    if (FAILED(hr))
        return hr;
    if (SameFormat(wfx, m_wfxIn) && mask == m_channelMask)
        return S_OK;
    SetInputFormat(wfx, mask);
    CloseStream();
    if (SameFormat(m_wfxSource, m_wfxStream))
        return S_OK;
    return OpenStream();
}

HRESULT CSonquillFilter::GetOutputSample(REFERENCE_TIME start, REFERENCE_TIME stop, BOOL bDiscontinuity,
                                         BOOL bPreroll, IMediaSample **ppOut)
{
    IMediaSample *pOut = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    pOut->SetTime(&start, &stop);
    pOut->SetMediaTime(nullptr, nullptr);
    pOut->SetSyncPoint(TRUE);
    pOut->SetDiscontinuity(bDiscontinuity);
    pOut->SetPreroll(bPreroll);
    *ppOut = pOut;
    return S_OK;
}

HRESULT CSonquillFilter::DeliverLeadingSilence(REFERENCE_TIME start)
{
    // The first chunk spans one output buffer; its size is known once a buffer is at hand.
    IMediaSample *pOut = nullptr;
    HRESULT hr = GetOutputSample(0, 0, FALSE, FALSE, &pOut);
    if (FAILED(hr))
        return hr;
    std::vector<SilenceChunk> chunks = PlanLeadingSilence(m_rtLastStop, start, DWORD(pOut->GetSize()),
                                                          m_wfxStream.nAvgBytesPerSec, m_wfxStream.nBlockAlign);
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!pOut) {
            hr = GetOutputSample(0, 0, FALSE, FALSE, &pOut);
            if (FAILED(hr))
                return hr;
        }
        const SilenceChunk &c = chunks[i];
        BYTE *p = nullptr;
        hr = KV_STEP(pOut->GetPointer(&p));
        if (FAILED(hr) || !p) {
            pOut->Release();
            return FAILED(hr) ? hr : E_POINTER;
        }
        long bytes = long(c.bytes) < pOut->GetSize() ? long(c.bytes) : pOut->GetSize();
        FillSilence(p, DWORD(bytes), m_wfxStream.wBitsPerSample);
        REFERENCE_TIME s = c.start, e = c.stop;
        pOut->SetTime(&s, &e);
        pOut->SetActualDataLength(bytes);
        // The next filter's answer to padding does not decide anything; the audio that
        // follows will meet any refusal on its own. A refusal is still logged.
        KV_STEP(m_pOutput->Deliver(pOut));
        pOut->Release();
        pOut = nullptr;
        m_cbOut += bytes;
        ++m_nSamplesOut;
        m_rtLastStop = c.stop;
    }
    if (pOut)
        pOut->Release();
    return S_OK;
}

bool CSonquillFilter::ConvertPiece(const BYTE *pSrc, long cbSrc, BYTE *pDst, long cbDst, long *pUsed, long *pMade)
{
    *pUsed = 0;
    *pMade = 0;
    // Offer only as much source as the output buffer holds, so every piece ends on a whole
    // conversion and no frame is lost where the buffers meet.
    DWORD srcLength = DWORD(cbSrc), srcFit = 0;
    if (acmStreamSize(m_hStream, DWORD(cbDst), &srcFit, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR &&
        srcFit < srcLength) {
        srcFit -= srcFit % m_wfxSource.nBlockAlign;
        if (srcFit > 0)
            srcLength = srcFit;
    }
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = sizeof(ash);
    ash.pbSrc = const_cast<BYTE *>(pSrc);
    ash.cbSrcLength = srcLength;
    ash.pbDst = pDst;
    ash.cbDstLength = DWORD(cbDst);
    MMRESULT mr = acmStreamPrepareHeader(m_hStream, &ash, 0);
    if (mr == MMSYSERR_NOERROR) {
        mr = acmStreamConvert(m_hStream, &ash, ACM_STREAMCONVERTF_BLOCKALIGN);
        if (mr == MMSYSERR_NOERROR) {
            *pUsed = long(ash.cbSrcLengthUsed);
            *pMade = long(ash.cbDstLengthUsed);
        }
        // Unpreparing wants the lengths the header was prepared with.
        ash.cbSrcLength = srcLength;
        ash.cbDstLength = DWORD(cbDst);
        acmStreamUnprepareHeader(m_hStream, &ash, 0);
    }
    if (mr != MMSYSERR_NOERROR) {
        LogFailedStep(E_FAIL, KV_HERE, "acmStreamConvert(m_hStream, &ash, ACM_STREAMCONVERTF_BLOCKALIGN)");
        return false;
    }
    return true;
}

HRESULT CSonquillFilter::ConvertAndDeliver(const BYTE *pIn, long cbIn, const SampleTimes &times,
                                           BOOL bDiscontinuity, BOOL bPreroll)
{
    // More than two channels are folded into stereo first; the rest works on that.
    if (m_mix.channels && cbIn > 0) {
        const size_t frames = size_t(cbIn) / m_wfxIn.nBlockAlign;
        try {
            m_mixBuf.resize(frames * m_wfxSource.nBlockAlign);
        } catch (const std::bad_alloc &) {
            return KV_STEP(E_OUTOFMEMORY);
        }
        MixToStereo(pIn, frames, m_wfxIn.wBitsPerSample, m_mix, m_mixBuf.data());
        pIn = m_mixBuf.data();
        cbIn = long(m_mixBuf.size());
    }
    const DWORD outRate = m_wfxStream.nAvgBytesPerSec;
    const bool applyMode = m_nChannelMode != SonquillNoSwap && m_wfxSource.nChannels == 2 &&
                           m_wfxStream.nChannels == 2 && m_wfxSource.wBitsPerSample != 24;
    const DWORD srcBlock = m_wfxSource.nBlockAlign;
    long consumed = 0;
    LONGLONG produced = 0;  // output bytes of this input sample so far
    HRESULT hr = S_OK;
    // Loop until the input is used up: one input sample may hold more than one output buffer.
    do {
        REFERENCE_TIME pieceStart = times.start + BytesToTime(ULONGLONG(produced), outRate);
        IMediaSample *pOut = nullptr;
        hr = GetOutputSample(pieceStart, pieceStart, bDiscontinuity, bPreroll, &pOut);
        if (FAILED(hr))
            return hr;
        bDiscontinuity = FALSE;
        BYTE *pDst = nullptr;
        hr = KV_STEP(pOut->GetPointer(&pDst));
        if (FAILED(hr) || !pDst) {
            pOut->Release();
            return FAILED(hr) ? hr : E_POINTER;
        }
        const long cbDst = pOut->GetSize();
        long used = 0, made = 0;
        bool failed = false;
        if (!m_hStream) {
            made = (cbIn - consumed) < cbDst ? (cbIn - consumed) : cbDst;
            memcpy(pDst, pIn + consumed, size_t(made));
            used = made;
        } else {
            failed = !ConvertPiece(pIn + consumed, cbIn - consumed, pDst, cbDst, &used, &made);
        }
        if (made > 0 && applyMode)
            ApplyChannelMode(pDst, size_t(made), m_wfxStream.wBitsPerSample / 8, m_nChannelMode);
        consumed += used;
        produced += made;
        // The last piece ends where the input sample ends; those before it where their bytes do.
        bool last = consumed >= cbIn ||
                    (m_hStream && (failed || used == 0 || DWORD(cbIn - consumed) < srcBlock));
        REFERENCE_TIME pieceStop = last ? times.stop : times.start + BytesToTime(ULONGLONG(produced), outRate);
        if (pieceStop < pieceStart)
            pieceStop = pieceStart;
        pOut->SetTime(&pieceStart, &pieceStop);
        pOut->SetActualDataLength(made);
        m_cbOut += made;
        ++m_nSamplesOut;
        hr = m_pOutput->Deliver(pOut);
        pOut->Release();
        if (hr != S_OK || last)
            break;
    } while (true);
    return hr;
}

HRESULT CSonquillFilter::Receive(IMediaSample *pSample)
{
    if (!m_pOutput || !m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const AM_SAMPLE2_PROPERTIES *props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(pSample);

    CAutoLock lock(&m_csSettings);
    BYTE *pIn = nullptr;
    HRESULT hr = pSample->GetPointer(&pIn);
    if (FAILED(hr))
        return hr;
    const long cbIn = pSample->GetActualDataLength();

    // A type attached to the sample is taken at once, also when the sample is dropped below,
    // so the samples after it are read in their real format. It is newer than the
    // connection's, which then needs no second look.
    if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
        m_bCheckFormat = FALSE;
        hr = RecheckInputFormat(props->pMediaType);
        if (FAILED(hr)) {
            // Audio the run cannot convert must not pass as if it were converted.
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
    }

    // A sample without times continues where the one before ended.
    const DWORD inRate = m_wfxIn.nAvgBytesPerSec;
    SampleTimes t;
    if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) {
        t.start = props->tStart;
        t.stop = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? props->tStop : t.start;
    } else {
        t.start = m_rtNextIn;
        t.stop = t.start;
    }
    if (t.stop < t.start || !(props->dwSampleFlags & AM_SAMPLE_STOPVALID))
        t.stop = t.start + BytesToTime(ULONGLONG(cbIn > 0 ? cbIn : 0), inRate);
    m_rtNextIn = t.stop;

    // Every sample has times by now, so the gate never takes the untimed branch. A dropped
    // sample is consumed (S_OK) and marks the next delivered one as a discontinuity.
    NoteSampleStart(t.start);
    kv::RangeGateInput gate;
    {
        CAutoLock lockGate(&m_csGate);
        gate = kv::RangeGateInput{m_bDeliver != FALSE, m_rtRangeStart, m_rtRangeStop, true, t.start};
    }
    const kv::RangeGateDecision decision = kv::DecideRangeGate(gate);
    if (decision.drop) {
        NoteSkipped();
        return S_OK;
    }
    t.start -= decision.shift;
    t.stop -= decision.shift;

    // The upstream filter may have settled its format only after connecting.
    if (m_bCheckFormat) {
        m_bCheckFormat = FALSE;
        hr = RecheckInputFormat(nullptr);
        if (FAILED(hr)) {
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
    }
    m_cbIn += cbIn;

    if (m_rtLastStop == 0 && !WantsLeadingSilence(t.start, m_bLeadingSilence != 0, gate.rangeStart))
        m_rtLastStop = t.start;
    if (m_rtLastStop == 0) {
        hr = DeliverLeadingSilence(t.start);
        if (FAILED(hr))
            return hr;
    }

    WaitForPictures(t.start);
    BOOL discontinuity = ((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) || m_bSampleSkipped) ? TRUE : FALSE;
    BOOL preroll = (props->dwSampleFlags & AM_SAMPLE_PREROLL) ? TRUE : FALSE;
    hr = ConvertAndDeliver(pIn, cbIn, t, discontinuity, preroll);
    if (SUCCEEDED(hr))
        m_rtDeliveredEnd.store(t.stop);
    m_bSampleSkipped = FALSE;
    m_rtLastStart = t.start;
    m_rtLastStop = t.stop;
    // The first sample past the range's stop has gone out: the stream ends behind it, and the
    // graph completes once every stream has ended. The abort is queued before that completion.
    if (decision.raiseAbort) {
        NotifyEvent(EC_USERABORT, 0, 0);
        EndOutputStream();
    }
    return hr;
}

// ---- ISpecifyPropertyPages ----

STDMETHODIMP CSonquillFilter::GetPages(CAUUID *pPages)
{
    if (!pPages)
        return E_POINTER;
    pPages->cElems = 1;
    pPages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) {
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->pElems[0] = CLSID_SonquillPage;
    return S_OK;
}

// ---- ISonquillConfig ----
// The getters read without the settings lock: a sample in progress may be blocked downstream
// (a paused renderer), and the page or the analysis must not wait for it.

STDMETHODIMP CSonquillFilter::SetOutputFormat(LONG sampleRate, LONG channels, LONG bitsPerSample)
{
    if (channels > LONG(kMaxChannels) || (bitsPerSample > 0 && !IsSupportedBits(DWORD(bitsPerSample))) ||
        sampleRate > LONG(kMaxRate))
        return E_INVALIDARG;
    CAutoLock lock(&m_csSettings);
    // No channels asked for is the source's whole format: every part of it free.
    m_freeParts = channels <= 0 ? FreeParts{true, true, true} : FreeParts{sampleRate <= 0, false, bitsPerSample <= 0};
    if (channels == 0 && m_pInput && m_pInput->IsConnected()) {
        m_wfxOut = m_wfxSource;
    } else {
        if (sampleRate > 0)
            m_nSampleRate = sampleRate;
        if (channels > 0)
            m_nChannels = channels;
        if (bitsPerSample > 0)
            m_nBitsPerSample = bitsPerSample;
        PcmShape shape{DWORD(m_nSampleRate > 0 ? m_nSampleRate : 0), DWORD(m_nChannels > 0 ? m_nChannels : 0),
                       DWORD(m_nBitsPerSample > 0 ? m_nBitsPerSample : 0)};
        m_wfxOut = MakePcmFormat(shape);
    }
    m_nSampleRate = LONG(m_wfxOut.nSamplesPerSec);
    m_nChannels = m_wfxOut.nChannels;
    m_nBitsPerSample = m_wfxOut.wBitsPerSample;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::GetOutputFormat(LONG *sampleRate, LONG *channels, LONG *bitsPerSample)
{
    if (!sampleRate || !channels || !bitsPerSample)
        return E_POINTER;
    *sampleRate = m_nSampleRate;
    *channels = m_nChannels;
    *bitsPerSample = m_nBitsPerSample;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::SetChannelMode(LONG mode)
{
    CAutoLock lock(&m_csSettings);
    m_nChannelMode = mode;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::GetChannelMode(LONG *mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_nChannelMode;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::GetInputFormat(WAVEFORMATEX *format)
{
    if (!format)
        return E_POINTER;
    *format = m_wfxIn;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::EnableDelivery(BOOL enable)
{
    CAutoLock gate(&m_csGate);
    m_bDeliver = enable;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::SetRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    CAutoLock gate(&m_csGate);
    m_rtRangeStart = start;
    m_rtRangeStop = stop;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::GetDeliveredSamples(LONGLONG *count)
{
    if (!count)
        return E_POINTER;
    *count = m_nSamplesOut.load();
    return S_OK;
}

STDMETHODIMP CSonquillFilter::EndDelivery()
{
    // A sample waiting for the pictures goes out now, ahead of the end.
    m_paceReleased.store(true);
    return EndOutputStreamNow();
}

STDMETHODIMP CSonquillFilter::GetDeliveredEnd(REFERENCE_TIME *end)
{
    if (!end)
        return E_POINTER;
    *end = m_rtDeliveredEnd.load();
    if (OutputStreamEnded())
        return S_FALSE;
    return *end < 0 ? E_FAIL : S_OK;
}

STDMETHODIMP CSonquillFilter::PaceBehind(IDeliveryCount *leader, REFERENCE_TIME lead)
{
    if (leader == static_cast<IDeliveryCount *>(this) || lead < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_csPace);
    m_pPaceLeader = leader;
    m_rtPaceLead = lead;
    return S_OK;
}

STDMETHODIMP CSonquillFilter::Pause()
{
    if (m_State == State_Stopped) {
        m_paceReleased.store(false);
        m_paceGaveUp = false;
        m_rtDeliveredEnd.store(-1);
    }
    return CTransformFilter::Pause();
}

STDMETHODIMP CSonquillFilter::Stop()
{
    // The streaming thread leaves a wait for the pictures before the stop takes its lock.
    m_paceReleased.store(true);
    return CTransformFilter::Stop();
}

void CSonquillFilter::WaitForPictures(REFERENCE_TIME start)
{
    // Pictures that stand still this long while the sound waits come from a source that hands
    // both streams out on one thread: the sound then runs unpaced for the rest of the run.
    constexpr DWORD kStalledPicturesMs = 2000;
    CComRef<IDeliveryCount> leader;
    REFERENCE_TIME lead = 0;
    {
        CAutoLock lock(&m_csPace);
        leader = m_pPaceLeader;
        lead = m_rtPaceLead;
    }
    if (!leader || m_paceGaveUp)
        return;
    REFERENCE_TIME seen = -1;
    DWORD since = GetTickCount();
    while (!m_paceReleased.load() && !m_pInput->IsFlushing()) {
        REFERENCE_TIME end = -1;
        const HRESULT hr = leader->GetDeliveredEnd(&end);
        // The pictures have ended (S_FALSE) or cannot tell: nothing to wait for.
        if (hr != S_OK && hr != E_FAIL)
            return;
        if (start <= (end > 0 ? end : 0) + lead)
            return;
        const DWORD now = GetTickCount();
        if (end != seen) {
            seen = end;
            since = now;
        } else if (now - since >= kStalledPicturesMs) {
            m_paceGaveUp = true;
            KV_PROGRESS("the pictures stalled at %lld while the sound waited; the sound runs unpaced",
                        static_cast<long long>(end));
            return;
        }
        Sleep(1);
    }
}

STDMETHODIMP CSonquillFilter::GetFirstSampleTime(REFERENCE_TIME *time)
{
    if (!time)
        return E_POINTER;
    // Any start counts, 0 and earlier too.
    return FirstSampleArrived(time) ? S_OK : E_FAIL;
}
