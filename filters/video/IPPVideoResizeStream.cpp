// CIPPVideoResize, the parts that deal with the graph rather than with pixels: output
// renegotiation with EC_VIDEO_SIZE_CHANGED, constant-frame-rate delivery, and the restart of
// the frame slots on a seek.
#include "filters/video/IPPVideoResize.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "filters/video/IPPVideoResizePins.h"
#include "filters/video/MediaFormat.h"
#include "filters/video/picture/PictureGeometry.h"
#include "filters/video/picture/PictureScale.h"

HRESULT CIPPVideoResize::Receive(IMediaSample *pSample)
{
    RenegotiateOutput();
    m_bClockDue = false;
    m_bRangeEndDue = false;
    HRESULT hr = PassesUntouched(pSample) ? PassThrough(pSample) : CTransformFilter::Receive(pSample);
    if (SUCCEEDED(hr))
        DeliverPlannedSlots();
    m_plannedSlots.clear();
    if (m_bClockDue) {
        QueuedOutput()->WaitForQueue();
        m_pClock->SetTime(m_rtClockDue);
    }
    // The first picture past the range's stop has gone out: the stream ends behind it in the
    // queue, and the graph completes once every stream has ended. The abort is queued before
    // that completion, and the clock is at the range's end by then.
    if (m_bRangeEndDue) {
        NotifyEvent(EC_USERABORT, 0, 0);
        EndOutputStream();
    }
    return hr;
}

// ---- pass-through ----

bool CIPPVideoResize::PassesUntouched(IMediaSample *pIn)
{
    const AM_SAMPLE2_PROPERTIES *props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA || (props->dwSampleFlags & AM_SAMPLE_TYPECHANGED))
        return false;
    {
        CAutoLock values(&m_csValues);
        if (m_hPreviewWnd)
            return false;
    }
    CAutoLock lock(&m_csSettings);
    const VIDEOINFOHEADER *outInfo = reinterpret_cast<const VIDEOINFOHEADER *>(m_outMediaType.Format());
    if (!outInfo || m_outMediaType.FormatLength() < sizeof(VIDEOINFOHEADER) ||
        *m_outMediaType.Subtype() != MEDIASUBTYPE_RGB24 || outInfo->bmiHeader.biHeight != m_inFormat.bmiHeader.biHeight ||
        m_inFormat.bmiHeader.biBitCount != 24)
        return false;
    const ResizeSettings &s = m_settings;
    // A target of the input's own frame time keeps the pictures as they are, placed on its slots.
    const REFERENCE_TIME stated = m_inFormat.AvgTimePerFrame;
    if ((m_rtFrameTarget && (m_rtFrameTarget > stated + 1 || m_rtFrameTarget < stated - 1)) || s.deinterlace || s.brightness || s.contrast || s.hue || s.saturation || s.gamma)
        return false;
    const int width = m_inFormat.bmiHeader.biWidth, height = m_inFormat.bmiHeader.biHeight;
    kv::PictureSize square;
    if (kv::SquarePixelSizeFromPels(width, height, m_inFormat.bmiHeader.biXPelsPerMeter,
                                    m_inFormat.bmiHeader.biYPelsPerMeter, &square))
        return false;
    if (pIn->GetActualDataLength() < LONG(kv::PictureImageSize(width, height)))
        return false;
    const kv::PictureView source{nullptr, width, height, kv::PictureStride(width)};
    const kv::PictureSize outSize{outInfo->bmiHeader.biWidth, std::abs(outInfo->bmiHeader.biHeight)};
    const int outStride = kv::PictureStride(outSize.width);
    kv::PictureRegion region;
    kv::Placement placement;
    PlaceLocked(width, height, outSize, outStride, &region, &placement);
    return kv::ScalingIsCopy(source, region, outSize, outStride, placement);
}

HRESULT CIPPVideoResize::PassThrough(IMediaSample *pIn)
{
    m_plannedSlots.clear();
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeHr = S_OK, hr;
    {
        CAutoLock lock(&m_csSettings);
        hr = GateLocked(pIn, nullptr, &start, &stop, &timeHr);
        if (hr == S_OK && m_outMediaType.IsValid())
            pIn->SetMediaType(&m_outMediaType);
        if (hr == S_OK && m_rtFrameTarget && timeHr == S_OK)
            hr = PlaceOnSlots(pIn, start, stop);
    }
    if (hr == S_FALSE) {
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        return S_OK;
    }
    m_bSampleSkipped = FALSE;
    return m_pOutput->Deliver(pIn);
}

