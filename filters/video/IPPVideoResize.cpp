/*
 * Scales uncompressed RGB video into 24-bit pictures. Connecting the pins fixes the two formats
 * and the buffer size. For each picture Transform copies the sample's properties, asks the range
 * gate, then unpacks, deinterlaces, evens out the pixel shape, scales and adjusts; with a frame
 * time set it also plans output slots, and the preview is drawn last. Transform holds m_csSettings
 * up to the preview, while delivery flag, range and preview window have their own short lock,
 * m_csValues, so they can change during a picture. Where both are needed, m_csSettings is taken
 * first.
 */
#include "filters/video/IPPVideoResize.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/log/StepLog.h"
#include "filters/common/RangeGate.h"
#include "filters/video/IPPVideoResizePins.h"
#include "filters/video/MediaFormat.h"
#include "filters/video/picture/PictureDeinterlace.h"
#include "filters/video/picture/PictureScale.h"
#include "filters/video/picture/PictureSettings.h"
#include "filters/video/picture/PictureUnpack.h"
#include "platform/resize/Resize.h"

namespace {

// An output picture the resizer makes: 24 bits, uncompressed, bottom-up rows, sides within
// the picture path's limits.
bool UsableOutputBitmap(const BITMAPINFOHEADER &bih)
{
    // The test for a height of at least 1 is what refuses top-down pictures, whose height is
    // negative.
    return bih.biBitCount == 24 && bih.biCompression == BI_RGB && bih.biWidth >= 1 &&
           bih.biWidth <= kv::kMaxPictureSide && bih.biHeight >= 1 && bih.biHeight <= kv::kMaxPictureSide;
}

// An input picture the resizer takes: uncompressed 24- or 32-bit RGB as the subtype says,
// bottom-up or top-down.
bool UsableInputBitmap(const GUID &subtype, const BITMAPINFOHEADER &bih)
{
    // Any other subtype leaves bits at 0 and is refused before the header is looked at. A header
    // whose bit count contradicts its subtype is refused as well.
    const int bits = subtype == MEDIASUBTYPE_RGB24 ? 24 : subtype == MEDIASUBTYPE_RGB32 ? 32 : 0;
    kv::SourceLayout layout;
    return bits && bih.biBitCount == bits && bih.biCompression == BI_RGB &&
           kv::SourceLayoutOf(bih.biWidth, bih.biHeight, bits, &layout);
}

// Turns the answer of a sample's flag query into a BOOL. Anything but S_OK and S_FALSE, even
// another success code, is an error and leaves *flag unwritten.
HRESULT CopyFlag(HRESULT answer, BOOL *flag)
{
    if (answer == S_OK)
        *flag = TRUE;
    else if (answer == S_FALSE)
        *flag = FALSE;
    else
        return E_UNEXPECTED;
    return S_OK;
}

}  // namespace

CUnknown *WINAPI CIPPVideoResize::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    // Every creation picks the resize kernels for this processor. Without a fitting variant the
    // filter could never stream: it is not made, and its creator hears why.
    if (kv::ResizeDispatchInit() == kv::ResizeVariant::None) {
        const HRESULT hr = LogFailedStep(VISTREL_E_NO_RESIZE_CODE, __PRETTY_FUNCTION__, "kv::ResizeDispatchInit()");
        if (phr)
            *phr = hr;
        return nullptr;
    }
    CIPPVideoResize *filter = new (std::nothrow) CIPPVideoResize(pUnk);
    // A constructor cannot return a failure, so a null m_pClock is its sign that the clock could
    // not be made. Refusing such a filter here lets StopStreaming and GateLocked use the clock
    // without a test.
    if (filter && !filter->m_pClock) {
        delete filter;
        filter = nullptr;
    }
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CIPPVideoResize::CIPPVideoResize(LPUNKNOWN pUnk)
    : CTransformFilter(NAME("IPP Video Resizer"), pUnk, CLSID_IPPVideoResize),
      CPersistStream(pUnk, nullptr),
      m_inFormat(),
      m_outFormat(),
      m_settings(),
      m_bDeliver(TRUE),
      m_rtRangeStart(0),
      m_rtRangeStop(kv::kRangeStopDefault),
      m_hPreviewWnd(nullptr),
      m_rcPreview(),
      m_rtFirstStarts(),
      m_nFirstStarts(0),
      m_nSamples(0),
      m_bRangeEndDue(false),
      m_bClockDue(false),
      m_rtClockDue(0),
      m_bmiPreview(),
      m_bPreviewStarted(false),
      m_rtFrameTarget(0),
      m_bPlannedSync(FALSE),
      m_bPlannedDiscontinuity(FALSE),
      m_bPlannedPreroll(FALSE),
      m_bRestartSlots(0),
      m_pClock(nullptr)
{
    HRESULT hr = S_OK;
    m_pClock = new (std::nothrow) CMyRefClock(GetOwner(), &hr);
    // new shows only missing memory; a failure inside the clock's constructor arrives in hr. Both
    // end as a null pointer, so CreateInstance has one thing to check.
    if (m_pClock && FAILED(hr)) {
        delete m_pClock;
        m_pClock = nullptr;
    }
    // A new filter makes 320 x 240 pictures, keeps the aspect ratio with black bars and offers its
    // clock. The other settings are 0 from the initialiser list: no crop, linear interpolation, no
    // adjustments and the input's frame duration.
    m_settings.keepAspect = 1;
    m_settings.letterBox = 1;
    m_settings.width = 320;
    m_settings.height = 240;
    m_settings.offerClock = 1;
}

