// The kit's YV12 converter: RGB 24/32, YUY2, I420 and YV12 pictures to top-down YV12.
#include "platform/flvkit/FlvKitFilters.h"

#include <dvdmedia.h>

#include <cstring>
#include <new>

#include "platform/dshow/QueuedOutputPin.h"
#include "platform/dshow/FilterHelpers.h"

#include "codecs/vp6/driver/Vp6KitColour.h"

namespace {

// One picture being converted, two waiting in the queue for the encoder.
const long kYv12Buffers = 3;

// Must agree with the branches of Transform: its last branch treats whatever is left over as
// RGB32, so a new subtype needs a branch there as well.
bool Accepted(const GUID &subtype)
{
    return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_YUY2 ||
           subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_YV12;
}

// RGB24 rows are padded to a multiple of 4 bytes: 6 pixels take 18 bytes, stored as 20. For the
// planar subtypes the result is the luma row only, and Transform doesn't use it to size them.
LONG InputRowBytes(const KitPicture &p)
{
    if (p.subtype == MEDIASUBTYPE_RGB24)
        return LONG(DibRowBytes(p.width, 24));
    if (p.subtype == MEDIASUBTYPE_RGB32)
        return p.width * 4;
    if (p.subtype == MEDIASUBTYPE_YUY2)
        return p.width * 2;
    return p.width;
}

}  // namespace

// Reads a media type for both filters of the kit. It writes to *picture only after every check has
// passed, so a false return leaves the caller's structure untouched.
bool KitPictureOf(const CMediaType &mt, KitPicture *picture)
{
    if (*mt.Type() != MEDIATYPE_Video || !mt.Format())
        return false;
    const BITMAPINFOHEADER *bmi = nullptr;
    REFERENCE_TIME frameTime = 0;
    // The length is tested before the cast, so a short format block is never read past its end. It
    // leaves bmi null and the type is refused below.
    if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        const auto *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        bmi = &vih->bmiHeader;
        frameTime = vih->AvgTimePerFrame;
    } else if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
        const auto *vih = reinterpret_cast<const VIDEOINFOHEADER2 *>(mt.Format());
        bmi = &vih->bmiHeader;
        frameTime = vih->AvgTimePerFrame;
    }
    // The 4080 limit on both sides keeps the later size products inside a LONG: 4080 * 4080 * 3 is
    // 49939200. It also makes negating the height harmless.
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biWidth > 4080 || bmi->biHeight > 4080 ||
        bmi->biHeight < -4080)
        return false;
    const bool rgb = *mt.Subtype() == MEDIASUBTYPE_RGB24 || *mt.Subtype() == MEDIASUBTYPE_RGB32;
    picture->width = bmi->biWidth;
    // From here on the height is positive and the row order lives in topDown alone.
    picture->height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
    // RGB rows run bottom-up unless the height is negative; YUV rows always run top-down.
    picture->topDown = !rgb || bmi->biHeight < 0;
    picture->subtype = *mt.Subtype();
    picture->frameTime = frameTime;
    return true;
}

CFlvKitYv12::CFlvKitYv12(LPUNKNOWN pUnk, HRESULT *phr)
    : CTransformFilter(NAME("Convert_to_YV12"), pUnk, CLSID_FlvKitYv12)
{
    (void)phr;
}