// The picture passed as it is keeps the slot clock going: it takes the span of its slots, or
// none (S_FALSE) when it ends before its slot.
HRESULT CIPPVideoResize::PlaceOnSlots(IMediaSample *pIn, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    if (InterlockedExchange(&m_bRestartSlots, 0))
        m_slots = kv::FrameSlotState();
    std::vector<kv::FrameSlot> slots;
    kv::PlanFrameSlots(m_slots, m_rtFrameTarget, start, stop, &slots);
    if (slots.empty())
        return S_FALSE;
    REFERENCE_TIME first = slots.front().start, last = slots.back().stop;
    pIn->SetTime(&first, &last);
    pIn->SetMediaTime(&first, &last);
    return S_OK;
}

// ---- renegotiation ----

void CIPPVideoResize::RenegotiateOutput()
{
    if (!m_pOutput || !m_pOutput->IsConnected())
        return;
    VIDEOINFOHEADER current;
    if (!VideoTypeToVideoInfo(&m_pOutput->CurrentMediaType(), &current))
        return;
    VIDEOINFOHEADER wanted;
    {
        CAutoLock lock(&m_csSettings);
        wanted = m_outFormat;
    }
    if (current.bmiHeader.biWidth == wanted.bmiHeader.biWidth &&
        current.bmiHeader.biHeight == wanted.bmiHeader.biHeight)
        return;
    // Pictures of the old size still queued go downstream before it hears of the new one.
    QueuedOutput()->WaitForQueue();

    CMediaType old(m_pOutput->CurrentMediaType());
    CMediaType mt(old);
    if (*mt.FormatType() == FORMAT_VideoInfo) {
        if (!mt.SetFormat(reinterpret_cast<const BYTE *>(&wanted), sizeof(wanted)))
            return;
        mt.SetSampleSize(wanted.bmiHeader.biSizeImage);
    }
    const LONG wantedBytes =
        LONG(kv::PictureImageSize(wanted.bmiHeader.biWidth, std::abs(wanted.bmiHeader.biHeight)));
    HRESULT hr = ReconnectOutput(mt, wantedBytes);
    if (SUCCEEDED(hr)) {
        {
            CAutoLock lock(&m_csSettings);
            m_outMediaType = mt;
        }
        NotifyEvent(EC_VIDEO_SIZE_CHANGED,
                    LONG_PTR(MAKELONG(WORD(wanted.bmiHeader.biWidth), WORD(std::abs(wanted.bmiHeader.biHeight)))), 0);
        return;
    }
    // Refused: keep producing the size the downstream filter has. When it took the type but
    // its allocator could not be sized, it gets the old type back.
    if (m_pOutput->CurrentMediaType() == mt) {
        VIDEOINFOHEADER oldInfo;
        const LONG oldBytes = VideoTypeToVideoInfo(&old, &oldInfo)
                                  ? LONG(kv::PictureImageSize(oldInfo.bmiHeader.biWidth,
                                                              std::abs(oldInfo.bmiHeader.biHeight)))
                                  : 0;
        KV_STEP(ReconnectOutput(old, oldBytes));
    }
    CAutoLock lock(&m_csSettings);
    if (*old.FormatType() == FORMAT_VideoInfo && old.FormatLength() >= sizeof(VIDEOINFOHEADER))
        memcpy(&m_outFormat, old.Format(), sizeof(VIDEOINFOHEADER));
}

HRESULT CIPPVideoResize::ReconnectOutput(const CMediaType &mt, LONG imageBytes)
{
    IPin *peer = m_pOutput->GetConnected();
    IMemAllocator *alloc = m_pOutput->Allocator();
    if (!peer || !alloc)
        return E_UNEXPECTED;
    HRESULT hr = KV_STEP(peer->ReceiveConnection(m_pOutput, &mt));
    if (FAILED(hr))
        return hr;
    m_pOutput->SetMediaType(&mt);

    alloc->Decommit();
    ALLOCATOR_PROPERTIES props = {};
    hr = KV_STEP(alloc->GetProperties(&props));
    if (SUCCEEDED(hr))
        hr = KV_STEP(SizeAllocator(alloc, &props, imageBytes));
    if (SUCCEEDED(hr) && m_pOutput->InputPin())
        KV_STEP(m_pOutput->InputPin()->NotifyAllocator(alloc, FALSE));
    KV_STEP(alloc->Commit());
    return hr;
}

