/*
 * Implements a DirectShow transform filter that takes 24-bit RGB pictures and delivers
 * XVID-compressed samples, one output sample per encoded picture. Connecting the input records the
 * picture header and derives the output format, and both the offered output type and the buffer
 * size depend on that state. StartStreaming creates the encoder from the recorded size and the
 * current settings, Transform feeds it picture by picture, and StopStreaming destroys it. The
 * settings are written under m_csEncoder, which Transform holds for a whole picture, so a settings
 * call can wait for an encode to finish.
 */
#include "filters/video/mp4enc/MP4Encoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// FOURCC subtypes: the four characters as the first field, then -0000-0010-8000-00AA00389B71.
constexpr GUID FourCCSubtype(char a, char b, char c, char d)
{
    return {MakeFourCC(a, b, c, d), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

constexpr GUID kSubtypeXvid = FourCCSubtype('X', 'V', 'I', 'D');
// These subtypes are only advertised at registration; CheckTransform accepts kSubtypeXvid alone.
// kOutputTypes points at the entries by index, and the count 7 in kPins must follow any change in
// length.
constexpr GUID kOutputSubtypes[] = {FourCCSubtype('x', 'v', 'i', 'd'), kSubtypeXvid, FourCCSubtype('d', 'i', 'v', 'x'),
                                    FourCCSubtype('D', 'I', 'V', 'X'), FourCCSubtype('d', 'x', '5', '0'),
                                    FourCCSubtype('D', 'X', '5', '0'), FourCCSubtype('m', 'p', '4', 'v')};

// GUID_NULL stands for any subtype in the registration data. The real restriction to RGB24 is made
// in CheckInputType when a pin connects.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &kOutputSubtypes[0]}, {&MEDIATYPE_Video, &kOutputSubtypes[1]},
    {&MEDIATYPE_Video, &kOutputSubtypes[2]}, {&MEDIATYPE_Video, &kOutputSubtypes[3]},
    {&MEDIATYPE_Video, &kOutputSubtypes[4]}, {&MEDIATYPE_Video, &kOutputSubtypes[5]},
    {&MEDIATYPE_Video, &kOutputSubtypes[6]}};

const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kInputTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 7, kOutputTypes},
};

// Lower limit in bytes for the output buffer, applied in DecideBufferSize when the input type does
// not declare fixed-size samples.
const LONG kVariableSampleMinimum = 102400;

// A VideoInfo type whose block holds a whole VIDEOINFOHEADER; null otherwise.
const VIDEOINFOHEADER *VideoInfoOf(const CMediaType *mt)
{
    // The length test must come before the cast, since a type can name FORMAT_VideoInfo and still
    // carry a shorter block.
    if (*mt->FormatType() != FORMAT_VideoInfo || !mt->Format() || mt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    // The result points into the block owned by mt, so it is valid only while that type keeps its
    // format.
    return reinterpret_cast<const VIDEOINFOHEADER *>(mt->Format());
}

}  // namespace

const AMOVIESETUP_FILTER CMP4Encoder::s_filterSetup = {&CLSID_MP4Encoder, L"MPEG-4 Video Encoder (C)",
                                                        MERIT_DO_NOT_USE, 2, kPins};

CUnknown *WINAPI CMP4Encoder::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    // The non-throwing new turns a failed allocation into a null result plus E_OUTOFMEMORY, so no
    // bad_alloc from it crosses the COM boundary.
    CMP4Encoder *filter = new (std::nothrow) CMP4Encoder(pUnk);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CMP4Encoder::CMP4Encoder(LPUNKNOWN pUnk)
    : CTransformFilter(NAME("MPEG-4 Video Encoder"), pUnk, CLSID_MP4Encoder),
      m_inFormat(),
      m_outFormat(),
      m_bihIn(),
      m_nBitrate(kv::kMp4DefaultBitrate),
      m_nFrameRate(kv::kMp4DefaultFrameRate),
      m_bAbortRaised(false)
{
}

CMP4Encoder::~CMP4Encoder() = default;

