// The kit's VP6 encoder filter: YV12 pictures in, VP62 frames out, through the VP6 driver
// procedure in the kit's order (open, alpha mode, a binary state block, begin; frame time and
// compress per sample; end, close).
#include "platform/flvkit/FlvKitFilters.h"

#include <cstring>
#include <vector>

#include "codecs/vp6/driver/Vp6Driver.h"
#include "platform/dshow/FilterHelpers.h"

namespace {

// Serves as the driver's handler code, the output subtype and the compression field, so a media
// type's FourCC can be compared with it directly.
const DWORD kVp62 = MAKEFOURCC('V', 'P', '6', '2');
// In bit/s, like SetValue's argument. StartStreaming divides by 1024 and truncates, so the driver
// is given 488.
const LONG kDefaultBitRate = 500000;

// The instance is 0 only for the open message, whose answer is the instance that later messages
// carry. Structures go through the two message parameters as addresses.
intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a = 0, intptr_t b = 0)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

// The offset counts bytes, not words, and isn't checked: the block must hold offset + 4 bytes.
void SetWord(std::vector<uint8_t> &block, size_t offset, int32_t value)
{
    std::memcpy(&block[offset], &value, 4);
}

// The two layouts differ only in the order of their chroma planes. DriverHeader tells the driver
// which one it gets.
bool IsPlanarInput(const GUID &subtype)
{
    return subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_IYUV;
}

// The driver's header of the input: its rows top first are marked by a negative height.
Vp6BitmapInfoHeader DriverHeader(const KitPicture &p)
{
    // Zeroed first, so the header fields not set below reach the driver as 0.
    Vp6BitmapInfoHeader h = {};
    h.biSize = 40;
    h.biWidth = p.width;
    // KitPictureOf marks every non-RGB picture as top-down, so the planar inputs accepted here go
    // out with a negative height.
    h.biHeight = p.topDown ? -p.height : p.height;
    h.biPlanes = 1;
    h.biBitCount = 12;
    h.biCompression = p.subtype == MEDIASUBTYPE_YV12 ? MAKEFOURCC('Y', 'V', '1', '2') : MAKEFOURCC('I', '4', '2', '0');
    // Chroma sides round up, so odd sizes are counted in full: 5 x 3 gives 15 + 2 * 3 * 2 = 27
    // bytes.
    h.biSizeImage = DWORD(p.width * p.height + 2 * ((p.width + 1) / 2) * ((p.height + 1) / 2));
    return h;
}

}  // namespace

// No driver is opened here; that waits for StartStreaming, when the input type is known. phr keeps
// the S_OK that MakeKitFilter put there.
CFlvKitVp6Encoder::CFlvKitVp6Encoder(LPUNKNOWN pUnk, HRESULT *phr)
    : CTransformFilter(NAME("VP62_FL8 Compressor"), pUnk, CLSID_FlvKitVp6Enc),
      m_driver(0),
      m_bitRate(kDefaultBitRate),
      m_frames(0)
{
    (void)phr;
}

// Covers a filter released with an instance still open, for example after StartStreaming failed
// halfway. After a normal stop this does nothing.
CFlvKitVp6Encoder::~CFlvKitVp6Encoder()
{
    CloseDriver();
}

