/*
 * Reduces an input media type to codec, picture size, frame time and sequence header, and bases
 * every later step on that reading. Type negotiation and buffer sizing parse the type afresh
 * through the virtual ReadInput, so a derived decoder changes them all by overriding it.
 * DecoderParams keeps the result in m_input, which DeliverFrame uses for the size and fallback
 * duration of each picture, so it has to run before the first frame. Frames come in with the top
 * row first and are flipped into the bottom-up RGB24 sample.
 */
#include "platform/wine/filters/MpegVideoDecoder.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstring>

#include "platform/wine/filters/MpegHeaders.h"
#include "base/ComRef.h"

namespace {

// Bitmap rows are padded to a multiple of four bytes: 718 pixels take 2154 bytes and occupy 2156.
LONG RowBytes(LONG width) { return (width * 3 + 3) & ~3; }

// The bitmap header and frame time of the input's format block, and where its sequence
// header lies in it.
bool InputFormat(const CMediaType &mt, const BITMAPINFOHEADER **bmi, REFERENCE_TIME *frameTime, const BYTE **seq,
                 ULONG *seqSize)
{
    const BYTE *f = mt.Format();
    const ULONG len = mt.FormatLength();
    *seq = nullptr;
    *seqSize = 0;
    // The structure ends in a one-element DWORD array, so its size less that element is the
    // smallest block possible, one that carries no sequence header.
    if (*mt.FormatType() == FORMAT_MPEG2Video && len >= sizeof(MPEG2VIDEOINFO) - sizeof(DWORD)) {
        const MPEG2VIDEOINFO *m = reinterpret_cast<const MPEG2VIDEOINFO *>(f);
        *bmi = &m->hdr.bmiHeader;
        *frameTime = m->hdr.AvgTimePerFrame;
        const ULONG head = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
        // The length test above keeps len - head from wrapping. A header length that overruns the
        // block leaves seq null and its size 0, while the rest of the format is still used.
        if (m->cbSequenceHeader <= len - head) {
            *seq = reinterpret_cast<const BYTE *>(m->dwSequenceHeader);
            *seqSize = m->cbSequenceHeader;
        }
        return true;
    }
    if (*mt.FormatType() == FORMAT_MPEGVideo && len >= sizeof(MPEG1VIDEOINFO) - 1) {
        const MPEG1VIDEOINFO *m = reinterpret_cast<const MPEG1VIDEOINFO *>(f);
        *bmi = &m->hdr.bmiHeader;
        *frameTime = m->hdr.AvgTimePerFrame;
        const ULONG head = ULONG(offsetof(MPEG1VIDEOINFO, bSequenceHeader));
        if (m->cbSequenceHeader <= len - head) {
            *seq = m->bSequenceHeader;
            *seqSize = m->cbSequenceHeader;
        }
        return true;
    }
    // The plain video formats have no sequence header field, so for them size and frame time come
    // from this block alone.
    if (*mt.FormatType() == FORMAT_VideoInfo2 && len >= sizeof(VIDEOINFOHEADER2)) {
        const VIDEOINFOHEADER2 *v = reinterpret_cast<const VIDEOINFOHEADER2 *>(f);
        *bmi = &v->bmiHeader;
        *frameTime = v->AvgTimePerFrame;
        return true;
    }
    if (*mt.FormatType() == FORMAT_VideoInfo && len >= sizeof(VIDEOINFOHEADER)) {
        const VIDEOINFOHEADER *v = reinterpret_cast<const VIDEOINFOHEADER *>(f);
        *bmi = &v->bmiHeader;
        *frameTime = v->AvgTimePerFrame;
        return true;
    }
    return false;
}

}  // namespace