CIPPVideoResize::~CIPPVideoResize() { delete m_pClock; }

STDMETHODIMP CIPPVideoResize::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IIPPVideoResizeConfig)
        return GetInterface(static_cast<IIPPVideoResizeConfig *>(this), ppv);
    if (riid == IID_IDeliveryCount)
        return GetInterface(static_cast<IDeliveryCount *>(this), ppv);
    if (riid == IID_IFirstSampleGate)
        return GetInterface(static_cast<IFirstSampleGate *>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages *>(this), ppv);
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream *>(this), ppv);
    // IPersist is a base of both the filter side and the stream side, so the cast must name one
    // path to it; a direct cast would be ambiguous.
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist *>(static_cast<IPersistStream *>(this)), ppv);
    if (riid == IID_IReferenceClock) {
        // Offered only while the settings ask for it; the flag is one byte, read whole.
        if (m_settings.offerClock && m_pClock)
            return m_pClock->NonDelegatingQueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CTransformInputPin *CIPPVideoResize::CreateInputPin(HRESULT *phr)
{
    return new (std::nothrow) CIppVideoResizeInputPin(this, phr);
}

CTransformOutputPin *CIPPVideoResize::CreateOutputPin(HRESULT *phr)
{
    return new (std::nothrow) CIppVideoResizeOutputPin(this, phr);
}

// The cast holds because CreateOutputPin makes a pin of exactly this class. The pin can still be
// null, so the delivery queries test m_pOutput before they use the result.
CIppVideoResizeOutputPin *CIPPVideoResize::QueuedOutput()
{
    return static_cast<CIppVideoResizeOutputPin *>(m_pOutput);
}

// ---- media types ----

HRESULT CIPPVideoResize::CheckInputType(const CMediaType *mtIn)
{
    if (!mtIn)
        return E_POINTER;
    if (*mtIn->Type() != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mtIn->FormatType() != FORMAT_VideoInfo && *mtIn->FormatType() != FORMAT_VideoInfo2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Both accepted format kinds are reduced to a VIDEOINFOHEADER first, so a single bitmap test
    // serves them.
    VIDEOINFOHEADER vih;
    if (!VideoTypeToVideoInfo(mtIn, &vih) || !UsableInputBitmap(*mtIn->Subtype(), vih.bmiHeader))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CIPPVideoResize::CheckOutputType(const CMediaType *mtOut)
{
    if (!mtOut)
        return E_POINTER;
    // Narrower than the input side: the format block must be a plain VIDEOINFOHEADER, because
    // TransformLocked later reads the stored type's block as one.
    if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->Subtype() != MEDIASUBTYPE_RGB24 ||
        *mtOut->FormatType() != FORMAT_VideoInfo)
        return VFW_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih;
    if (!VideoTypeToVideoInfo(mtOut, &vih) || !UsableOutputBitmap(vih.bmiHeader))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Either type may be null and is then not checked. The two are judged separately, since scaling
// can join any accepted input size to any accepted output size.
HRESULT CIPPVideoResize::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    if (mtIn) {
        HRESULT hr = CheckInputType(mtIn);
        if (FAILED(hr))
            return hr;
    }
    if (mtOut)
        return CheckOutputType(mtOut);
    return S_OK;
}

// Derives the complete output header from the settings and the input's size. It rewrites
// m_outFormat field by field, so the caller must hold m_csSettings, as GetMediaType and SetParams
// do.
void CIPPVideoResize::RecomputeOutputFormat()
{
    kv::OutputSizeRequest request;
    request.width = m_settings.width;
    request.height = m_settings.height;
    request.keepAspect = m_settings.keepAspect != 0;
    request.letterBox = m_settings.letterBox != 0;
    request.inputConnected = m_pInput && m_pInput->IsConnected();
    request.inputWidth = m_inFormat.bmiHeader.biWidth;
    // The height of a top-down input is negative; only its size matters here.
    request.inputHeight = std::abs(m_inFormat.bmiHeader.biHeight);
    request.cropEnabled = m_settings.cropEnabled != 0;
    request.crop = kv::CropMargins{m_settings.cropLeft, m_settings.cropTop, m_settings.cropRight, m_settings.cropBottom};
    kv::PictureSize size = kv::ComputeOutputSize(request);

    BITMAPINFOHEADER &bih = m_outFormat.bmiHeader;
    // Filled here too, so a size set before the input connects still makes a whole header.
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biWidth = size.width;
    bih.biHeight = size.height;
    bih.biSizeImage = kv::PictureImageSize(size.width, size.height);
    SetRect(&m_outFormat.rcSource, 0, 0, size.width, size.height);
    m_outFormat.rcTarget = m_outFormat.rcSource;
    // A target set by the user wins over the input's frame duration: 400000 announces 25 pictures
    // a second even when the input states 333667. With a target of 0 the input's value is passed
    // on.
    m_outFormat.AvgTimePerFrame = m_rtFrameTarget ? m_rtFrameTarget : m_inFormat.AvgTimePerFrame;
}

HRESULT CIPPVideoResize::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    // Nothing is offered before the input is connected, since the output size can depend on the
    // input's. After that there is exactly one type, at position 0.
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!pMediaType)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;

    CAutoLock lock(&m_csSettings);
    // Computed anew at every request, so settings changed since the last connection show in the
    // offer. An image size of 0 means there is no usable picture to offer.
    RecomputeOutputFormat();
    if (!m_outFormat.bmiHeader.biSizeImage)
        return E_FAIL;
    return SetUncompressedVideoType(pMediaType, MEDIASUBTYPE_RGB24, m_outFormat) ? S_OK : E_FAIL;
}