// One chroma sample covers 2 x 2 pixels, so odd sides are refused. With even sides w * h * 3 / 2
// is exact: 6 x 4 gives 36 bytes.
HRESULT CFlvKitYv12::CheckInputType(const CMediaType *mtIn)
{
    KitPicture p;
    if (!KitPictureOf(*mtIn, &p) || !Accepted(p.subtype) || (p.width & 1) || (p.height & 1))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT KitOutputPicture(CTransformInputPin *input, int position, KitPicture *picture)
{
    if (position < 0)
        return E_INVALIDARG;
    // This is a success code, which is why the GetMediaType methods compare with S_OK instead of
    // testing FAILED.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!input->IsConnected() || !KitPictureOf(input->CurrentMediaType(), picture))
        return E_UNEXPECTED;
    return S_OK;
}

HRESULT MakeKitVideoType(CMediaType *pmt, const KitPicture &p, const GUID &subtype, DWORD compression, WORD bits,
                         DWORD imageSize)
{
    auto *vih = reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = p.frameTime;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = p.width;
    // Written positive even for a top-down picture. KitPictureOf ignores the sign for YUV
    // subtypes, so the row order isn't lost between the kit's filters.
    vih->bmiHeader.biHeight = p.height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    vih->bmiHeader.biCompression = compression;
    vih->bmiHeader.biSizeImage = imageSize;
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    return S_OK;
}

HRESULT CFlvKitYv12::GetMediaType(int iPosition, CMediaType *pmt)
{
    KitPicture p;
    const HRESULT offered = KitOutputPicture(m_pInput, iPosition, &p);
    if (offered != S_OK)
        return offered;
    // A full luma plane and two quarter-size chroma planes: 640 x 480 gives 460800 bytes. Every
    // picture has this length, so it is also the fixed sample size.
    const DWORD bytes = DWORD(p.width * p.height * 3 / 2);
    const HRESULT hr = MakeKitVideoType(pmt, p, MEDIASUBTYPE_YV12, MAKEFOURCC('Y', 'V', '1', '2'), 12, bytes);
    if (SUCCEEDED(hr))
        pmt->SetSampleSize(bytes);
    return hr;
}

// The input subtype isn't tested again here; CheckInputType does that. The converter changes only
// the layout, so the sizes must match.
HRESULT CFlvKitYv12::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    KitPicture in, out;
    if (!KitPictureOf(*mtIn, &in) || !KitPictureOf(*mtOut, &out) || out.subtype != MEDIASUBTYPE_YV12 ||
        in.width != out.width || in.height != out.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

CTransformOutputPin *CFlvKitYv12::CreateOutputPin(HRESULT *phr)
{
    // Running out of memory gives a null pin here instead of an exception.
    return new (std::nothrow) CQueuedOutputPin(NAME("Convert_to_YV12 output"), this, phr, L"XForm Out");
}

HRESULT CFlvKitYv12::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    KitPicture p;
    // The output type is read here and the input type in Transform. CheckTransform keeps their
    // sizes equal, so the buffer fits the picture written.
    if (!KitPictureOf(m_pOutput->CurrentMediaType(), &p))
        return E_UNEXPECTED;
    return SizeAllocator(pAlloc, pProp, kYv12Buffers, p.width * p.height * 3 / 2);
}

HRESULT CFlvKitYv12::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    KitPicture p;
    if (!KitPictureOf(m_pInput->CurrentMediaType(), &p))
        return E_UNEXPECTED;
    BYTE *src = nullptr, *dst = nullptr;
    HRESULT hr = pIn->GetPointer(&src);
    if (SUCCEEDED(hr))
        hr = pOut->GetPointer(&dst);
    if (FAILED(hr))
        return hr;
    const LONG w = p.width, h = p.height, row = InputRowBytes(p);
    const LONG planar = w * h * 3 / 2;
    // An RGB24 picture of 6 x 4 needs 20 * 4 = 80 bytes, padding included. Planar input is counted
    // over all three planes, since row covers luma alone.
    const LONG needed = p.subtype == MEDIASUBTYPE_IYUV || p.subtype == MEDIASUBTYPE_YV12 ? planar : row * h;
    // The copies and converters below check no lengths themselves, so both buffers must be
    // measured first.
    if (pIn->GetActualDataLength() < needed || pOut->GetSize() < planar)
        return E_UNEXPECTED;
    // YV12 stores V before U. At 640 x 480 the luma starts at 0, V at 307200 and U at 384000.
    uint8_t *y = dst, *v = dst + w * h, *u = v + w * h / 4;
    if (p.subtype == MEDIASUBTYPE_YV12) {
        std::memcpy(dst, src, size_t(planar));
    } else if (p.subtype == MEDIASUBTYPE_IYUV) {
        // I420 holds U before V, so the chroma planes trade places while the luma is copied as it
        // is.
        std::memcpy(y, src, size_t(w * h));
        std::memcpy(u, src + w * h, size_t(w * h / 4));
        std::memcpy(v, src + w * h + w * h / 4, size_t(w * h / 4));
    } else {
        // A bottom-up picture is read from its last stored row with a negative stride, which turns
        // it over during conversion. At 480 rows of 1920 bytes the start is offset 479 * 1920 =
        // 919680.
        const BYTE *top = p.topDown ? src : src + LONG_PTR(h - 1) * row;
        const LONG stride = p.topDown ? row : -row;
        if (p.subtype == MEDIASUBTYPE_YUY2)
            Vp6KitYuy2ToI420(top, w, h, y, u, v, stride, w);
        else if (p.subtype == MEDIASUBTYPE_RGB24)
            Vp6KitBgr24ToI420(top, w, h, y, u, v, stride, w);
        else
            Vp6KitBgra32ToI420(top, w, h, y, u, v, nullptr, stride, w);
    }
    // The sample may be larger than the picture, so the length passed on is the picture's, not the
    // buffer's.
    return pOut->SetActualDataLength(planar);
}

HRESULT CreateInstance_YUV12(IUnknown *outer, REFIID riid, void **ppv)
{
    return MakeKitFilter<CFlvKitYv12>(outer, riid, ppv);
}