STDMETHODIMP CMP4Encoder::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMP4EncoderConfig)
        return GetInterface(static_cast<IMP4EncoderConfig *>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- configuration ----

STDMETHODIMP CMP4Encoder::SetEncoderConfig(int bitrate, int frameRate)
{
    // A frame rate of 0 reaches xvidcore as a divisor; a bit rate below 1 means nothing.
    if (bitrate < 1 || frameRate < 1)
        return E_INVALIDARG;
    // The lock makes both values change together for StartStreaming, which reads them as a pair. A
    // running encoder keeps the values it was created with; new ones apply at the next start.
    CAutoLock lock(&m_csEncoder);
    m_nBitrate = bitrate;
    m_nFrameRate = frameRate;
    return S_OK;
}

STDMETHODIMP CMP4Encoder::GetEncoderConfig(int *config)
{
    if (!config)
        return E_POINTER;
    // The caller must supply room for two ints: bit rate first, then frame rate.
    config[0] = m_nBitrate;
    config[1] = m_nFrameRate;
    return S_OK;
}

// ---- media types ----

HRESULT CMP4Encoder::CheckInputType(const CMediaType *mtIn)
{
    if (!mtIn)
        return E_POINTER;
    if (*mtIn->Type() != MEDIATYPE_Video || *mtIn->Subtype() != MEDIASUBTYPE_RGB24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The subtype alone is not enough, because the header is what later sizes the picture; its bit
    // count must agree with RGB24.
    const VIDEOINFOHEADER *vih = VideoInfoOf(mtIn);
    if (!vih || vih->bmiHeader.biBitCount != 24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMP4Encoder::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    if (!mtIn || !mtOut)
        return E_POINTER;
    HRESULT hr = CheckInputType(mtIn);
    if (hr != S_OK)
        return hr;
    if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->Subtype() != kSubtypeXvid)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The type offered by GetMediaType passes this test because its header is copied from the
    // input, bit count 24 included; only compression, image size and bit rate are adapted.
    const VIDEOINFOHEADER *vih = VideoInfoOf(mtOut);
    if (!vih || vih->bmiHeader.biBitCount != 24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMP4Encoder::CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin)
{
    // Only the input side sets state. An output connection relies on what was stored here, since
    // the input has to be connected first.
    if (direction == PINDIR_INPUT) {
        const VIDEOINFOHEADER *in = VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return VFW_E_TYPE_NOT_ACCEPTED;
        CAutoLock lock(&m_csEncoder);
        m_bihIn = in->bmiHeader;
        // This replaces any frame rate set earlier through SetEncoderConfig, so a caller's value
        // lasts only if it is set after the input connects. The bit rate is left alone.
        m_nFrameRate = kv::Mp4FrameRateFromAvgTime(in->AvgTimePerFrame);
        m_inFormat = *in;
        m_outFormat = *in;
        BITMAPINFOHEADER &out = m_outFormat.bmiHeader;
        out.biCompression = kFourCCXvid;
        // The raw picture size, which BI_RGB allows the upstream to leave at 0.
        if (out.biSizeImage == 0)
            out.biSizeImage = kv::Mp4Bgr24Stride(out.biWidth) * DWORD(std::abs(out.biHeight));
        // A snapshot for the advertised type: a later SetEncoderConfig changes the encoder's bit
        // rate at the next start, but not this field until the input is connected again.
        m_outFormat.dwBitRate = DWORD(m_nBitrate);
    }
    return CTransformFilter::CompleteConnect(direction, pReceivePin);
}

HRESULT CMP4Encoder::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (iPosition < 0)
        return E_INVALIDARG;
    // Exactly one type is offered, at position 0; a higher position ends the enumeration with a
    // success code, while a negative one is an error.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!pMediaType)
        return E_POINTER;

    // Starts from a copy of the input type, then overwrites the major type, subtype, format and
    // sample size. The format block becomes exactly one VIDEOINFOHEADER, so extra bytes behind the
    // input's header are not passed on.
    HRESULT hr = pMediaType->Set(m_pInput->CurrentMediaType());
    if (FAILED(hr))
        return hr;
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&kSubtypeXvid);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    if (!pMediaType->SetFormat(reinterpret_cast<const BYTE *>(&m_outFormat), sizeof(m_outFormat)))
        return E_OUTOFMEMORY;
    pMediaType->SetSampleSize(m_outFormat.bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT CMP4Encoder::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (!pAlloc || !pProp)
        return E_POINTER;
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    // Sized for the worst frame, not the raw picture: noisy pictures compress to more bytes
    // than they hold, and xvidcore writes whatever the picture takes.
    LONG bytes = LONG(kv::Mp4MaxFrameBytes(m_bihIn.biWidth, std::abs(m_bihIn.biHeight)));
    // Also catches an estimate that turns negative in the conversion to LONG, before it can be
    // requested as a buffer size.
    if (bytes <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // For example, an estimate of 60000 bytes is raised to 102400 for variable-size input and
    // stays 60000 for fixed-size input.
    if (!m_pInput->CurrentMediaType().IsFixedSize() && bytes < kVariableSampleMinimum)
        bytes = kVariableSampleMinimum;
    pProp->cBuffers = 1;
    pProp->cbBuffer = bytes;
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than requested, so the granted values are
    // checked; a smaller buffer could not hold the worst frame.
    if (actual.cBuffers < 1 || actual.cbBuffer < bytes)
        return E_FAIL;
    return S_OK;
}

// ---- streaming ----

HRESULT CMP4Encoder::StartStreaming()
{
    // Both settings are copied under the lock, which is released before the encoder is created, so
    // creation works from one consistent pair.
    int bitrate, frameRate;
    {
        CAutoLock lock(&m_csEncoder);
        bitrate = m_nBitrate;
        frameRate = m_nFrameRate;
    }
    // A refused creation leaves no instance; the first picture then aborts the stream.
    if (m_hEncoder.Create(m_bihIn.biWidth, m_bihIn.biHeight, bitrate, frameRate) < 0)
        LogFailedStep(E_FAIL, KV_HERE, "xvid_encore(XVID_ENC_CREATE)");
    // Cleared for each run, so that a run without an encoder reports its abort once, even if an
    // earlier run already did.
    m_bAbortRaised = false;
    return CTransformFilter::StartStreaming();
}

HRESULT CMP4Encoder::StopStreaming()
{
    // The instance lives for one run only. The next StartStreaming creates a fresh one, which is
    // how changed settings take effect.
    m_hEncoder.Destroy();
    return CTransformFilter::StopStreaming();
}

HRESULT CMP4Encoder::EndOfStream() { return CTransformFilter::EndOfStream(); }

HRESULT CMP4Encoder::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    if (!pIn || !pOut)
        return E_POINTER;
    CAutoLock lock(&m_csEncoder);
    if (!m_hEncoder.IsOpen()) {
        // xvidcore would dereference the missing instance. Nothing can be encoded in this
        // run: stop the stream and tell the graph, rather than finish it without pictures.
        if (!m_bAbortRaised) {
            // Set before notifying, so further samples in this run fail with E_FAIL without
            // raising the event again.
            m_bAbortRaised = true;
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        }
        return E_FAIL;
    }

    BYTE *inBits = nullptr;
    BYTE *outBits = nullptr;
    HRESULT hr = KV_STEP(pIn->GetPointer(&inBits));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP(pOut->GetPointer(&outBits));
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start, stop;
    // GetTime also has a success code for a sample with a start time but no stop time; comparing
    // with S_OK keeps the unset stop value from being copied.
    if (pIn->GetTime(&start, &stop) == S_OK)
        pOut->SetTime(&start, &stop);

    // A sample shorter than the picture would be read past its end: dropped like a picture
    // the encoder refuses.
    const uint32_t stride = kv::Mp4Bgr24Stride(m_bihIn.biWidth);
    // The height may be negative for a top-down picture, so -480 counts as 480 rows. The 64-bit
    // product cannot wrap and let a short sample through.
    const uint64_t pictureBytes = uint64_t(stride) * uint64_t(std::abs(m_bihIn.biHeight));
    if (pIn->GetActualDataLength() < 0 || uint64_t(pIn->GetActualDataLength()) < pictureBytes)
        return S_FALSE;

    // A negative size would become a huge unsigned capacity, so the encoder is told 0 instead.
    const LONG capacity = pOut->GetSize();
    kv::Mp4EncodedFrame frame;
    // A negative result drops this picture: the base class takes S_FALSE as an instruction not to
    // deliver the output sample, and streaming goes on with the next one.
    const int result = m_hEncoder.Encode(inBits, int(stride), outBits, capacity > 0 ? uint32_t(capacity) : 0, &frame);
    if (result < 0)
        return S_FALSE;
    // The buffer is sized for the worst frame, so the sample must state how many bytes this one
    // really used.
    hr = KV_STEP(pOut->SetActualDataLength(frame.length));
    if (FAILED(hr))
        return hr;
    // Marks key frames as sync points, where downstream filters can begin decoding.
    pOut->SetSyncPoint(frame.keyFrame ? TRUE : FALSE);
    return S_OK;
}