// Only checks the type. The formats are taken over in CompleteConnect, so a type that is tried
// during negotiation and then given up leaves m_inFormat and m_outFormat as they were.
HRESULT CIPPVideoResize::SetMediaType(PIN_DIRECTION direction, const CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    if (direction == PINDIR_INPUT)
        return CheckInputType(pmt);
    if (direction == PINDIR_OUTPUT)
        return CheckOutputType(pmt);
    return E_FAIL;
}

HRESULT CIPPVideoResize::CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin)
{
    CAutoLock lock(&m_csSettings);
    if (direction == PINDIR_INPUT) {
        VIDEOINFOHEADER in;
        if (!VideoTypeToVideoInfo(&m_pInput->CurrentMediaType(), &in))
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_inFormat = in;
        // A width of 0 means no output format has been worked out yet, and the input's stands in
        // for it. A size that SetParams computed before the connection is kept.
        if (m_outFormat.bmiHeader.biWidth == 0)
            m_outFormat = m_inFormat;
    } else if (direction == PINDIR_OUTPUT) {
        VIDEOINFOHEADER out;
        if (!VideoTypeToVideoInfo(&m_pOutput->CurrentMediaType(), &out))
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_outFormat = out;
        // The whole type is kept beside the parsed header. It is attached to the output samples,
        // and TransformLocked takes the output size from it, so a SetParams during a run rewrites
        // m_outFormat but not the size of the pictures being written.
        m_outMediaType = m_pOutput->CurrentMediaType();
    }
    return CTransformFilter::CompleteConnect(direction, pReceivePin);
}

HRESULT CIPPVideoResize::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!pAlloc || !pProp)
        return E_POINTER;
    LONG bytes;
    {
        // Held just while the size is read; the allocator is called without the lock.
        CAutoLock lock(&m_csSettings);
        bytes = LONG(kv::PictureImageSize(m_outFormat.bmiHeader.biWidth, std::abs(m_outFormat.bmiHeader.biHeight)));
    }
    return SizeAllocator(pAlloc, pProp, bytes);
}

