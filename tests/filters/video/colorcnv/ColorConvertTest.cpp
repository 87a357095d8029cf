// The colour conversions against the reference arithmetic, with every processor variant
// forced through the feature record: random and extreme pictures, widths that take and do not
// take the SIMD path, padded rows, odd sizes, and the row copies at every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "filters/video/colorcnv/ColorConvert.h"
#include "tests/filters/video/colorcnv/ColorReference.h"

using namespace kv::colorcnv;
using namespace kvtest;

namespace {

// Feeds generated pictures through ConvertPlanar, ConvertYuy2, ConvertRgb and FastRowCopy and
// compares the bytes with pixels worked out one at a time. Output buffers start filled with this
// byte, so a write into row padding, or into a buffer whose conversion was refused, shows as a
// changed byte. The planar tests build a complete expected buffer and compare it whole, while the
// YUY2 and RGB tests walk pixels and padding separately. One forced processor record goes both to
// the converter and to ChoosePlanarVariant, which tells the planar tests which formula to expect.
const uint8_t kSentinel = 0xA5;

// The Mersenne Twister's sequence is fixed by the C++ standard, so a seed gives the same bytes on
// every run and a failing picture can be made again.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = uint8_t(rng() & 255);
    return v;
}

// Rows are packed without padding: y holds width x height bytes, u and v hold (width / 2) x
// (height / 2) each, so one chroma sample serves a 2 x 2 block of pixels.
struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
};

// Uses three consecutive seeds, one per plane; a caller making several pictures steps its seed by
// 3 to keep all planes different. A 6 x 2 picture gets 12 luma bytes and 3 of each chroma.
Planes RandomPlanes(int width, int height, unsigned seed)
{
    Planes p{width, height, RandomBytes(size_t(width) * height, seed),
             RandomBytes(size_t(width / 2) * (height / 2), seed + 1), RandomBytes(size_t(width / 2) * (height / 2), seed + 2)};
    return p;
}

// The bottom-up output a planar picture must give: every pixel by the variant's formula, the
// fourth byte by its rule, the padding after each row untouched.
std::vector<uint8_t> ExpectedPlanar(const Planes &p, size_t stride, int bits, PlanarVariant variant)
{
    const int bytes = bits / 8;
    std::vector<uint8_t> out(stride * p.height, kSentinel);
    for (int row = 0; row < p.height; ++row) {
        // Picture row 0 lands in the last row in memory: with height 6 it starts at 5 x stride.
        uint8_t *o = out.data() + size_t(p.height - 1 - row) * stride;
        for (int x = 0; x < p.width; ++x) {
            const int y = p.y[size_t(row) * p.width + x];
            // Chroma is repeated, not interpolated. In a picture 6 wide, row 3 and x 5 give 1 x 3
            // + 2 = sample 5.
            const size_t c = size_t(row / 2) * (p.width / 2) + x / 2;
            // The MMX and SSE variants share the 6-bit formula, so only the integer variant needs
            // telling apart.
            const Bgr want = variant == PlanarVariant::Integer ? IntegerPixel(y, p.u[c], p.v[c]) : SixBitPixel(y, p.u[c], p.v[c]);
            uint8_t *px = o + x * bytes;
            px[0] = uint8_t(want.b);
            px[1] = uint8_t(want.g);
            px[2] = uint8_t(want.r);
            // With three-byte pixels px[3] would be the next pixel's blue or, after the last
            // pixel, padding that must keep its sentinel. In 32 bits the integer variant writes 0
            // and the 6-bit ones repeat green.
            if (bytes == 4)
                px[3] = variant == PlanarVariant::Integer ? 0 : uint8_t(want.g);
        }
    }
    return out;
}

