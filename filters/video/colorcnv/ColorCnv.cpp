/*
 * Converts each uncompressed video picture from the input pin into RGB24 or RGB32 of the same size
 * on the output pin. The check methods limit what may connect, and CompleteConnect then stores
 * both agreed formats as VIDEOINFOHEADERs. DecideBufferSize, Transform and Convert work from those
 * stored formats, so both pins have to be connected before a picture can be converted. Transform
 * measures the rows and checks both buffers, and Convert then picks the whole-picture routine by
 * the input subtype.
 */
#include "filters/video/colorcnv/ColorCnv.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "filters/include/VistrelIds.h"
#include "filters/video/MediaFormat.h"
#include "filters/video/colorcnv/ColorConvert.h"

using kv::colorcnv::DibStride;

namespace {

// Larger sides would overflow the 32-bit image sizes of the formats.
const LONG kMaxSide = 16384;

// These lists only describe the filter for registration; a connection is decided by CheckInputType
// and CheckOutputType, which accept the same subtypes.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}, {&MEDIATYPE_Video, &MEDIASUBTYPE_IYUV},
};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
};
// The counts 6 and 2 are the lengths of the two arrays above and have to change with them.
const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 6, kInputTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kOutputTypes},
};

// Both subtypes hold a full luma plane and then two quarter-size chroma planes; they differ in
// which chroma plane comes first.
bool IsPlanar(const GUID &subtype) { return subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_IYUV; }

// The row size a format's image size gives, unless that is too small for the row (an image
// size of 0 is legal for uncompressed formats).
size_t RowFromImage(DWORD imageSize, int height, size_t minimum)
{
    // The height divides here, so it must be at least 1. For a 100 x 10 RGB24 picture the minimum
    // is 300 bytes: an image size of 3200 gives rows of 320, while 0 gives 0 and falls back to
    // 300.
    const size_t row = imageSize / DWORD(height);
    return row >= minimum ? row : minimum;
}

}  // namespace

const AMOVIESETUP_FILTER CColorCnv::s_filterSetup = {&CLSID_VideoColorCnv, L"Color Space Converter (C)",
                                                     MERIT_DO_NOT_USE, 2, kPins};

CUnknown *WINAPI CColorCnv::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    // The non-throwing new turns a lack of memory into E_OUTOFMEMORY, so no exception crosses the
    // COM boundary.
    CColorCnv *filter = new (std::nothrow) CColorCnv(pUnk);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

// The formats start zeroed, so their widths of 0 make DecideBufferSize and Transform refuse to
// work until CompleteConnect has filled them.
CColorCnv::CColorCnv(LPUNKNOWN pUnk)
    : CTransformFilter(NAME("Color Space Converter"), pUnk, CLSID_VideoColorCnv),
      m_inFormat(),
      m_outFormat(),
      m_cpu(kv::colorcnv::ProcessCpuFeatures())
{
}

CColorCnv::~CColorCnv() = default;