HRESULT CIPPVideoResize::SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, LONG bytes)
{
    if (bytes <= 0)
        return E_UNEXPECTED;
    // Enough buffers for the output queue, or as many as a downstream filter that keeps
    // samples asks for: every delivery is a buffer of its own.
    if (pProp->cBuffers < CIppVideoResizeOutputPin::kQueuedBuffers)
        pProp->cBuffers = CIppVideoResizeOutputPin::kQueuedBuffers;
    pProp->cbBuffer = bytes;
    // An alignment of 1 asks for nothing special; 0 or less is no valid request.
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than was asked. Fewer buffers are accepted
    // down to one, but a buffer smaller than a picture is not, since each picture is written
    // whole.
    if (actual.cBuffers < 1 || actual.cbBuffer < bytes)
        return E_FAIL;
    return S_OK;
}

// ---- streaming ----

HRESULT CIPPVideoResize::StartStreaming()
{
    if (kv::ResizeActiveVariant() == kv::ResizeVariant::None)
        return E_FAIL;
    return CTransformFilter::StartStreaming();
}

HRESULT CIPPVideoResize::StopStreaming()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep it until the
    // next run.
    std::vector<BYTE>().swap(m_aspectBuf);
    std::vector<BYTE>().swap(m_unpackBuf);
    std::vector<BYTE>().swap(m_previewBits);
    m_bPreviewStarted = false;
    m_nSamples = 0;
    ResetFirstSample();
    // The old stamps stay in the array but no longer count: StampedFrameGap answers 0 until eight
    // pictures of the next run have been noted.
    m_nFirstStarts = 0;
    ResetFrameRate();
    std::vector<BYTE>().swap(m_heldFrame);
    std::vector<BYTE>().swap(m_newFrame);
    m_pClock->SetTime(0);
    return CTransformFilter::StopStreaming();
}

HRESULT CIPPVideoResize::CopySampleProperties(IMediaSample *pIn, IMediaSample *pOut)
{
    if (m_outMediaType.IsValid())
        pOut->SetMediaType(&m_outMediaType);
    REFERENCE_TIME start, stop;
    // A sample with a start but no stop answers VFW_S_NO_STOP_TIME, which is also a success code.
    // Comparing with S_OK keeps its undefined stop from being copied.
    if (pIn->GetTime(&start, &stop) == S_OK)
        pOut->SetTime(&start, &stop);
    LONGLONG mediaStart, mediaStop;
    if (pIn->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        pOut->SetMediaTime(&mediaStart, &mediaStop);
    BOOL sync, preroll, discontinuity;
    // All three answers are read before the first flag is written, so an unexpected answer leaves
    // the output's flags untouched.
    if (FAILED(CopyFlag(pIn->IsSyncPoint(), &sync)) || FAILED(CopyFlag(pIn->IsPreroll(), &preroll)) ||
        FAILED(CopyFlag(pIn->IsDiscontinuity(), &discontinuity)))
        return E_UNEXPECTED;
    pOut->SetSyncPoint(sync);
    pOut->SetPreroll(preroll);
    pOut->SetDiscontinuity(discontinuity);
    return S_OK;
}

HRESULT CIPPVideoResize::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    if (!pIn || !pOut)
        return E_POINTER;
    // Every early return of TransformLocked leaves this request unwanted, so a dropped or failed
    // picture is not drawn.
    PreviewRequest preview = {};
    HRESULT hr;
    // Emptied before the gate is asked, so a picture that is dropped or skipped leaves no slots
    // behind from the one before.
    m_plannedSlots.clear();
    {
        CAutoLock lock(&m_csSettings);
        hr = TransformLocked(pIn, pOut, &preview);
    }
    // Drawn without the settings lock: a window thread that calls into the filter meanwhile
    // must never wait for this one.
    if (SUCCEEDED(hr) && preview.wanted)
        DrawPreview(preview);
    return hr;
}