bool ReadMpegVideoInput(const CMediaType &mt, MpegVideoInput *input)
{
    *input = MpegVideoInput();
    const GUID &major = *mt.Type();
    if (major != MEDIATYPE_Video && major != MEDIATYPE_MPEG2_PES && major != MEDIATYPE_DVD_ENCRYPTED_PACK)
        return false;
    const GUID &sub = *mt.Subtype();
    // The subtype alone picks the codec; the major type was only a filter, so packs and elementary
    // streams of one subtype get the same codec.
    if (sub == MEDIASUBTYPE_MPEG2_VIDEO)
        input->codec = "mpeg2video";
    else if (sub == MEDIASUBTYPE_MPEG1Payload || sub == MEDIASUBTYPE_MPEG1Packet)
        input->codec = "mpeg1video";
    else
        return false;
    const BITMAPINFOHEADER *bmi = nullptr;
    const BYTE *seq = nullptr;
    ULONG seqSize = 0;
    if (!InputFormat(mt, &bmi, &input->frameTime, &seq, &seqSize))
        return false;
    input->width = bmi->biWidth;
    // A negative biHeight marks a top-down bitmap; only its magnitude is the picture height.
    input->height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
    input->sequenceHeader.assign(seq, seq + seqSize);
    kv::MpegVideoHeader header;
    // A readable sequence header overrules the bitmap header's size, but its frame rate only fills
    // in a missing frame time: 30000/1001 gives 10000000 * 1001 / 30000 = 333666 units of 100 ns.
    if (ReadMpegVideoHeader(seq, seqSize, &header)) {
        input->width = header.width;
        input->height = header.height;
        if (input->frameTime <= 0 && header.frameRateNum > 0)
            input->frameTime = REFERENCE_TIME(10000000LL * header.frameRateDen / header.frameRateNum);
    }
    // a picture size the bitmap can hold
    return input->width > 0 && input->height > 0 && input->width <= 8192 && input->height <= 8192;
}

CMpegVideoDecoder::CMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT *)
    : CLibavDecodeFilter(NAME("MPEG-2 video decoder"), pUnk, CLSID_KvMpeg2VideoDecoder, true)
{
}

