/*
 * Feeds coded samples to a libav decoder and hands what comes out to a derived filter.
 * StartStreaming opens a decoder from the derived filter's DecoderParams and StopStreaming closes
 * it. In between, Receive unwraps a sample, sends its bytes and runs DeliverReady, which passes
 * finished frames to DeliverFrame until the decoder has no more. GetOutputBuffer shares
 * m_discontinuity with start and flush, so the first buffer after either carries the mark.
 */
#include "platform/wine/filters/LibavDecodeFilter.h"

#include "platform/wine/filters/LibavMuxFilter.h"  // KV_AV_HR
#include "platform/wine/filters/MpegPes.h"

CLibavDecodeFilter::CLibavDecodeFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, bool video)
    : CTransformFilter(pName, pUnk, clsid), m_decoder(nullptr), m_video(video), m_discontinuity(true)
{
}

CLibavDecodeFilter::~CLibavDecodeFilter()
{
    CloseDecoder();
}

HRESULT CLibavDecodeFilter::OpenDecoder()
{
    CloseDecoder();
    KvAvDecoderParams params = {};
    HRESULT hr = DecoderParams(&params);
    if (FAILED(hr))
        return KV_STEP(hr);
    hr = KV_AV_HR(KvAvDecoderOpen(&params, &m_decoder));
    if (FAILED(hr)) {
        m_decoder = nullptr;
        return hr;
    }
    m_discontinuity = true;
    return S_OK;
}

void CLibavDecodeFilter::CloseDecoder()
{
    if (m_decoder) {
        KvAvDecoderClose(m_decoder);
        m_decoder = nullptr;
    }
}

HRESULT CLibavDecodeFilter::StartStreaming()
{
    return OpenDecoder();
}

HRESULT CLibavDecodeFilter::StopStreaming()
{
    CloseDecoder();
    return S_OK;
}

HRESULT CLibavDecodeFilter::OutputPosition(int iPosition)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (!m_pInput || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // VFW_S_NO_MORE_ITEMS is a success code, so a caller has to compare with S_OK; FAILED alone
    // would let position 1 through.
    return iPosition > 0 ? VFW_S_NO_MORE_ITEMS : S_OK;
}

HRESULT CLibavDecodeFilter::GetOutputBuffer(IMediaSample **ppOut)
{
    HRESULT hr = KV_STEP(m_pOutput->GetDeliveryBuffer(ppOut, nullptr, nullptr, 0));
    if (FAILED(hr))
        return hr;
    (*ppOut)->SetDiscontinuity(m_discontinuity);
    // Cleared only once a buffer was obtained, so a failed GetDeliveryBuffer leaves the mark for
    // the next one.
    m_discontinuity = false;
    return S_OK;
}

HRESULT CLibavDecodeFilter::DeliverReady()
{
    for (;;) {
        KvAvFrame frame = {};
        HRESULT hr = KV_AV_HR(KvAvDecoderReceive(m_decoder, &frame));
        if (hr == S_FALSE)
            return S_OK;
        if (FAILED(hr))
            return hr;
        hr = DeliverFrame(frame);
        // Anything but S_OK ends the loop, S_FALSE included, so a downstream refusal reaches the
        // caller of Receive.
        if (hr != S_OK)
            return hr;
    }
}

HRESULT CLibavDecodeFilter::Receive(IMediaSample *)
{
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    if (m_bEndedEarly)
        return S_FALSE;
    // The base class input pin has already filled SampleProps for this sample, which is why the
    // argument goes unused.
    const AM_SAMPLE2_PROPERTIES *p = m_pInput->SampleProps();
    if (p->dwStreamId != AM_STREAM_MEDIA || p->lActual <= 0)
        return S_OK;
    m_bytes.clear();
    bool hasPts = false;
    int64_t pts = 0;
    if (!kv::UnwrapMpegSample(p->pbBuffer, size_t(p->lActual), m_video, &m_bytes, &hasPts, &pts))
        return S_OK;  // packs of other streams only
    INT64 time = KV_AV_NO_TIME;
    if (p->dwSampleFlags & AM_SAMPLE_TIMEVALID)
        time = p->tStart;
    else if (hasPts)
        time = kv::MpegTicksTo100ns(pts);
    HRESULT hr = KV_AV_HR(KvAvDecoderSend(m_decoder, m_bytes.data(), int(m_bytes.size()), time));
    if (FAILED(hr))
        return hr;
    return DeliverReady();
}

HRESULT CLibavDecodeFilter::EndOfStream()
{
    if (m_decoder && !m_bEndedEarly && m_pOutput->IsConnected()) {
        HRESULT hr = KV_AV_HR(KvAvDecoderDrain(m_decoder));
        // The result is dropped: end of stream goes downstream even when the last frames fail.
        if (SUCCEEDED(hr))
            DeliverReady();
    }
    return CTransformFilter::EndOfStream();
}

HRESULT CLibavDecodeFilter::EndFlush()
{
    {
        // The receive lock keeps the reset from running while Receive is using the decoder.
        CAutoLock lock(&m_csReceive);
        if (m_decoder)
            KV_AV_HR(KvAvDecoderReset(m_decoder));
        m_discontinuity = true;
    }
    return CTransformFilter::EndFlush();
}