// Passes or drops one picture: S_FALSE means dropped, and the three results are written only with
// S_OK. Stamps, counter and clock are kept for every picture that arrives, dropped ones included.
// pOut may be null; m_inFormat can be changed here, so m_csSettings must be held.
HRESULT CIPPVideoResize::GateLocked(IMediaSample *pIn, IMediaSample *pOut, REFERENCE_TIME *pStart,
                                    REFERENCE_TIME *pStop, HRESULT *pTimeHr)
{
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeHr = pIn->GetTime(&start, &stop);
    const bool hasTimes = SUCCEEDED(timeHr);
    // A start alone is enough to place the picture in the range, so it counts as having times. It
    // gets a length of one unit, which keeps the stop behind the start.
    if (timeHr == VFW_S_NO_STOP_TIME)
        stop = start + 1;
    // Only a picture with both times can tell a duration, and only a format that states none takes
    // it: 0 to 400000 gives 400000.
    if (timeHr == S_OK && m_inFormat.AvgTimePerFrame == 0)
        m_inFormat.AvgTimePerFrame = stop - start;
    // The first eight starts are kept, giving the seven gaps whose median StampedFrameGap takes.
    // Pictures the gate drops below are among them.
    if (hasTimes && m_nFirstStarts < kv::kStampedPictures)
        m_rtFirstStarts[m_nFirstStarts++] = start;
    ++m_nSamples;
    if (hasTimes)
        NoteSampleStart(start);

    kv::RangeGateInput gate;
    {
        // Copied in one go, so a SetRange on another thread cannot pair its new start with the old
        // stop.
        CAutoLock values(&m_csValues);
        gate = kv::RangeGateInput{m_bDeliver != FALSE, m_rtRangeStart, m_rtRangeStop, hasTimes, start};
    }
    // The clock follows the data, dropped pictures included. From the range's end on it moves
    // only once the pictures before have gone downstream (Receive), so a position at the
    // range's end means the range's pictures are out.
    if (timeHr == S_OK) {
        // With a range stop of 50000000, a picture ending at 49600000 moves the clock at once,
        // while one ending at 50000000 only leaves its time in m_rtClockDue.
        if (stop >= gate.rangeStop) {
            m_bClockDue = true;
            m_rtClockDue = stop;
        } else {
            m_pClock->SetTime(stop);
        }
    }
    const kv::RangeGateDecision decision = kv::DecideRangeGate(gate);
    if (decision.drop)
        return S_FALSE;
    if (decision.raiseAbort)
        m_bRangeEndDue = true;
    // With a range start of 20000000, a picture at 30000000 is delivered at 10000000. The input
    // sample's own times change too, so it must pass the gate only once: a second pass would
    // compare the shifted 10000000 with the range and drop the picture.
    if (decision.shift && hasTimes) {
        REFERENCE_TIME shiftedStart = start - decision.shift, shiftedStop = stop - decision.shift;
        pIn->SetTime(&shiftedStart, &shiftedStop);
        if (pOut)
            pOut->SetTime(&shiftedStart, &shiftedStop);
        start = shiftedStart;
        stop = shiftedStop;
    }
    *pStart = start;
    *pStop = stop;
    *pTimeHr = timeHr;
    return S_OK;
}