// Compares whole buffers, padding included, and on a mismatch turns the first differing offset
// back into a picture position and its YUV input for the message.
void ExpectPlanar(const Planes &p, const std::vector<uint8_t> &out, size_t stride, int bits, PlanarVariant variant)
{
    const std::vector<uint8_t> want = ExpectedPlanar(p, stride, bits, variant);
    if (want == out)
        return;
    // The search needs no bound: both buffers hold stride x height bytes and are known to differ,
    // so it stops inside them.
    size_t i = 0;
    while (want[i] == out[i])
        ++i;
    // Undoes the bottom-up order. With width 8, 24 bits, height 2 and stride 36, offset 60 is
    // memory row 1, byte 24, hence picture row 0 and x 8. As x is not below the width, the byte
    // lies in padding; luma is then reported as -1 and chroma is taken from column 0 to keep the
    // index in range.
    const size_t memRow = i / stride, col = i % stride;
    const int row = p.height - 1 - int(memRow), x = int(col) / (bits / 8);
    const size_t c = size_t(row / 2) * (p.width / 2) + (x < p.width ? x / 2 : 0);
    FAIL() << "first difference at picture row " << row << ", byte " << col << " (pixel " << x << ", yuv "
           << (x < p.width ? int(p.y[size_t(row) * p.width + x]) : -1) << "," << int(p.u[c]) << "," << int(p.v[c])
           << "): want " << int(want[i]) << ", got " << int(out[i]);
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function returning
// void. After a refused conversion the caller still gets the sentinel-filled buffer, and its
// comparison fails too.
std::vector<uint8_t> RunPlanar(const Planes &p, size_t stride, int bits, const CpuFeatures &cpu)
{
    std::vector<uint8_t> out(stride * p.height, kSentinel);
    EXPECT_TRUE(ConvertPlanar(p.y.data(), p.u.data(), p.v.data(), p.width, p.height, out.data(), stride, bits, cpu));
    return out;
}

class ColorConvert : public ::testing::TestWithParam<CpuCase> {
protected:
    // Skipping here keeps the test body from running at all; otherwise a forced record could send
    // the converter into instructions this processor does not have.
    void SetUp() override
    {
        if (!MachineRuns(GetParam().cpu))
            GTEST_SKIP() << "this processor lacks the forced features";
    }
    const CpuFeatures &Cpu() const { return GetParam().cpu; }
};

TEST_P(ColorConvert, PlanarRandomPicturesMatchTheirVariantsFormula)
{
    // 8, 16, 64 and 176 are multiples of 8 and can take a SIMD member; 2, 6, 34 and 180 are even
    // but not multiples of 8, so they fall to the integer one under any record.
    const int widths[] = {2, 6, 8, 16, 34, 64, 176, 180};
    unsigned seed = 1;
    for (int bits : {24, 32})
        for (int width : widths)
            for (int height : {2, 6}) {
                SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " x " << height);
                const Planes p = RandomPlanes(width, height, seed += 3);
                // Rows padded beyond the DIB size, so a write past a row shows.
                const size_t stride = DibStride(width, bits) + 12;
                const std::vector<uint8_t> out = RunPlanar(p, stride, bits, Cpu());
                // The expected formula comes from the chooser itself, so this test cannot notice a
                // wrong choice; PlanarVariantFollowsFeaturesAndWidth checks that separately.
                ExpectPlanar(p, out, stride, bits, ChoosePlanarVariant(Cpu(), width));
            }
}