STDMETHODIMP CColorCnv::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // The filter's own interface is answered here; every other request goes to the base class.
    if (riid == IID_IColorCnvConfig)
        return GetInterface(static_cast<IColorCnvConfig *>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CColorCnv::SetParams(int, int, int, int)
{
    CAutoLock lock(&m_csSettings);
    return S_OK;
}

STDMETHODIMP CColorCnv::SetOption(int)
{
    CAutoLock lock(&m_csSettings);
    return S_OK;
}

// ---- media types ----

HRESULT CColorCnv::CheckInputType(const CMediaType *mtIn)
{
    if (!mtIn)
        return E_POINTER;
    if (*mtIn->Type() != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mtIn->FormatType() != FORMAT_VideoInfo && *mtIn->FormatType() != FORMAT_VideoInfo2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const GUID &sub = *mtIn->Subtype();
    if (sub != MEDIASUBTYPE_RGB32 && sub != MEDIASUBTYPE_RGB24 && sub != MEDIASUBTYPE_RGB565 &&
        sub != MEDIASUBTYPE_YUY2 && !IsPlanar(sub))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A picture with no rows or columns would divide by zero when its rows are measured.
    VIDEOINFOHEADER vih;
    // Brings both accepted format types to one layout and fails on a block too short, so the size
    // checks below read a filled header.
    if (!VideoTypeToVideoInfo(mtIn, &vih))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER &bih = vih.bmiHeader;
    // The height may have either sign and is limited by its magnitude. At the limit a 32-bit
    // picture takes 16384 x 16384 x 4 = 1073741824 bytes, which still fits a LONG.
    if (bih.biWidth < 1 || bih.biWidth > kMaxSide || bih.biHeight == 0 || std::labs(bih.biHeight) > kMaxSide)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CColorCnv::CheckOutputType(const CMediaType *mtOut)
{
    if (!mtOut)
        return E_POINTER;
    if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->FormatType() != FORMAT_VideoInfo ||
        (*mtOut->Subtype() != MEDIASUBTYPE_RGB32 && *mtOut->Subtype() != MEDIASUBTYPE_RGB24))
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER bih;
    // The depth is checked besides the subtype because DecideBufferSize and Transform take it from
    // biBitCount.
    if (!GetVideoBitmapHeader(mtOut, &bih) || (bih.biBitCount != 24 && bih.biBitCount != 32))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Either type may be null, in which case only the other one is checked; the sizes are compared
// when both are given.
HRESULT CColorCnv::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    if (mtIn) {
        HRESULT hr = CheckInputType(mtIn);
        if (FAILED(hr))
            return hr;
    }
    if (mtOut) {
        HRESULT hr = CheckOutputType(mtOut);
        if (FAILED(hr))
            return hr;
    }
    // The output picture has the input's size.
    VIDEOINFOHEADER in;
    BITMAPINFOHEADER out;
    // Heights are compared without their sign, so an input of 640 x -480 goes with an output of
    // 640 x 480. Transform relies on the equal widths, as it measures the output rows with the
    // input's width.
    if (mtIn && mtOut && VideoTypeToVideoInfo(mtIn, &in) && GetVideoBitmapHeader(mtOut, &out) &&
        (out.biWidth != in.bmiHeader.biWidth || std::labs(out.biHeight) != std::labs(in.bmiHeader.biHeight)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CColorCnv::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    // The offers are built from m_inFormat, which holds a real picture size only once the input is
    // connected.
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!pMediaType)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 1)
        return VFW_S_NO_MORE_ITEMS;

    const WORD bits = iPosition == 0 ? 24 : 32;
    // Starting from a copy of the input format carries its rectangles and frame time over to the
    // output type.
    VIDEOINFOHEADER vih = m_inFormat;
    BITMAPINFOHEADER &bih = vih.bmiHeader;
    bih.biCompression = BI_RGB;
    bih.biBitCount = bits;
    const DWORD height = DWORD(std::labs(bih.biHeight));
    // RGB24 rows are padded to 4 bytes and RGB32 rows need no padding: a 101 x 10 picture takes
    // 304 x 10 = 3040 bytes at 24 bits and 404 x 10 = 4040 at 32.
    bih.biSizeImage = bits == 24 ? DWORD(DibStride(bih.biWidth, 24)) * height : DWORD(bih.biWidth) * height * 4;

    const GUID &subtype = bits == 24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
    return SetUncompressedVideoType(pMediaType, subtype, vih) ? S_OK : E_FAIL;
}

// Only repeats the check for the pin's direction and stores nothing; the formats are recorded in
// CompleteConnect.
HRESULT CColorCnv::SetMediaType(PIN_DIRECTION direction, const CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    if (direction == PINDIR_INPUT)
        return CheckInputType(pmt);
    if (direction == PINDIR_OUTPUT)
        return CheckOutputType(pmt);
    return E_FAIL;
}

HRESULT CColorCnv::CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin)
{
    // GetMediaType reads m_inFormat and DecideBufferSize reads m_outFormat, so each is stored
    // before the base class continues the connection. A format that cannot be read refuses it.
    if (direction == PINDIR_INPUT) {
        if (!VideoTypeToVideoInfo(&m_pInput->CurrentMediaType(), &m_inFormat))
            return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (direction == PINDIR_OUTPUT) {
        if (!VideoTypeToVideoInfo(&m_pOutput->CurrentMediaType(), &m_outFormat))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return CTransformFilter::CompleteConnect(direction, pReceivePin);
}

HRESULT CColorCnv::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput || !m_pOutput->IsConnected())
        return E_UNEXPECTED;
    if (!pAlloc || !pProp)
        return E_POINTER;
    // The whole output picture even when the connection's image size is 0.
    const int height = int(std::labs(m_outFormat.bmiHeader.biHeight));
    const int bits = m_outFormat.bmiHeader.biBitCount;
    if (height < 1 || m_outFormat.bmiHeader.biWidth < 1)
        return E_UNEXPECTED;
    // This has to agree with outBytes in Transform, which rejects a smaller buffer. A 640 x 480
    // RGB24 output with an image size of 0 gets 1920 x 480 = 921600 bytes.
    const LONG bytes =
        LONG(RowFromImage(m_outFormat.bmiHeader.biSizeImage, height, DibStride(m_outFormat.bmiHeader.biWidth, bits)) *
             size_t(height));
    // One buffer, or as many as a downstream filter that keeps samples queued asks for, so
    // such a filter never stalls the stream while it holds earlier pictures.
    if (pProp->cBuffers < 1)
        pProp->cBuffers = 1;
    pProp->cbBuffer = bytes;
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    // An allocator may settle on other values than those requested, so the granted ones are
    // checked; a smaller buffer could not hold a picture.
    if (actual.cBuffers < 1 || actual.cbBuffer < bytes)
        return E_FAIL;
    return S_OK;
}

// ---- streaming ----

bool CColorCnv::Convert(const BYTE *in, size_t inRow, BYTE *out, size_t outRow, int outBits) const
{
    using namespace kv::colorcnv;
    const GUID &sub = *m_pInput->CurrentMediaType().Subtype();
    const int width = m_inFormat.bmiHeader.biWidth;
    const int height = int(std::labs(m_inFormat.bmiHeader.biHeight));
    const size_t luma = size_t(width) * size_t(height);
    if (sub == MEDIASUBTYPE_YUY2)
        return ConvertYuy2(in, inRow, width, height, out, outRow, outBits, m_cpu);
    // The planes are taken as packed, without row padding. At 640 x 480 the luma plane is 307200
    // bytes, so the chroma planes start at 307200 and 384000; IYUV has U first, YV12 has V first.
    if (sub == MEDIASUBTYPE_IYUV)
        return ConvertPlanar(in, in + luma, in + luma * 5 / 4, width, height, out, outRow, outBits, m_cpu);
    if (sub == MEDIASUBTYPE_YV12)
        return ConvertPlanar(in, in + luma * 5 / 4, in + luma, width, height, out, outRow, outBits, m_cpu);
    // The remaining accepted subtypes are RGB565, RGB24 and RGB32, told apart by the bit count
    // alone.
    return ConvertRgb(in, inRow, m_inFormat.bmiHeader.biBitCount, width, height, out, outRow, outBits, m_cpu);
}

HRESULT CColorCnv::Transform(IMediaSample *pIn, IMediaSample *pOut)
{
    if (!pIn || !pOut)
        return E_POINTER;
    // The base class copied times and flags; the connection type goes with every picture.
    CMediaType outType = m_pOutput->CurrentMediaType();
    pOut->SetMediaType(&outType);

    const GUID &sub = *m_pInput->CurrentMediaType().Subtype();
    const int width = m_inFormat.bmiHeader.biWidth;
    const int height = int(std::labs(m_inFormat.bmiHeader.biHeight));
    const int outBits = m_outFormat.bmiHeader.biBitCount;
    // Catches formats not yet filled in, and a height mismatch that would make the output size
    // below wrong for the rows Convert writes.
    if (width < 1 || height < 1 || std::labs(m_outFormat.bmiHeader.biHeight) != height)
        return KV_STEP(E_UNEXPECTED);

    // Rows are measured from the widths; a format's image size only widens them.
    size_t inRow, inBytes;
    if (IsPlanar(sub)) {
        // Odd sizes are not converted, so nothing of them is read.
        inRow = size_t(width);
        // Luma takes one byte per pixel and the two chroma planes a quarter each: 640 x 480 needs
        // 460800 bytes.
        inBytes = (width % 2 || height % 2) ? 0 : size_t(width) * size_t(height) * 3 / 2;
    } else {
        const size_t minimum = sub == MEDIASUBTYPE_YUY2 ? size_t(width) * 2 : DibStride(width, m_inFormat.bmiHeader.biBitCount);
        inRow = RowFromImage(m_inFormat.bmiHeader.biSizeImage, height, minimum);
        // The last row counts without its extra padding, so a sender may leave that off. YUY2 of
        // 100 x 10 with an image size of 2080 has rows of 208 and needs 208 x 9 + 200 = 2072
        // bytes.
        inBytes = inRow * size_t(height - 1) + minimum;
    }
    const size_t outRow = RowFromImage(m_outFormat.bmiHeader.biSizeImage, height, DibStride(width, outBits));
    const size_t outBytes = outRow * size_t(height);

    BYTE *outBits8 = nullptr;
    const LONG outSize = pOut->GetSize();
    // The buffer must hold whole rows with their padding, because the black fill below writes all
    // of outBytes.
    if (FAILED(pOut->GetPointer(&outBits8)) || !outBits8 || outSize < 0 || size_t(outSize) < outBytes)
        return KV_STEP(VFW_E_BUFFER_OVERFLOW);
    BYTE *inBits8 = nullptr;
    const LONG inLength = pIn->GetActualDataLength();
    // The input is measured by its actual data length, as the buffer itself may be larger than
    // what the sender filled.
    if (FAILED(pIn->GetPointer(&inBits8)) || !inBits8 || inLength < 0 || size_t(inLength) < inBytes) {
        // A short picture cannot be converted; it is skipped, the stream goes on.
        LogStepLine(KV_HERE, "input picture shorter than its format", S_FALSE);
        return S_FALSE;
    }

    // A pair of formats or a picture size without a converter gives a black picture rather
    // than whatever the buffer held before.
    if (!Convert(inBits8, inRow, outBits8, outRow, outBits))
        memset(outBits8, 0, outBytes);
    // Converted and black pictures both report the full size, row padding included.
    pOut->SetActualDataLength(LONG(outBytes));
    return S_OK;
}