// Makes one output picture, with m_csSettings held by the caller. S_FALSE stands for a picture
// that is skipped, by the gate or for lack of data; failures are errors of the output, the
// sample's flags or memory. The preview request is filled only after the picture is finished.
HRESULT CIPPVideoResize::TransformLocked(IMediaSample *pIn, IMediaSample *pOut, PreviewRequest *preview)
{
    HRESULT hr = KV_STEP(CopySampleProperties(pIn, pOut));
    if (FAILED(hr))
        return hr;

    // The range and delivery gate.
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeHr = S_OK;
    hr = GateLocked(pIn, pOut, &start, &stop, &timeHr);
    if (hr != S_OK)
        return hr;
    HWND previewWnd;
    RECT previewArea;
    {
        // Window and rectangle are copied together, so a picture is never drawn into a new window
        // at the old one's place.
        CAutoLock values(&m_csValues);
        previewWnd = m_hPreviewWnd;
        previewArea = m_rcPreview;
    }

    // Both pictures, checked against the buffers that hold them.
    const VIDEOINFOHEADER *outInfo = reinterpret_cast<const VIDEOINFOHEADER *>(m_outMediaType.Format());
    // The block may be read as a VIDEOINFOHEADER only if it is at least that long, so both tests
    // come before any field is used.
    if (!outInfo || m_outMediaType.FormatLength() < sizeof(VIDEOINFOHEADER))
        return KV_STEP(E_UNEXPECTED);
    const kv::PictureSize outSize{outInfo->bmiHeader.biWidth, std::abs(outInfo->bmiHeader.biHeight)};
    const int outStride = kv::PictureStride(outSize.width);
    const uint32_t outBytes = kv::PictureImageSize(outSize.width, outSize.height);
    BYTE *outBits = nullptr;
    // The output buffer is measured here once. The scaling and adjusting calls below get the
    // pointer, size and stride but no buffer length, so nothing may write to outBits before this
    // test.
    if (!outBytes || FAILED(pOut->GetPointer(&outBits)) || !outBits || uint32_t(pOut->GetSize()) < outBytes)
        return KV_STEP(VFW_E_BUFFER_OVERFLOW);

    kv::SourceLayout layout;
    const BITMAPINFOHEADER &inHeader = m_inFormat.bmiHeader;
    // A header that describes no usable layout leaves inBytes at 0 and ends in the same skip as a
    // picture with too little data.
    const uint32_t inBytes = kv::SourceLayoutOf(inHeader.biWidth, inHeader.biHeight, inHeader.biBitCount, &layout)
                                 ? kv::SourceImageSize(layout)
                                 : 0;
    BYTE *inBits = nullptr;
    if (!inBytes || FAILED(pIn->GetPointer(&inBits)) || !inBits || pIn->GetActualDataLength() < LONG(inBytes)) {
        // A short picture cannot be scaled; it is skipped, the stream goes on.
        LogStepLine(KV_HERE, "input picture shorter than its format", S_FALSE);
        return S_FALSE;
    }
    const int inWidth = layout.width;
    const int inHeight = layout.height;
    const int inStride = kv::PictureStride(inWidth);
    // Top-down or 32-bit pictures are first copied into the path's own layout.
    if (!kv::IsPictureLayout(layout)) {
        const size_t unpackedBytes = kv::PictureImageSize(inWidth, inHeight);
        // Grows when a picture needs more room and is then reused for the following ones;
        // StopStreaming frees it.
        if (m_unpackBuf.size() < unpackedBytes) {
            try {
                m_unpackBuf.assign(unpackedBytes, 0);
            } catch (const std::bad_alloc &) {
                return KV_STEP(E_OUTOFMEMORY);
            }
        }
        kv::UnpackToPicture(inBits, layout, m_unpackBuf.data());
        inBits = m_unpackBuf.data();
    }

    // Blends the rows in place, in the unpacked copy or directly in the input buffer. It has to
    // come before scaling, which would mix the rows of the two fields.
    if (m_settings.deinterlace)
        kv::DeinterlacePicture(inBits, inHeight, inStride);

    kv::PictureView source{inBits, inWidth, inHeight, inStride};
    kv::PictureSize square;
    // Pictures with non-square pixels are first resampled to the shape they are seen in, so the
    // aspect ratio kept below is the visible one. When this answers false, source stays the view
    // of the input.
    if (kv::SquarePixelSizeFromPels(inWidth, inHeight, m_inFormat.bmiHeader.biXPelsPerMeter,
                                    m_inFormat.bmiHeader.biYPelsPerMeter, &square)) {
        const int squareStride = kv::PictureStride(square.width);
        const size_t squareBytes = kv::PictureImageSize(square.width, square.height);
        if (m_aspectBuf.size() < squareBytes) {
            try {
                m_aspectBuf.assign(squareBytes, 0);
            } catch (const std::bad_alloc &) {
                return KV_STEP(E_OUTOFMEMORY);
            }
        }
        kv::ScaleWholePicture(source, m_aspectBuf.data(), square, squareStride, kv::kResizeNearest);
        // From here on source points into m_aspectBuf, which must not be resized until the picture
        // has been scaled into the output.
        source = kv::PictureView{m_aspectBuf.data(), square.width, square.height, squareStride};
    }

    kv::PictureRegion region;
    kv::Placement placement;
    // Takes the size of source, not of the input, so crop margins and placement apply to the
    // square-pixel picture.
    PlaceLocked(source.width, source.height, outSize, outStride, &region, &placement);
    const uint32_t interpolation = kv::InterpolationValue(m_settings.interpolation);
    kv::ScalePictureIntoOutput(source, region, outBits, outSize, outStride, placement, interpolation);

    const kv::PictureAdjustments adjust{m_settings.brightness, m_settings.contrast, m_settings.hue,
                                        m_settings.saturation, m_settings.gamma};
    kv::ApplyPictureAdjustments(outBits, outSize.width, outSize.height, outStride, adjust, m_hsl);
    pOut->SetActualDataLength(LONG(outBytes));

    // The request points into the output sample's buffer. That works because Transform draws it
    // before it returns, while the sample is still in hand.
    if (previewWnd && IsWindow(previewWnd))
        *preview = PreviewRequest{true, previewWnd, previewArea, outBits, outSize};
    // Slots need a true stop time. A picture that has only a start, or no times at all, takes the
    // path below even with a target set, and the slots start over after it.
    if (m_rtFrameTarget && timeHr == S_OK)
        return PlanFrameRate(pOut, outBytes, start, stop);
    // Without a target the slots start afresh whenever one is set.
    m_slots = kv::FrameSlotState();
    return S_OK;
}