TEST_P(ColorConvert, PlanarEveryInputValueMatchesItsVariantsFormula)
{
    // All 256 luma values against every chroma pair, in rows of 256 pixels (a SIMD width) and
    // 258 pixels (the integer member).
    for (int width : {256, 258})
        for (int bits : {24, 32}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, width " << width);
            // Two rows are the least a planar picture can have, and they share a single chroma row
            // of width / 2 samples.
            Planes p{width, 2, std::vector<uint8_t>(size_t(width) * 2), std::vector<uint8_t>(width / 2),
                     std::vector<uint8_t>(width / 2)};
            // Luma runs downwards and wraps: x 0 gives 255, x 255 gives 0, and in the wider row x
            // 256 and 257 give 255 and 254. It is set once, as only the chroma changes below.
            for (int x = 0; x < width; ++x)
                p.y[x] = p.y[width + x] = uint8_t(255 - (x & 255));
            const size_t stride = DibStride(width, bits);
            const PlanarVariant variant = ChoosePlanarVariant(Cpu(), width);
            // All 65536 chroma pairs are walked only at width 256 and 24 bits. The other
            // combinations step v by 5, from 0 to 255 in 52 values, which still includes both ends
            // and keeps the run time down.
            for (int u = 0; u < 256; ++u)
                for (int v = 0; v < 256; v += (width == 256 && bits == 24 ? 1 : 5)) {
                    std::fill(p.u.begin(), p.u.end(), uint8_t(u));
                    std::fill(p.v.begin(), p.v.end(), uint8_t(v));
                    const std::vector<uint8_t> out = RunPlanar(p, stride, bits, Cpu());
                    ExpectPlanar(p, out, stride, bits, variant);
                    // FAIL inside ExpectPlanar leaves only that helper, so without this check one
                    // wrong formula would be reported again for thousands of chroma pairs.
                    if (HasFatalFailure())
                        return;
                }
        }
}

TEST_P(ColorConvert, PlanarBlackAndWhite)
{
    struct Case {
        int width;
        int y;
        int integerValue, simdValue;
    };
    // Black is 0 everywhere; white is 255 by the tables (c(1.164, 219) = 255) and 253 by the
    // 6-bit coefficients ((74 x 219) >> 6).
    const Case cases[] = {{176, 16, 0, 0}, {180, 16, 0, 0}, {176, 235, 255, 253}, {180, 235, 255, 253}};
    for (const Case &c : cases)
        for (int bits : {24, 32}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, width " << c.width << ", Y " << c.y);
            const int height = 144;
            // Chroma 128 is neutral: its terms are 0 in both formulas, so blue, green and red must
            // all equal the scaled luma.
            Planes p{c.width, height, std::vector<uint8_t>(size_t(c.width) * height, uint8_t(c.y)),
                     std::vector<uint8_t>(size_t(c.width / 2) * (height / 2), 128),
                     std::vector<uint8_t>(size_t(c.width / 2) * (height / 2), 128)};
            const size_t stride = DibStride(c.width, bits);
            const std::vector<uint8_t> out = RunPlanar(p, stride, bits, Cpu());
            const PlanarVariant variant = ChoosePlanarVariant(Cpu(), c.width);
            // White at width 176 is 255 under the record without features and 253 under the MMX
            // one; at width 180 it is 255 under both, since that width takes the integer member.
            const int want = variant == PlanarVariant::Integer ? c.integerValue : c.simdValue;
            const int fourth = variant == PlanarVariant::Integer ? 0 : want;
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < c.width; ++x) {
                    const uint8_t *px = out.data() + size_t(row) * stride + size_t(x) * (bits / 8);
                    ASSERT_EQ(want, px[0]);
                    ASSERT_EQ(want, px[1]);
                    ASSERT_EQ(want, px[2]);
                    if (bits == 32) {
                        ASSERT_EQ(fourth, px[3]);
                    }
                }
        }
}

TEST_P(ColorConvert, PlanarOddSizesAreNotConverted)
{
    // An odd width, an odd height, the smallest odd width, then an empty width and an empty
    // height. Each must be refused before the first output byte is written, which the whole-buffer
    // comparison below checks.
    const int sizes[][2] = {{7, 4}, {8, 5}, {1, 2}, {0, 2}, {8, 0}};
    for (const auto &s : sizes) {
        std::vector<uint8_t> y(64 * 8, 100), c(64 * 8, 128);
        std::vector<uint8_t> out(4096, kSentinel);
        EXPECT_FALSE(ConvertPlanar(y.data(), c.data(), c.data(), s[0], s[1], out.data(), DibStride(s[0], 24), 24, Cpu()));
        EXPECT_EQ(std::vector<uint8_t>(4096, kSentinel), out);
    }
}

