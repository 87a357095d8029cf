/*
 * Joins one input pin to one output pin and runs the derived class's Transform on the media
 * samples in between. The pins forward connection, type, flush and stream calls to the filter,
 * which makes both of them in GetPin. m_csFilter covers state changes and flushes, m_csReceive
 * covers samples and end of stream, and the filter lock is taken first where both are needed. The
 * input has to be connected before the output, whose types depend on it. After an early end of the
 * output, input is still consumed until a flush or a stop resets m_bEndedEarly.
 */
#include "platform/dshow/TransformFilter.h"

#include <new>

#include "base/log/StepLog.h"
#include "base/ComRef.h"

// ---- CTransformInputPin ----

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter *pTransformFilter, HRESULT *phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

HRESULT CTransformInputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin *pReceivePin)
{
    // The filter is asked before the base class, so its refusal leaves the base class's part of
    // the connection undone.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType *pmt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    // S_FALSE counts as a refusal too, hence the test against S_OK and not FAILED.
    if (hr != S_OK)
        return hr;
    CTransformOutputPin *out = m_pTransformFilter->m_pOutput;
    // When the input is connected anew under a connected output, the new type must also convert to
    // the type already agreed downstream.
    if (out && out->IsConnected())
        return m_pTransformFilter->CheckTransform(pmt, &out->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType *pmt)
{
    // The base class stores the type first, so the filter can already read it from the pin in its
    // own SetMediaType.
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample *pSample)
{
    // Held through the transform and the delivery, so Stop can wait for a sample in progress by
    // taking this lock.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Results other than S_OK, such as S_FALSE during a flush, go back upstream before the filter
    // sees the sample.
    if (hr != S_OK)
        return hr;
    // The filter ended its output early: what still arrives is consumed unseen, so the source
    // goes on feeding its other streams.
    if (m_pTransformFilter->m_bEndedEarly)
        return S_OK;
    return m_pTransformFilter->Receive(pSample);
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // With the receive lock held, the end of stream cannot overtake a sample still being
    // transformed.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // Downstream got its end of stream when the output was ended early, so a second one must not
    // follow.
    if (m_pTransformFilter->m_bEndedEarly)
        return S_OK;
    return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // The receive lock is left alone here: the streaming thread may hold it while blocked
    // downstream, and this flush is what frees that thread.
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The input starts refusing samples before downstream is told to flush, so no new sample slips
    // in behind the flush.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse order of BeginFlush: downstream leaves its flush first and the input accepts
    // samples last, so the first new sample meets an output that is ready for it.
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    // A flush starts the stream anew, also after an early end.
    m_pTransformFilter->m_bEndedEarly = FALSE;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- CTransformOutputPin ----

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter *pTransformFilter, HRESULT *phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter),
      m_pPosition(nullptr)
{
}

CTransformOutputPin::~CTransformOutputPin() { delete m_pPosition; }

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking) {
        // Not the filter lock: a downstream pin asks for this while it takes our end of
        // stream, with the streaming lock held, and Stop holds the filter lock while it waits
        // for the streaming lock.
        CAutoLock lock(&m_csPosition);
        // Made at the first request and kept for later ones. A failed construction is undone, so
        // the next request tries again.
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow)
                CPosPassThru(NAME("Transform seeking"), GetOwner(), &hr, m_pTransformFilter->m_pInput);
            if (!m_pPosition)
                return E_OUTOFMEMORY;
            if (FAILED(hr)) {
                delete m_pPosition;
                m_pPosition = nullptr;
                return hr;
            }
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin *pPin)
{
    CTransformInputPin *in = m_pTransformFilter->m_pInput;
    // Without a connected input there is no type to check the output against, so the output cannot
    // be connected first.
    if (!in || !in->IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = CBaseOutputPin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin *pReceivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType *pmt)
{
    CTransformInputPin *in = m_pTransformFilter->m_pInput;
    if (!in || !in->IsConnected())
        return E_UNEXPECTED;
    // The same CheckTransform test as on the input side, with the input's agreed type fixed and
    // the output type on trial.
    return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType *pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    CTransformInputPin *in = m_pTransformFilter->m_pInput;
    if (in && in->IsConnected())
        return m_pTransformFilter->GetMediaType(iPosition, pmt);
    return VFW_S_NO_MORE_ITEMS;
}

// ---- CTransformFilter ----

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid),
      m_bEOSDelivered(FALSE),
      m_bEndedEarly(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE),
      m_pInput(nullptr),
      m_pOutput(nullptr)
{
}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

CTransformInputPin *CTransformFilter::CreateInputPin(HRESULT *phr)
{
    return new (std::nothrow) CTransformInputPin(NAME("Transform input pin"), this, phr, L"XForm In");
}

CTransformOutputPin *CTransformFilter::CreateOutputPin(HRESULT *phr)
{
    return new (std::nothrow) CTransformOutputPin(NAME("Transform output pin"), this, phr, L"XForm Out");
}

