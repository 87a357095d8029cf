/*
 * Reads the picture size, aspect ratio and bitmap header out of the format blocks of video media
 * types, and builds an uncompressed type from a VIDEOINFOHEADER. The format type decides where the
 * bitmap header lies, and the block's length is checked before anything is copied out. In MPEG
 * blocks a sequence header, when present, overrides the size and aspect found in the bitmap
 * header. An unknown or too short block makes the readers return false.
 */
#include "filters/video/MediaFormat.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>

const GUID FORMAT_KvMPEG2Video = {0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

namespace {

// Byte places in the four layouts.
const size_t kVideoInfoBytes = sizeof(VIDEOINFOHEADER);       // 88
const size_t kVideoInfo2Bytes = sizeof(VIDEOINFOHEADER2);     // 112
const size_t kHeaderAtVideoInfo = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
const size_t kHeaderAtVideoInfo2 = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72
const size_t kMpeg1LengthAt = offsetof(MPEG1VIDEOINFO, cbSequenceHeader);  // 92
const size_t kMpeg1SequenceAt = offsetof(MPEG1VIDEOINFO, bSequenceHeader); // 96
const size_t kMpeg2LengthAt = offsetof(MPEG2VIDEOINFO, cbSequenceHeader);  // 116
const size_t kMpeg2SequenceAt = offsetof(MPEG2VIDEOINFO, dwSequenceHeader); // 132

// A packing option that moved these fields stops the build here instead of making the reads land
// on other bytes.
static_assert(kHeaderAtVideoInfo == 48 && kHeaderAtVideoInfo2 == 72, "bitmap header places");
static_assert(kMpeg1LengthAt == 92 && kMpeg1SequenceAt == 96, "MPEG-1 sequence header places");
static_assert(kMpeg2LengthAt == 116 && kMpeg2SequenceAt == 132, "MPEG-2 sequence header places");

// Bytes of a sequence header that the size and aspect are read from.
const DWORD kSequenceBytesRead = 8;

// Pel aspect ratios of MPEG-1 (codes 1 to 14; 0 and 15 count as square).
const float kPelAspect[16] = {1.0f,    1.0f,    0.6735f, 0.7031f, 0.7615f, 0.8055f, 0.8437f, 0.8935f,
                              0.9157f, 0.9815f, 1.0255f, 1.0695f, 1.0950f, 1.1575f, 1.2015f, 1.0f};

bool HasBytes(const AM_MEDIA_TYPE *type, size_t bytes) { return type->pbFormat && type->cbFormat >= bytes; }

// 0 stands for an unknown format type; it cannot be mistaken for a place, as none of the layouts
// starts with the bitmap header.
size_t BitmapHeaderPlace(const GUID &formattype)
{
    if (formattype == FORMAT_VideoInfo || formattype == FORMAT_MPEGVideo)
        return kHeaderAtVideoInfo;
    if (formattype == FORMAT_VideoInfo2 || formattype == FORMAT_KvMPEG2Video)
        return kHeaderAtVideoInfo2;
    return 0;
}

// Copied rather than dereferenced, so the address need not be aligned.
DWORD ReadDword(const BYTE *p)
{
    DWORD v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// The sequence header of an MPEG block when the block holds its first 8 bytes.
const BYTE *SequenceHeader(const AM_MEDIA_TYPE *type, size_t lengthAt, size_t sequenceAt)
{
    // This also covers the length field, which ends before the sequence header starts: 92 + 4 = 96
    // for MPEG-1 and 116 + 4 = 120, below 132, for MPEG-2.
    if (!HasBytes(type, sequenceAt))
        return nullptr;
    DWORD length = ReadDword(type->pbFormat + lengthAt);
    // Both the stated length and the real block must reach 8 bytes: an MPEG-1 block needs 96 + 8 =
    // 104 bytes, whatever its length field claims.
    if (length < kSequenceBytesRead || !HasBytes(type, sequenceAt + kSequenceBytesRead))
        return nullptr;
    return type->pbFormat + sequenceAt;
}

// Width and height are 12 bits each, packed into bytes 4 to 6. The bytes 2D 02 40 (hex) give 2D0 =
// 720 and 240 = 576.
void SequenceSize(const BYTE *seq, int *width, int *height)
{
    *width = (seq[4] << 4) | (seq[5] >> 4);
    *height = ((seq[5] & 15) << 8) | seq[6];
}

// The result is 0 only when both numbers are 0, which the caller tests before dividing.
DWORD Gcd(DWORD a, DWORD b)
{
    while (b) {
        DWORD t = a % b;
        a = b;
        b = t;
    }
    return a;
}

}  // namespace

// Accepts only the two plain layouts, not the MPEG ones, and leaves the output untouched when it
// returns false.
bool VideoTypeToVideoInfo(const AM_MEDIA_TYPE *type, VIDEOINFOHEADER *out)
{
    if (!type || !out || type->majortype != MEDIATYPE_Video)
        return false;
    if (type->formattype == FORMAT_VideoInfo) {
        if (!HasBytes(type, kVideoInfoBytes))
            return false;
        memcpy(out, type->pbFormat, kVideoInfoBytes);
        return true;
    }
    if (type->formattype == FORMAT_VideoInfo2) {
        if (!HasBytes(type, kVideoInfo2Bytes))
            return false;
        VIDEOINFOHEADER2 v2;
        memcpy(&v2, type->pbFormat, kVideoInfo2Bytes);
        VIDEOINFOHEADER v = {};
        v.rcSource = v2.rcSource;
        v.rcTarget = v2.rcTarget;
        v.dwBitRate = v2.dwBitRate;
        v.dwBitErrorRate = v2.dwBitErrorRate;
        v.AvgTimePerFrame = v2.AvgTimePerFrame;
        v.bmiHeader = v2.bmiHeader;
        // VIDEOINFOHEADER has no aspect field, so the picture aspect is carried as a ratio of pel
        // densities, not as real ones. 720x576 at 16:9 gives X = 720 * 9 = 6480 and Y = 576 * 16 =
        // 9216, and GetVideoPictureFormat turns these back into 16:9.
        v.bmiHeader.biXPelsPerMeter = LONG(DWORD(v2.bmiHeader.biWidth) * v2.dwPictAspectRatioY);
        // A top-down picture has a negative height; its aspect is that of its row count.
        const LONG rows = v2.bmiHeader.biHeight;
        // Negated as unsigned, because the lowest LONG has no positive counterpart.
        const DWORD rowCount = rows < 0 ? DWORD(0) - DWORD(rows) : DWORD(rows);
        v.bmiHeader.biYPelsPerMeter = LONG(rowCount * v2.dwPictAspectRatioX);
        *out = v;
        return true;
    }
    return false;
}

// Covers all four layouts and, unlike VideoTypeToVideoInfo, does not look at the major type.
bool GetVideoBitmapHeader(const AM_MEDIA_TYPE *type, BITMAPINFOHEADER *out)
{
    if (!type || !out)
        return false;
    size_t at = BitmapHeaderPlace(type->formattype);
    if (!at || !HasBytes(type, at + sizeof(BITMAPINFOHEADER)))
        return false;
    memcpy(out, type->pbFormat + at, sizeof(BITMAPINFOHEADER));
    return true;
}

bool GetVideoPictureFormat(const AM_MEDIA_TYPE *type, int *width, int *height, DWORD *aspectX, DWORD *aspectY)
{
    if (!width || !height || !aspectX || !aspectY)
        return false;
    *width = *height = 0;
    *aspectX = *aspectY = 0;
    if (!type)
        return false;
    BITMAPINFOHEADER bih;
    // The one height without a magnitude (std::abs of it is undefined) belongs to no picture.
    if (!GetVideoBitmapHeader(type, &bih) || bih.biHeight == INT32_MIN)
        return false;
    int w = bih.biWidth;
    int h = std::abs(bih.biHeight);
    DWORD ax, ay;
    const bool videoInfo2Layout = BitmapHeaderPlace(type->formattype) == kHeaderAtVideoInfo2;
    if (!videoInfo2Layout) {
        // Densities of 0 lead to an aspect of 0:0, which is returned with true, so callers have to
        // expect it.
        ax = DWORD(w) * DWORD(bih.biYPelsPerMeter);
        ay = DWORD(h) * DWORD(bih.biXPelsPerMeter);
    } else {
        VIDEOINFOHEADER2 v2;
        // The header check above already proved the full length: 72 + 40 bytes are the 112 of
        // VIDEOINFOHEADER2.
        memcpy(&v2, type->pbFormat, kVideoInfo2Bytes);
        ax = v2.dwPictAspectRatioX;
        ay = v2.dwPictAspectRatioY;
    }

    if (type->formattype == FORMAT_MPEGVideo) {
        if (const BYTE *seq = SequenceHeader(type, kMpeg1LengthAt, kMpeg1SequenceAt)) {
            SequenceSize(seq, &w, &h);
            // The upper four bits can only be 0 to 15, so the index stays inside the table. Code 8
            // at 352x288 gives 352 / 0.9157 + 0.5, cut to 384, and 384:288 reduces to 4:3.
            double pel = kPelAspect[seq[7] >> 4];
            ax = DWORD(double(w) / pel + 0.5);
            ay = DWORD(h);
        }
    } else if (type->formattype == FORMAT_KvMPEG2Video) {
        if (const BYTE *seq = SequenceHeader(type, kMpeg2LengthAt, kMpeg2SequenceAt)) {
            SequenceSize(seq, &w, &h);
            // Here the code names the aspect of the whole picture, not of a pel; the other codes
            // fall back to the size itself, meaning square pels.
            switch (seq[7] >> 4) {
            case 2: ax = 4; ay = 3; break;
            case 3: ax = 16; ay = 9; break;
            case 4: ax = 221; ay = 100; break;
            default: ax = DWORD(w); ay = DWORD(h); break;
            }
        }
    }

    DWORD g = Gcd(ax, ay);
    if (g) {
        ax /= g;
        ay /= g;
    }
    *width = w;
    *height = h;
    *aspectX = ax;
    *aspectY = ay;
    return true;
}

// When SetFormat fails, the major type, subtype and format type have already been replaced, so the
// caller must not go on using the type.
bool SetUncompressedVideoType(CMediaType *type, const GUID &subtype, const VIDEOINFOHEADER &format)
{
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&subtype);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetTemporalCompression(FALSE);
    if (!type->SetFormat(reinterpret_cast<const BYTE *>(&format), sizeof(format)))
        return false;
    type->SetSampleSize(format.bmiHeader.biSizeImage);
    return true;
}