// Each four bytes hold two pixels as Y, U, Y, V. The stride may exceed width x 2, and every row
// has its own chroma, so the height may be odd.
struct Yuy2Picture {
    int width, height;
    size_t stride;
    std::vector<uint8_t> bytes;
};

// Checks each pixel against Yuy2Pixel, which takes doubled chroma so that the average of two
// neighbours needs no halving and loses no bit.
void ExpectYuy2(const Yuy2Picture &in, const std::vector<uint8_t> &out, size_t outStride, int bits)
{
    const int bytes = bits / 8, pairs = in.width / 2;
    for (int row = 0; row < in.height; ++row) {
        // The first output row in memory is the last source row.
        const uint8_t *s = in.bytes.data() + size_t(in.height - 1 - row) * in.stride;
        const uint8_t *o = out.data() + size_t(row) * outStride;
        for (int i = 0; i < pairs; ++i) {
            const int u = s[4 * i + 1] - 128, v = s[4 * i + 3] - 128;
            // The second pixel of a pair lies halfway to the next pair. With U 100 followed by
            // 110, the first pixel gets 2 x -28 = -56 and the second -28 + -18 = -46. The last
            // pair has no neighbour and uses its own chroma twice; reading further would run into
            // padding or past the picture.
            const int un = (i + 1 < pairs) ? s[4 * i + 5] - 128 : u, vn = (i + 1 < pairs) ? s[4 * i + 7] - 128 : v;
            const Bgr want[2] = {Yuy2Pixel(s[4 * i], 2 * u, 2 * v), Yuy2Pixel(s[4 * i + 2], u + un, v + vn)};
            for (int k = 0; k < 2; ++k) {
                const uint8_t *px = o + (2 * i + k) * bytes;
                ASSERT_EQ(want[k].b, px[0]) << "row " << row << " pixel " << 2 * i + k;
                ASSERT_EQ(want[k].g, px[1]) << "row " << row << " pixel " << 2 * i + k;
                ASSERT_EQ(want[k].r, px[2]) << "row " << row << " pixel " << 2 * i + k;
                if (bytes == 4) {
                    ASSERT_EQ(255, px[3]);
                }
            }
        }
        // Covers the alignment bytes as well as the extra ones: a row of 2 pixels in 24 bits uses
        // 6 bytes, and everything from byte 6 to the stride must be untouched.
        for (size_t i = size_t(in.width) * bytes; i < outStride; ++i)
            ASSERT_EQ(kSentinel, o[i]) << "padding of row " << row;
    }
}

TEST_P(ColorConvert, Yuy2RandomPicturesMatchTheFormulaUpsideDown)
{
    unsigned seed = 100;
    for (int bits : {24, 32})
        for (int width : {2, 4, 6, 10, 176, 322})
            for (int pad : {0, 6}) {
                SCOPED_TRACE(::testing::Message() << bits << " bits, width " << width << ", source padding " << pad);
                // Five rows, an odd count, are accepted here, unlike in the planar conversion. The
                // source padding holds random bytes, so stepping by width x 2 instead of the
                // stride gives wrong pixels.
                Yuy2Picture in{width, 5, size_t(width) * 2 + pad, {}};
                in.bytes = RandomBytes(in.stride * in.height, seed++);
                const size_t outStride = DibStride(width, bits) + 8;
                std::vector<uint8_t> out(outStride * in.height, kSentinel);
                ASSERT_TRUE(ConvertYuy2(in.bytes.data(), in.stride, width, in.height, out.data(), outStride, bits, Cpu()));
                ExpectYuy2(in, out, outStride, bits);
            }
}

