/*
 * Builds media types and repeatable random pictures for the converter tests and computes the
 * output those pictures should give. Bit depth and image size come from the subtype and feed both
 * the media type and the picture, so the two agree in length. The expected output is worked out
 * pixel by pixel with the reference formulas and laid out as a bottom-up DIB. For planar input it
 * asks the converter's own selection function which formula applies, so the result depends on the
 * processor.
 */
#include "tests/filters/video/colorcnv/ColorCnvTestKit.h"

#include <gtest/gtest.h>

#include <random>

#include "filters/video/colorcnv/ColorConvert.h"
#include "tests/filters/video/colorcnv/ColorReference.h"
#include "tests/platform/dshow/DShowTestKit.h"

namespace kvtest {

using kv::colorcnv::DibStride;

WORD ColorBits(const GUID &subtype)
{
    // Eight bits of luma, plus two chroma bytes shared by four pixels: 8 + 2 + 2.
    if (subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_IYUV)
        return 12;
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_RGB565)
        return 16;
    // Any subtype not named above counts as 32 bits.
    return subtype == MEDIASUBTYPE_RGB24 ? 24 : 32;
}

size_t ColorImageBytes(const GUID &subtype, int width, int height)
{
    // Planar rows have no padding and chroma sizes round down: 33 by 10 gives 330 + 2 * 16 * 5 =
    // 490.
    if (subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_IYUV)
        return size_t(width) * height + 2 * size_t(width / 2) * (height / 2);
    if (subtype == MEDIASUBTYPE_YUY2)
        return size_t(width) * 2 * height;
    return DibStride(width, ColorBits(subtype)) * height;
}

CMediaType MakeColorType(const GUID &subtype, LONG width, LONG height)
{
    CMediaType mt = MakeVideoInfoType(subtype, width, height, ColorBits(subtype), 400000);
    VIDEOINFOHEADER *vih = reinterpret_cast<VIDEOINFOHEADER *>(mt.Format());
    if (subtype == MEDIASUBTYPE_RGB565)
        vih->bmiHeader.biCompression = BI_BITFIELDS;
    // A negative height means a top-down picture; its size in bytes needs the magnitude.
    vih->bmiHeader.biSizeImage = DWORD(ColorImageBytes(subtype, width, height < 0 ? -height : height));
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

std::vector<BYTE> RandomPicture(const GUID &subtype, int width, int height, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same picture everywhere.
    std::mt19937 rng(seed);
    std::vector<BYTE> bits(ColorImageBytes(subtype, width, height));
    for (BYTE &b : bits)
        b = BYTE(rng() & 255);
    return bits;
}

std::vector<BYTE> ExpectedOutput(const GUID &subtype, int width, int height, const std::vector<BYTE> &in, int outBits)
{
    const int bytes = outBits / 8;
    const size_t stride = DibStride(width, outBits);
    // Starts as zeros, so row padding and pictures without a converter need no further work.
    std::vector<BYTE> out(stride * height, 0);
    auto put = [&](int memRow, int x, const Bgr &c, int fourth) {
        BYTE *p = &out[size_t(memRow) * stride + size_t(x) * bytes];
        p[0] = BYTE(c.b);
        p[1] = BYTE(c.g);
        p[2] = BYTE(c.r);
        if (bytes == 4)
            p[3] = BYTE(fourth);
    };
    if (subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_IYUV) {
        if (width % 2 || height % 2)
            return out;  // not converted: black
        const size_t luma = size_t(width) * height;
        const BYTE *u = &in[subtype == MEDIASUBTYPE_IYUV ? luma : luma * 5 / 4];
        const BYTE *v = &in[subtype == MEDIASUBTYPE_IYUV ? luma * 5 / 4 : luma];
        const bool simd = kv::colorcnv::ChoosePlanarVariant(kv::colorcnv::ProcessCpuFeatures(), width) !=
                          kv::colorcnv::PlanarVariant::Integer;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const size_t c = size_t(row / 2) * (width / 2) + x / 2;
                const int y = in[size_t(row) * width + x];
                const Bgr px = simd ? SixBitPixel(y, u[c], v[c]) : IntegerPixel(y, u[c], v[c]);
                // The SIMD formula repeats green in the fourth byte; the integer one leaves 0.
                put(height - 1 - row, x, px, simd ? px.g : 0);
            }
    } else if (subtype == MEDIASUBTYPE_YUY2) {
        const int pairs = width / 2;
        for (int row = 0; row < height; ++row) {
            const BYTE *s = &in[size_t(row) * width * 2];
            for (int i = 0; i < pairs; ++i) {
                const int u = s[4 * i + 1] - 128, v = s[4 * i + 3] - 128;
                // An odd pixel lies between two chroma samples. The last pair has no right
                // neighbour and reuses its own.
                const int un = i + 1 < pairs ? s[4 * i + 5] - 128 : u, vn = i + 1 < pairs ? s[4 * i + 7] - 128 : v;
                put(height - 1 - row, 2 * i, Yuy2Pixel(s[4 * i], 2 * u, 2 * v), 255);
                // Chroma is passed at double scale to keep the half steps: u = 10 and un = 13 give
                // 20 for the even pixel and 23 for the odd one.
                put(height - 1 - row, 2 * i + 1, Yuy2Pixel(s[4 * i + 2], u + un, v + vn), 255);
            }
        }
    } else {
        const int inBits = ColorBits(subtype);
        const size_t inStride = DibStride(width, inBits);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const BYTE *s = &in[size_t(row) * inStride + size_t(x) * (inBits / 8)];
                Bgr c;
                int fourth = 0;
                if (inBits == 16) {
                    const int v = s[0] | (s[1] << 8);
                    // The low bits stay zero instead of being filled, so full white becomes 248,
                    // 252, 248.
                    c = {(v & 31) << 3, ((v >> 5) & 63) << 2, ((v >> 11) & 31) << 3};
                } else {
                    c = {s[0], s[1], s[2]};
                    if (inBits == 32 && outBits == 32)
                        fourth = s[3];
                }
                // RGB input already has the output's row order, so it is not flipped.
                put(row, x, c, fourth);
            }
    }
    return out;
}

}  // namespace kvtest