// Makes whichever pin is still missing, so asking for pin 0 also sets m_pOutput. If the output
// cannot be made, the input is dropped too, and the next call starts over with both.
CBasePin *CTransformFilter::GetPin(int n)
{
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = CreateInputPin(&hr);
        if (!m_pInput)
            return nullptr;
        if (FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (!m_pOutput) {
        HRESULT hr = S_OK;
        m_pOutput = CreateOutputPin(&hr);
        // Deleting null is harmless, so one branch serves both a failed allocation and a
        // constructor that reported an error.
        if (!m_pOutput || FAILED(hr)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Pause calls StartStreaming when both pins are connected, so with one of them missing there
    // is no streaming to stop and the state and flags are all that is reset.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        m_bEndedEarly = FALSE;
        return S_OK;
    }
    // The input refuses samples first, so the streaming thread leaves Receive and frees the
    // receive lock before the output decommits and streaming stops.
    m_pInput->Inactive();
    CAutoLock receive(&m_csReceive);
    m_pOutput->Inactive();
    HRESULT hr = KV_STEP(StopStreaming());
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        m_bEndedEarly = FALSE;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // nothing to do
    } else if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will ever arrive: tell downstream at once so the graph can complete.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            // Remembered so that running and pausing again does not send a second end of stream;
            // Stop clears it.
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (!m_pOutput || !m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        // Streaming starts on the way up from stopped, while a pause from running keeps what the
        // derived class has built up. It comes before the base class's Pause, so no sample reaches
        // Transform before StartStreaming is done.
        if (m_State == State_Stopped) {
            CAutoLock receive(&m_csReceive);
            hr = KV_STEP(StartStreaming());
        }
        if (SUCCEEDED(hr))
            hr = CBaseFilter::Pause();
    }
    // Cleared whichever way Pause went, so the quality event can be sent once more after it.
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

// Receive relies on an override of this; with the default, a media sample ends in an error.
HRESULT CTransformFilter::Transform(IMediaSample *, IMediaSample *) { return E_UNEXPECTED; }

// Gets an output buffer and copies the input sample's timing and flags to it, which leaves the
// data for Transform to fill. On success the caller owns the reference in *ppOutSample; on failure
// that pointer is null.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample *pSample, IMediaSample **ppOutSample)
{
    *ppOutSample = nullptr;
    // The input pin's properties for the sample now being received; pSample itself is asked just
    // for its media time.
    const AM_SAMPLE2_PROPERTIES *props = m_pInput->SampleProps();
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT))
        flags |= AM_GBF_NOTASYNCPOINT;

    // Local copies, because props is const and GetDeliveryBuffer takes pointers to non-const
    // times.
    REFERENCE_TIME tStart = props->tStart, tStop = props->tStop;
    bool timeValid = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    bool stopValid = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    IMediaSample *pOut = nullptr;
    HRESULT hr = KV_STEP(m_pOutput->GetDeliveryBuffer(&pOut, timeValid ? &tStart : nullptr,
                                                       stopValid ? &tStop : nullptr, flags));
    if (FAILED(hr))
        return hr;

    // A pooled sample can still carry the times of its last use, so missing ones are cleared and
    // not left alone; the same goes for the media time below. A start without a stop is passed on
    // as such.
    if (timeValid)
        pOut->SetTime(&tStart, stopValid ? &tStop : nullptr);
    else
        pOut->SetTime(nullptr, nullptr);
    pOut->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
    pOut->SetDiscontinuity(((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) || m_bSampleSkipped) ? TRUE
                                                                                                        : FALSE);
    pOut->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) ? TRUE : FALSE);
    LONGLONG mStart = 0, mStop = 0;
    if (pSample->GetMediaTime(&mStart, &mStop) == S_OK)
        pOut->SetMediaTime(&mStart, &mStop);
    else
        pOut->SetMediaTime(nullptr, nullptr);
    *ppOutSample = pOut;
    return S_OK;
}

// Runs with the receive lock held by the input pin. Transform's S_OK leads to a delivery and
// S_FALSE to a skip that upstream sees as S_OK, so the source goes on; other results go back
// upstream unchanged.
HRESULT CTransformFilter::Receive(IMediaSample *pSample)
{
    const AM_SAMPLE2_PROPERTIES *props = m_pInput->SampleProps();
    // Samples with another stream id are not media for Transform and pass through as they are,
    // without an output buffer.
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(pSample);

    CComRef<IMediaSample> pOut;
    HRESULT hr = InitializeOutputSample(pSample, &pOut);
    if (FAILED(hr))
        return hr;
    hr = Transform(pSample, pOut);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(pOut);
        // InitializeOutputSample has already put the mark of an earlier skip on pOut, so the next
        // sample starts without it.
        m_bSampleSkipped = FALSE;
    } else if (hr == S_FALSE) {
        // Skipped on purpose: the next delivered sample is a discontinuity, and the graph
        // hears about the lowered quality once per run.
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        return S_OK;
    } else {
        KV_STEP(hr);
    }
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    HRESULT hr = S_OK;
    if (m_pOutput && m_pOutput->IsConnected())
        hr = m_pOutput->DeliverEndOfStream();
    // Set even when the output is unconnected or the delivery failed, so neither Pause nor
    // EndOutputStreamNow sends another one.
    m_bEOSDelivered = TRUE;
    return hr;
}

// Takes no lock itself, so the caller must hold the receive lock, as is the case inside Transform.
HRESULT CTransformFilter::EndOutputStream()
{
    m_bEndedEarly = TRUE;
    // The qualified call goes past an override in a derived class, so ending early delivers the
    // end of stream without that class's own end-of-stream work.
    return CTransformFilter::EndOfStream();
}

HRESULT CTransformFilter::EndOutputStreamNow()
{
    // This variant is for callers outside the streaming path: it waits until a sample in progress
    // has been delivered, so the end of stream follows whole output.
    CAutoLock receive(&m_csReceive);
    // When stopped, or once an end of stream has gone out, there is nothing left to end, and
    // S_FALSE tells the caller so.
    if (m_State == State_Stopped || m_bEndedEarly || m_bEOSDelivered)
        return S_FALSE;
    return EndOutputStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    // Relies on the input pin having started to refuse samples, and holds no receive lock, so it
    // can pass a delivery that is blocked downstream.
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput ? m_pOutput->DeliverEndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // With no output connected the segment is dropped and reported as success, so upstream carries
    // on.
    if (m_pOutput && m_pOutput->IsConnected())
        return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
    return S_OK;
}