STDMETHODIMP CFlvKitVp6Encoder::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == flvkit::IID_IVP62Flash8E)
        return GetInterface(static_cast<flvkit::IVP62Flash8E *>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The driver reads the rate only in StartStreaming, so a value set while streaming takes effect at
// the next start.
STDMETHODIMP CFlvKitVp6Encoder::SetValue(LONG id, LONG value)
{
    if (id != flvkit::kVp6SettingBitRate)
        return S_FALSE;
    if (value <= 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    m_bitRate = value;
    return S_OK;
}

HRESULT CFlvKitVp6Encoder::CheckInputType(const CMediaType *mtIn)
{
    KitPicture p;
    if (!KitPictureOf(*mtIn, &p) || !IsPlanarInput(p.subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CFlvKitVp6Encoder::GetMediaType(int iPosition, CMediaType *pmt)
{
    KitPicture p;
    const HRESULT offered = KitOutputPicture(m_pInput, iPosition, &p);
    if (offered != S_OK)
        return offered;
    const FOURCCMap subtype(kVp62);
    // The size given is the bound for one compressed picture, the same one DecideBufferSize asks
    // for.
    const HRESULT hr = MakeKitVideoType(pmt, p, subtype, kVp62, 24, Vp6MaxCompressedBytes(p.width, p.height));
    if (FAILED(hr))
        return hr;
    reinterpret_cast<VIDEOINFOHEADER *>(pmt->Format())->dwBitRate = DWORD(m_bitRate);
    // A coded frame may depend on earlier ones and its length varies, so the type promises neither
    // independent samples nor a fixed size.
    pmt->SetTemporalCompression(TRUE);
    pmt->SetVariableSize();
    return S_OK;
}

// The filter codes at the input's size and doesn't scale, so both sides must agree. Only absolute
// heights are compared, because KitPictureOf drops the sign.
HRESULT CFlvKitVp6Encoder::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    KitPicture in, out;
    DWORD fourcc = 0;
    if (!KitPictureOf(*mtIn, &in) || !KitPictureOf(*mtOut, &out) || !GuidToFourCC(*mtOut->Subtype(), &fourcc) ||
        fourcc != kVp62 || in.width != out.width || in.height != out.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CFlvKitVp6Encoder::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    KitPicture p;
    if (!KitPictureOf(m_pInput->CurrentMediaType(), &p))
        return E_UNEXPECTED;
    // Transform passes the sample's capacity to the driver as the room for its output, so a sample
    // must take the largest frame.
    return SizeAllocator(pAlloc, pProp, 2, LONG(Vp6MaxCompressedBytes(p.width, p.height)));
}

HRESULT CFlvKitVp6Encoder::StartStreaming()
{
    // Starting again without a stop would otherwise overwrite the handle and lose the open
    // instance. A failure further down leaves the instance open until the next start, stop or
    // destruction closes it.
    CloseDriver();
    KitPicture p;
    if (!KitPictureOf(m_pInput->CurrentMediaType(), &p))
        return E_UNEXPECTED;
    Vp6IcOpen open = {sizeof(Vp6IcOpen), MAKEFOURCC('v', 'i', 'd', 'c'), kVp62, 0, 1, 0, nullptr, nullptr, 0};
    m_driver = uintptr_t(Send(0, kVp6DrvOpen, 0, reinterpret_cast<intptr_t>(&open)));
    if (!m_driver)
        return KV_STEP(E_OUTOFMEMORY);
    int32_t alpha = 0;
    if (Send(m_driver, kVp6IcmSetAlpha, reinterpret_cast<intptr_t>(&alpha)) != 0)
        return KV_STEP(E_FAIL);
    std::vector<uint8_t> block(2060, 0);
    // The block is read before it is changed, so the fields not set below keep the driver's own
    // values. Success is 0 here, while setting the state answers 2056.
    if (Send(m_driver, kVp6IcmGetState, reinterpret_cast<intptr_t>(block.data()), 2060) != 0)
        return KV_STEP(E_FAIL);
    // In 100-ns units: 400000 is 40 ms, used when the type gives no frame time. Transform falls
    // back to the same value, and the two must stay equal.
    const REFERENCE_TIME frameTime = p.frameTime > 0 ? p.frameTime : 400000;
    SetWord(block, 12, p.width);
    SetWord(block, 16, p.height);
    SetWord(block, 20, int32_t(m_bitRate / 1024));
    // 10000000 units of 100 ns make one second, so with a frame time of 400000 this word and the
    // next describe 25 pictures a second.
    SetWord(block, 28, 10000000);
    SetWord(block, 32, int32_t(frameTime));
    SetWord(block, 1764, 1);
    if (Send(m_driver, kVp6IcmSetState, reinterpret_cast<intptr_t>(block.data()), 2060) != 2056)
        return KV_STEP(E_FAIL);
    Vp6BitmapInfoHeader in = DriverHeader(p), out = in;
    out.biCompression = kVp62;
    if (Send(m_driver, kVp6IcmCompressBegin, reinterpret_cast<intptr_t>(&in), reinterpret_cast<intptr_t>(&out)) != 0)
        return KV_STEP(VFW_E_TYPE_NOT_ACCEPTED);
    // Frame numbers and the times derived from them begin at 0 again for each run.
    m_frames = 0;
    return S_OK;
}

HRESULT CFlvKitVp6Encoder::StopStreaming()
{
    CloseDriver();
    return S_OK;
}

// Can be called repeatedly, since the handle is cleared at the end. Compression is ended before
// the instance is closed, because the end message still needs the instance.
void CFlvKitVp6Encoder::CloseDriver()
{
    if (!m_driver)
        return;
    Send(m_driver, kVp6IcmCompressEnd);
    Send(m_driver, kVp6DrvClose);
    m_driver = 0;
}

HRESULT CFlvKitVp6Encoder::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    KitPicture p;
    if (!m_driver || !KitPictureOf(m_pInput->CurrentMediaType(), &p))
        return E_UNEXPECTED;
    BYTE *src = nullptr, *dst = nullptr;
    HRESULT hr = pIn->GetPointer(&src);
    if (SUCCEEDED(hr))
        hr = pOut->GetPointer(&dst);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0, stop = 0;
    // Without a time stamp the picture's index gives the time: the third picture (m_frames 2) at
    // 400000 starts at 800000, or 80 ms.
    if (FAILED(pIn->GetTime(&start, &stop)))
        start = m_frames * (p.frameTime > 0 ? p.frameTime : 400000);
    // Counts pictures received, so one that the encoder leaves out or fails on still uses up its
    // number.
    ++m_frames;
    // The driver takes an unsigned time. A negative start would turn into a huge number, so it is
    // held at 0.
    uint64_t time = start > 0 ? uint64_t(start) : 0;
    Send(m_driver, kVp6IcmSetFrameTime, reinterpret_cast<intptr_t>(&time), 8);
    Vp6BitmapInfoHeader in = DriverHeader(p);
    in.biSizeImage = DWORD(pIn->GetActualDataLength());
    Vp6BitmapInfoHeader out = in;
    out.biCompression = kVp62;
    // Carries the buffer's capacity in and the compressed length out. The code after the call
    // relies on the second meaning.
    out.biSizeImage = DWORD(pOut->GetSize());
    uint32_t flags = 0, ckid = 0;
    Vp6IcCompress c = {};
    c.lpbiOutput = &out;
    c.lpOutput = dst;
    c.lpbiInput = &in;
    c.lpInput = src;
    c.lpckid = &ckid;
    c.lpdwFlags = &flags;
    c.lFrameNum = int32_t(m_frames - 1);
    const intptr_t answer = Send(m_driver, kVp6IcmCompress, reinterpret_cast<intptr_t>(&c));
    if (answer != 0)
        return KV_STEP(E_FAIL);
    // From Transform, S_FALSE tells the base class to deliver nothing for this picture and carry
    // on, unlike a failure code.
    if (out.biSizeImage == 0)
        return S_FALSE;  // a frame the encoder left out
    pOut->SetSyncPoint((flags & kVp6AviifKeyframe) ? TRUE : FALSE);
    return pOut->SetActualDataLength(LONG(out.biSizeImage));
}

HRESULT FlvEncVP6CreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    return MakeKitFilter<CFlvKitVp6Encoder>(outer, riid, ppv);
}