TEST_P(ColorConvert, Yuy2ExtremeValuesSaturate)
{
    const uint8_t values[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 240, 254, 255};
    // Width and stride stay 0 until the pairs are collected: 12 x 12 x 12 = 1728 pairs make 6912
    // bytes, a single row of 3456 pixels.
    Yuy2Picture in{0, 1, 0, {}};
    for (uint8_t y : values)
        for (uint8_t u : values)
            for (uint8_t v : values) {
                // The second luma mirrors the first, so each chroma combination meets a dark and a
                // bright pixel and can overshoot at either end of the range.
                const uint8_t pair[4] = {y, u, uint8_t(255 - y), v};
                in.bytes.insert(in.bytes.end(), pair, pair + 4);
            }
    in.width = int(in.bytes.size() / 2);
    in.stride = in.bytes.size();
    for (int bits : {24, 32}) {
        const size_t outStride = DibStride(in.width, bits);
        std::vector<uint8_t> out(outStride, kSentinel);
        ASSERT_TRUE(ConvertYuy2(in.bytes.data(), in.stride, in.width, 1, out.data(), outStride, bits, Cpu()));
        ExpectYuy2(in, out, outStride, bits);
    }
}

TEST_P(ColorConvert, Yuy2OddWidthIsNotConverted)
{
    std::vector<uint8_t> in(64, 128), out(64, kSentinel);
    EXPECT_FALSE(ConvertYuy2(in.data(), 14, 7, 2, out.data(), 24, 24, Cpu()));
    EXPECT_EQ(std::vector<uint8_t>(64, kSentinel), out);
}

struct RgbCase {
    int inBits, outBits;
};

// The expected output pixel of an RGB conversion.
void ExpectRgbPixel(const uint8_t *s, const uint8_t *px, int inBits, int outBits)
{
    int b, g, r, fourth = 0;
    // The 16-bit pixel is read low byte first as 5-6-5 and widened by shifting alone, leaving the
    // low bits 0: 0xFFFF becomes 248, 252, 248 and not 255.
    if (inBits == 16) {
        const int v = s[0] | (s[1] << 8);
        b = (v & 31) << 3;
        g = ((v >> 5) & 63) << 2;
        r = ((v >> 11) & 31) << 3;
    } else {
        b = s[0];
        g = s[1];
        r = s[2];
        if (inBits == 32)
            fourth = s[3];  // kept only by a copy between equal depths
    }
    ASSERT_EQ(b, px[0]);
    ASSERT_EQ(g, px[1]);
    ASSERT_EQ(r, px[2]);
    if (outBits == 32) {
        ASSERT_EQ(inBits == 32 ? fourth : 0, px[3]);
    }
}

TEST_P(ColorConvert, RgbPicturesKeepRowOrderAndConvertEachPixel)
{
    const RgbCase cases[] = {{16, 24}, {16, 32}, {24, 24}, {24, 32}, {32, 24}, {32, 32}};
    unsigned seed = 500;
    for (const RgbCase &c : cases)
        for (int width : {1, 3, 16, 33, 100, 1000}) {
            SCOPED_TRACE(::testing::Message() << c.inBits << " -> " << c.outBits << " bits, width " << width);
            const int height = 3;
            const size_t inStride = DibStride(width, c.inBits), outStride = DibStride(width, c.outBits) + 4;
            const std::vector<uint8_t> in = RandomBytes(inStride * height, seed++);
            std::vector<uint8_t> out(outStride * height, kSentinel);
            ASSERT_TRUE(ConvertRgb(in.data(), inStride, c.inBits, width, height, out.data(), outStride, c.outBits, Cpu()));
            for (int row = 0; row < height; ++row) {
                for (int x = 0; x < width; ++x) {
                    // Input and output use the same row number: RGB pictures are not turned over,
                    // unlike planar and YUY2 ones.
                    ExpectRgbPixel(in.data() + row * inStride + size_t(x) * (c.inBits / 8),
                                   out.data() + row * outStride + size_t(x) * (c.outBits / 8), c.inBits, c.outBits);
                    if (HasFatalFailure())
                        return;
                }
                // A row must end at its last pixel, not at the stride: one 24-bit pixel writes 3
                // bytes, and the alignment bytes after it keep the sentinel.
                for (size_t i = size_t(width) * (c.outBits / 8); i < outStride; ++i)
                    ASSERT_EQ(kSentinel, out[row * outStride + i]);
            }
        }
}