// ---- constant frame rate ----

HRESULT CIPPVideoResize::PlanFrameRate(IMediaSample *pOut, uint32_t outBytes, REFERENCE_TIME start,
                                       REFERENCE_TIME stop)
{
    BYTE *bits = nullptr;
    if (FAILED(pOut->GetPointer(&bits)) || !bits)
        return KV_STEP(E_UNEXPECTED);
    try {
        m_newFrame.assign(bits, bits + outBytes);
    } catch (const std::bad_alloc &) {
        return KV_STEP(E_OUTOFMEMORY);
    }
    if (InterlockedExchange(&m_bRestartSlots, 0))
        m_slots = kv::FrameSlotState();
    m_bPlannedSync = pOut->IsSyncPoint() == S_OK;
    m_bPlannedDiscontinuity = pOut->IsDiscontinuity() == S_OK;
    m_bPlannedPreroll = pOut->IsPreroll() == S_OK;
    kv::PlanFrameSlots(m_slots, m_rtFrameTarget, start, stop, &m_plannedSlots);
    // The slots are delivered once the transform has let go of its output sample.
    return S_FALSE;
}

void CIPPVideoResize::DeliverPlannedSlots()
{
    if (m_newFrame.empty())
        return;
    bool first = true;
    for (const kv::FrameSlot &slot : m_plannedSlots) {
        // A held picture of another size (before a renegotiation) cannot stand in for this
        // one; the picture in hand is repeated instead.
        const std::vector<BYTE> &src =
            slot.picture == kv::SlotPicture::Held && m_heldFrame.size() == m_newFrame.size() ? m_heldFrame
                                                                                              : m_newFrame;
        IMediaSample *sample = nullptr;
        REFERENCE_TIME start = slot.start, stop = slot.stop;
        if (FAILED(KV_STEP(m_pOutput->GetDeliveryBuffer(&sample, &start, &stop, 0))))
            break;
        BYTE *bits = nullptr;
        if (FAILED(sample->GetPointer(&bits)) || !bits || sample->GetSize() < LONG(src.size())) {
            sample->Release();
            break;
        }
        // Every delivery is a sample of its own: a downstream filter that keeps one never sees
        // it change.
        memcpy(bits, src.data(), src.size());
        sample->SetActualDataLength(LONG(src.size()));
        sample->SetTime(&start, &stop);
        LONGLONG mediaStart = start, mediaStop = stop;
        sample->SetMediaTime(&mediaStart, &mediaStop);
        if (m_outMediaType.IsValid())
            sample->SetMediaType(&m_outMediaType);
        sample->SetSyncPoint(m_bPlannedSync);
        sample->SetPreroll(m_bPlannedPreroll);
        sample->SetDiscontinuity(first && m_bPlannedDiscontinuity ? TRUE : FALSE);
        // The downstream answer does not stop the stream here; a refusal is logged and ends
        // this picture's slots, which the refusing pin would only refuse again.
        const HRESULT delivered = KV_STEP(m_pOutput->Deliver(sample));
        sample->Release();
        if (FAILED(delivered))
            break;
        m_bSampleSkipped = FALSE;
        first = false;
    }
    m_heldFrame.swap(m_newFrame);
}

void CIPPVideoResize::ResetFrameRate()
{
    m_slots = kv::FrameSlotState();
    m_plannedSlots.clear();
    InterlockedExchange(&m_bRestartSlots, 0);
}

HRESULT CIPPVideoResize::EndFlush()
{
    InterlockedExchange(&m_bRestartSlots, 1);
    return CTransformFilter::EndFlush();
}

HRESULT CIPPVideoResize::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    InterlockedExchange(&m_bRestartSlots, 1);
    return CTransformFilter::NewSegment(tStart, tStop, dRate);
}