CMpegVideoDecoder::CMpegVideoDecoder(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CLibavDecodeFilter(pName, pUnk, clsid, true)
{
}

HRESULT CMpegVideoDecoder::CheckInputType(const CMediaType *mtIn)
{
    MpegVideoInput input;
    return ReadInput(*mtIn, &input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpegVideoDecoder::GetMediaType(int iPosition, CMediaType *pmt)
{
    HRESULT hr = OutputPosition(iPosition);
    // Compared with S_OK rather than tested with FAILED, because the end of a type list is
    // reported by a success code, VFW_S_NO_MORE_ITEMS.
    if (hr != S_OK)
        return hr;
    MpegVideoInput input;
    if (!ReadInput(m_pInput->CurrentMediaType(), &input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER vih = {};
    vih.AvgTimePerFrame = input.frameTime;
    vih.rcSource = {0, 0, input.width, input.height};
    vih.rcTarget = vih.rcSource;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = input.width;
    vih.bmiHeader.biHeight = input.height;  // bottom-up
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = BI_RGB;
    // Under the 8192 limits of ReadMpegVideoInput the largest picture is 24576 * 8192 = 201326592
    // bytes, which fits a LONG.
    vih.bmiHeader.biSizeImage = DWORD(RowBytes(input.width) * input.height);
    // An unknown frame time leaves the bit rate at 0 and avoids a division by zero. At 720x576 and
    // 400000 units per picture, 1244160 bytes give 248832000 bits/s; larger results are capped to
    // what a DWORD holds.
    if (input.frameTime > 0)
        vih.dwBitRate = DWORD(std::min<LONGLONG>(0xffffffffLL, LONGLONG(vih.bmiHeader.biSizeImage) * 8 * 10000000LL /
                                                                   input.frameTime));
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_RGB24);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(vih.bmiHeader.biSizeImage);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE *>(&vih), sizeof(vih)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CMpegVideoDecoder::CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut)
{
    MpegVideoInput input;
    if (!ReadInput(*mtIn, &input) || *mtOut->Type() != MEDIATYPE_Video ||
        *mtOut->Subtype() != MEDIASUBTYPE_RGB24 || *mtOut->FormatType() != FORMAT_VideoInfo ||
        mtOut->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER &out = reinterpret_cast<const VIDEOINFOHEADER *>(mtOut->Format())->bmiHeader;
    // The size has to match exactly, as nothing here scales. Since input.height is positive, this
    // also turns down a top-down output type, which the flipped copy in DeliverFrame could not
    // fill correctly.
    if (out.biWidth != input.width || out.biHeight != input.height || out.biBitCount != 24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpegVideoDecoder::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    MpegVideoInput input;
    if (!ReadInput(m_pInput->CurrentMediaType(), &input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The same size formula as in DeliverFrame, which refuses a smaller buffer.
    return SizeAllocator(pAlloc, pProp, 3, RowBytes(input.width) * input.height);
}

HRESULT CMpegVideoDecoder::DecoderParams(KvAvDecoderParams *params)
{
    // Read into the member, not a local: DeliverFrame needs it later, and the extradata set below
    // points into its sequenceHeader, so m_input must stay unchanged while params are in use.
    if (!ReadInput(m_pInput->CurrentMediaType(), &m_input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    params->codec = m_input.codec;
    params->pictureLayout = KV_AV_PICTURE_BGR24;
    // the parser finds the sequence header in band; a type's copy serves streams cut after it
    if (!m_input.sequenceHeader.empty()) {
        params->extradata = m_input.sequenceHeader.data();
        params->extradataSize = int(m_input.sequenceHeader.size());
    }
    return S_OK;
}

HRESULT CMpegVideoDecoder::DeliverFrame(const KvAvFrame &frame)
{
    // A frame without a picture is skipped with success, so that it does not stop the stream.
    if (!frame.video || !frame.picture)
        return S_OK;
    CComRef<IMediaSample> out;
    HRESULT hr = GetOutputBuffer(&out);
    if (FAILED(hr))
        return hr;
    const LONG width = m_input.width, height = m_input.height, stride = RowBytes(width);
    BYTE *dst = nullptr;
    out->GetPointer(&dst);
    if (out->GetSize() < stride * height)
        return KV_STEP(VFW_E_BUFFER_OVERFLOW);
    // The connected size holds: a picture of another size is cut or filled with black.
    const LONG rows = std::min<LONG>(height, frame.height);
    const size_t bytes = size_t(std::min<LONG>(width, frame.width)) * 3;
    // The whole buffer is cleared before copying whenever the frame leaves part of it uncovered. A
    // 720x480 frame on a 720x576 connection fills 480 rows, and the 96 left black are at the
    // bottom of the picture.
    if (rows < height || frame.width < width)
        memset(dst, 0, size_t(stride) * size_t(height));
    // Copied row by row since the two strides may differ; source row 0 lands in the last row of
    // the buffer, the top of a bottom-up bitmap.
    for (LONG y = 0; y < rows; ++y)
        memcpy(dst + size_t(height - 1 - y) * size_t(stride), frame.picture + size_t(y) * size_t(frame.stride), bytes);
    out->SetActualDataLength(stride * height);
    if (frame.pts != KV_AV_NO_TIME) {
        REFERENCE_TIME start = frame.pts;
        // A frame without a duration lasts one frame time of the input type; if that is unknown
        // too, stop equals start.
        REFERENCE_TIME stop = start + (frame.duration > 0 ? frame.duration : m_input.frameTime);
        out->SetTime(&start, &stop);
    } else {
        out->SetTime(nullptr, nullptr);
    }
    // An uncompressed picture depends on no other, so each one is a point where playback can
    // start.
    out->SetSyncPoint(TRUE);
    hr = m_pOutput->Deliver(out);
    return hr;
}