TEST_P(ColorConvert, RgbOtherDepthsAreNotConverted)
{
    std::vector<uint8_t> in(256, 7), out(256, kSentinel);
    // First an output depth that is not offered, then such an input depth; both must leave the
    // buffer alone.
    EXPECT_FALSE(ConvertRgb(in.data(), 16, 16, 4, 2, out.data(), 16, 16, Cpu()));
    EXPECT_FALSE(ConvertRgb(in.data(), 16, 8, 4, 2, out.data(), 16, 24, Cpu()));
    EXPECT_EQ(std::vector<uint8_t>(256, kSentinel), out);
}

TEST_P(ColorConvert, FastRowCopyCopiesExactlyAtEveryAlignment)
{
    // The counts sit on and beside multiples of 64 and 128, where a block copy hands over to its
    // tail; 4103 is many blocks plus 7 bytes. Offset 8 is aligned to 8 bytes but not to 16, and
    // offset 1 to neither.
    const size_t counts[] = {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 1000, 4103};
    const size_t offsets[] = {0, 1, 8, 16};
    const std::vector<uint8_t> src = RandomBytes(4200 + 64, 77);
    for (size_t count : counts)
        for (size_t srcOff : offsets)
            for (size_t dstOff : offsets) {
                SCOPED_TRACE(::testing::Message() << count << " bytes, offsets " << srcOff << "/" << dstOff);
                // The 16-byte alignment is what gives the offsets their meaning. Being static, the
                // arrays keep the last round's bytes and must be refilled each time. The furthest
                // copy ends at 16 + 4103 = 4119 of 4264 bytes, leaving room to see an overrun.
                alignas(16) static uint8_t dst[4200 + 64];
                alignas(16) static uint8_t from[4200 + 64];
                std::memcpy(from, src.data(), sizeof from);
                std::memset(dst, kSentinel, sizeof dst);
                FastRowCopy(dst + dstOff, from + srcOff, count, Cpu());
                ASSERT_EQ(0, std::memcmp(dst + dstOff, from + srcOff, count));
                for (size_t i = 0; i < dstOff; ++i)
                    ASSERT_EQ(kSentinel, dst[i]);
                for (size_t i = dstOff + count; i < sizeof dst; ++i)
                    ASSERT_EQ(kSentinel, dst[i]);
            }
}

INSTANTIATE_TEST_SUITE_P(Variants, ColorConvert, ::testing::ValuesIn(CpuCases()), CpuName);

TEST(ColorConvertChoice, PlanarVariantFollowsFeaturesAndWidth)
{
    const std::vector<CpuCase> cases = CpuCases();
    // The records are taken by position, so this relies on the order in which CpuCases lists them.
    const CpuFeatures none = cases[0].cpu, mmx = cases[1].cpu, sse = cases[2].cpu;
    EXPECT_EQ(PlanarVariant::Integer, ChoosePlanarVariant(none, 176));
    EXPECT_EQ(PlanarVariant::Mmx, ChoosePlanarVariant(mmx, 176));
    EXPECT_EQ(PlanarVariant::Integer, ChoosePlanarVariant(mmx, 180));
    EXPECT_EQ(PlanarVariant::Sse, ChoosePlanarVariant(sse, 176));
    EXPECT_EQ(PlanarVariant::Integer, ChoosePlanarVariant(sse, 180));
}

TEST(ColorConvertChoice, ProcessRecordIsTheDetectedOne)
{
    const CpuFeatures detected = DetectCpuFeatures(), process = ProcessCpuFeatures();
    EXPECT_EQ(detected.mmx, process.mmx);
    EXPECT_EQ(detected.sse, process.sse);
    EXPECT_EQ(detected.sse2, process.sse2);
#if defined(__x86_64__)
    // Every x86-64 processor has all three.
    EXPECT_TRUE(detected.mmx && detected.sse && detected.sse2);
#endif
}

}  // namespace