// The order matters: the placement is computed from the cropped region, so the aspect ratio kept
// is that of the part left after cropping.
void CIPPVideoResize::PlaceLocked(int srcWidth, int srcHeight, kv::PictureSize outSize, int outStride,
                                  kv::PictureRegion *pRegion, kv::Placement *pPlacement) const
{
    const kv::CropMargins crop{m_settings.cropLeft, m_settings.cropTop, m_settings.cropRight, m_settings.cropBottom};
    *pRegion = kv::CropRegion(srcWidth, srcHeight, m_settings.cropEnabled != 0, crop);
    *pPlacement = kv::ComputePlacement(pRegion->width, pRegion->height, outSize, outStride, m_settings.keepAspect != 0);
}

// Draws a finished picture into the preview window. It returns nothing, so a preview that cannot
// be drawn does not disturb the stream, and it works on the copies in the request because
// m_csSettings is no longer held.
void CIPPVideoResize::DrawPreview(const PreviewRequest &request)
{
    RECT screen;
    // A window that has been destroyed fails the query, and a minimised one is parked at negative
    // coordinates; both end the preview before any scaling.
    if (!GetWindowRect(request.hwnd, &screen) || screen.right < 0 || screen.bottom < 0)
        return;
    const kv::PictureSize area{request.area.right - request.area.left, request.area.bottom - request.area.top};
    kv::PreviewFit fit;
    if (!kv::FitPreview(area, request.size, &fit))
        return;
    const int fitStride = kv::PictureStride(fit.width);
    const uint32_t fitBytes = kv::PictureImageSize(fit.width, fit.height);
    if (!fitBytes)
        return;
    // Sized at the first picture of a run and again whenever the fitted size changes.
    if (!m_bPreviewStarted || m_bmiPreview.biWidth != fit.width || m_bmiPreview.biHeight != fit.height) {
        // Header and flag are set only after the buffer has been allocated. If memory runs out,
        // the condition above still holds and the next picture tries again.
        try {
            m_previewBits.assign(fitBytes, 0);
        } catch (const std::bad_alloc &) {
            return;
        }
        m_bmiPreview = BITMAPINFOHEADER();
        m_bmiPreview.biSize = sizeof(BITMAPINFOHEADER);
        m_bmiPreview.biWidth = fit.width;
        m_bmiPreview.biHeight = fit.height;
        m_bmiPreview.biPlanes = 1;
        m_bmiPreview.biBitCount = 24;
        m_bmiPreview.biCompression = BI_RGB;
        m_bmiPreview.biSizeImage = fitBytes;
        // Only marked for repainting: the window's own thread paints when it is free.
        InvalidateRect(request.hwnd, nullptr, TRUE);
        m_bPreviewStarted = true;
    }
    const kv::PictureView picture{request.bits, request.size.width, request.size.height,
                                  kv::PictureStride(request.size.width)};
    // Scaled to exactly the fitted size, so the StretchDIBits call below copies pixel for pixel
    // and does no stretching of its own.
    kv::ScaleWholePicture(picture, m_previewBits.data(), kv::PictureSize{fit.width, fit.height}, fitStride,
                          kv::kResizeLinear);
    HDC dc = GetDC(request.hwnd);
    if (!dc)
        return;
    // A 24-bit bitmap has no colour table, so the bare header can stand in for a BITMAPINFO.
    StretchDIBits(dc, request.area.left + fit.x, request.area.top + fit.y, fit.width, fit.height, 0, 0, fit.width,
                  fit.height, m_previewBits.data(), reinterpret_cast<const BITMAPINFO *>(&m_bmiPreview),
                  DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(request.hwnd, dc);
}

// ---- IIPPVideoResizeConfig ----

STDMETHODIMP CIPPVideoResize::SetParams(int keepAspectLetterBox, int width, int height, int cropEnabled, int cropLeft,
                                        int cropTop, int cropRight, int cropBottom, int interpolation, int deinterlace,
                                        int brightness, int contrast, int hue, int saturation, int gamma,
                                        int avgTimePerFrame, int offerClock)
{
    // Zeroing the record first keeps the reserved bytes that no argument covers at 0.
    ResizeSettings s = {};
    // 0x0101 sets both flags, 0x0001 only the aspect ratio and 0x0100 only the letter box.
    s.keepAspect = uint8_t(keepAspectLetterBox & 0xFF);
    s.letterBox = uint8_t((keepAspectLetterBox >> 8) & 0xFF);
    s.width = width;
    s.height = height;
    s.cropEnabled = uint8_t(cropEnabled & 0xFF);
    s.cropLeft = cropLeft;
    s.cropTop = cropTop;
    s.cropRight = cropRight;
    s.cropBottom = cropBottom;
    s.interpolation = interpolation;
    s.deinterlace = uint8_t(deinterlace & 0xFF);
    s.brightness = brightness;
    s.contrast = contrast;
    s.hue = hue;
    s.saturation = saturation;
    s.gamma = gamma;
    s.avgTimePerFrame = uint32_t(avgTimePerFrame);
    // The clock flag and its three reserved bytes are kept as given.
    memcpy(&s.offerClock, &offerClock, sizeof(offerClock));
    CAutoLock lock(&m_csSettings);
    return StoreSettingsLocked(s);
}

// Takes a record over whole or not at all: the check comes before the first assignment, so a
// refused record leaves settings, frame target and output format as they were. The caller holds
// m_csSettings.
HRESULT CIPPVideoResize::StoreSettingsLocked(const ResizeSettings &s)
{
    if (!kv::ResizeSettingsUsable(s))
        return LogFailedStep(E_INVALIDARG, KV_HERE, "kv::ResizeSettingsUsable(s)");
    m_rtFrameTarget = REFERENCE_TIME(s.avgTimePerFrame);
    m_settings = s;
    RecomputeOutputFormat();
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::GetParams(ResizeSettings *pSettings)
{
    CAutoLock lock(&m_csSettings);
    if (!pSettings)
        return E_POINTER;
    *pSettings = m_settings;
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::SetPreviewWindow(HWND hwnd, int left, int top, int right, int bottom)
{
    // Uses the short lock and not m_csSettings, so the thread that owns the window does not wait
    // while a picture is scaled.
    CAutoLock lock(&m_csValues);
    m_hPreviewWnd = hwnd;
    SetRect(&m_rcPreview, left, top, right, bottom);
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::GetInputFormat(VIDEOINFOHEADER *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    // Only the caller's copy receives the stamped frame time; m_inFormat stays as it is. Eight
    // starts at 0, 400000 and so on up to 2800000 give seven equal gaps and a frame time of
    // 400000.
    CAutoLock lock(&m_csSettings);
    *pFormat = m_inFormat;
    // Once the first pictures have come, their time stamps tell the frame time.
    pFormat->AvgTimePerFrame =
        kv::StampedFrameTime(m_inFormat.AvgTimePerFrame, kv::StampedFrameGap(m_rtFirstStarts, m_nFirstStarts));
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::EnableDelivery(BOOL bDeliver)
{
    // Takes effect with the next picture that reaches the gate; one already past it is finished.
    CAutoLock lock(&m_csValues);
    m_bDeliver = bDeliver;
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::SetRange(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop)
{
    // The values are stored as given. With a stop below the start, the first picture that passes
    // the start test also raises the abort.
    CAutoLock lock(&m_csValues);
    m_rtRangeStart = rtStart;
    m_rtRangeStop = rtStop;
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::GetDeliveredSamples(LONGLONG *count)
{
    if (!count)
        return E_POINTER;
    *count = m_pOutput ? QueuedOutput()->DeliveredSamples() : 0;
    return S_OK;
}

STDMETHODIMP CIPPVideoResize::EndDelivery()
{
    return EndOutputStreamNow();
}

STDMETHODIMP CIPPVideoResize::GetDeliveredEnd(REFERENCE_TIME *end)
{
    if (!end)
        return E_POINTER;
    if (!m_pOutput)
        return E_FAIL;
    const CIppVideoResizeOutputPin *out = QueuedOutput();
    *end = out->DeliveredEnd();
    // Asked before the sign of the end time, so a stream that ended without passing on a picture
    // answers S_FALSE and not E_FAIL. *end is written in each of these cases; a negative value
    // means no picture yet.
    if (out->StreamEnded())
        return S_FALSE;
    return *end < 0 ? E_FAIL : S_OK;
}

STDMETHODIMP CIPPVideoResize::PaceBehind(IDeliveryCount *, REFERENCE_TIME)
{
    // The pictures lead; nothing paces them.
    return E_NOTIMPL;
}

STDMETHODIMP CIPPVideoResize::GetFirstSampleTime(REFERENCE_TIME *pTime)
{
    if (!pTime)
        return E_POINTER;
    // Known only when positive: a run starting at 0 keeps failing here; IFirstSampleGate
    // tells that its first picture came.
    const REFERENCE_TIME first = KeptFirstStart();
    if (first <= 0)
        return E_FAIL;
    *pTime = first;
    return S_OK;
}
