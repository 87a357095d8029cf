// Every SIMD kernel table of the colour converters against the scalar references, member by
// member through the tables: the planar members against the portable 6-bit members, the YUY2
// members against the portable ones and the row copies against a plain copy, byte for byte.
// The portable table's integer planar member differs from the 6-bit one on purpose; it is held
// to the tolerance written in docs/KERNELS.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/video/colorcnv/ColorConvert.h"
#include "filters/video/colorcnv/kernels/ColorKernels.h"

using namespace kv::colorcnv;

namespace {

const uint8_t kSentinel = 0xA5;

std::vector<uint8_t> Random(size_t n, std::mt19937 &random)
{
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v)
        b = uint8_t(random());
    return v;
}

// One row pair of random samples (every third trial at the extremes) through a member and its
// reference, each into rows with sentinels after them.
struct PlanarRows {
    std::vector<uint8_t> y0, y1, u, v;
    PlanarRows(int width, int trial, std::mt19937 &random)
        : y0(Random(size_t(width), random)), y1(Random(size_t(width), random)), u(Random(size_t(width / 2), random)),
          v(Random(size_t(width / 2), random))
    {
        if (trial % 3 == 2)
            for (std::vector<uint8_t> *p : {&y0, &y1, &u, &v})
                for (uint8_t &b : *p)
                    b = b & 1 ? 255 : 0;
    }
    std::vector<uint8_t> Run(PlanarRowPairFn fn, int width, int bytes) const
    {
        const size_t row = size_t(width) * bytes + 8;
        std::vector<uint8_t> out(2 * row, kSentinel);
        fn(y0.data(), y1.data(), u.data(), v.data(), out.data(), out.data() + row, width);
        return out;
    }
};

void CheckPlanar(PlanarRowPairFn member, PlanarRowPairFn reference, int bytes, void (*done)())
{
    std::mt19937 random(11 + bytes);
    for (int width : {8, 16, 64, 176, 720})
        for (int trial = 0; trial < 30; ++trial) {
            const PlanarRows rows(width, trial, random);
            const std::vector<uint8_t> got = rows.Run(member, width, bytes);
            done();
            ASSERT_EQ(rows.Run(reference, width, bytes), got) << "width " << width << ", trial " << trial;
        }
}

void CheckYuy2(Yuy2RowFn member, Yuy2RowFn reference, int bytes)
{
    std::mt19937 random(21 + bytes);
    for (int pairs : {1, 2, 3, 4, 5, 88, 161})
        for (int trial = 0; trial < 30; ++trial) {
            const std::vector<uint8_t> in = Random(size_t(pairs) * 4, random);
            std::vector<uint8_t> want(size_t(pairs) * 2 * bytes + 8, kSentinel), got(want);
            reference(in.data(), want.data(), pairs);
            member(in.data(), got.data(), pairs);
            ASSERT_EQ(want, got) << pairs << " pairs, trial " << trial;
        }
}

void CheckRowCopy(RowCopyFn member)
{
    std::mt19937 random(31);
    const std::vector<uint8_t> src = Random(4200 + 64, random);
    for (size_t count : {0, 1, 63, 64, 65, 127, 128, 129, 255, 256, 1000, 4103})
        for (size_t srcOff : {0, 1, 8, 16})
            for (size_t dstOff : {0, 1, 8, 16}) {
                alignas(16) static uint8_t from[4200 + 64], dst[4200 + 64];
                std::memcpy(from, src.data(), sizeof from);
                std::memset(dst, kSentinel, sizeof dst);
                member(dst + dstOff, from + srcOff, count);
                std::vector<uint8_t> want(sizeof dst, kSentinel);
                std::memcpy(want.data() + dstOff, from + srcOff, count);
                ASSERT_EQ(0, std::memcmp(want.data(), dst, sizeof dst))
                    << count << " bytes, offsets " << srcOff << "/" << dstOff;
            }
}

// The members that must give their scalar reference's bytes.
struct MemberCase {
    const char *name;
    void (*check)(const ColorKernels &table);
};

const MemberCase kMembers[] = {
    {"planar24", [](const ColorKernels &t) { CheckPlanar(t.planar24, PlanarRowPair24SixBit, 3, t.planarDone); }},
    {"planar32", [](const ColorKernels &t) { CheckPlanar(t.planar32, PlanarRowPair32SixBit, 4, t.planarDone); }},
    {"yuy2Row24", [](const ColorKernels &t) { CheckYuy2(t.yuy2Row24, Yuy2Row24Portable, 3); }},
    {"yuy2Row32", [](const ColorKernels &t) { CheckYuy2(t.yuy2Row32, Yuy2Row32Portable, 4); }},
    {"rowCopy", [](const ColorKernels &t) { CheckRowCopy(t.rowCopy); }},
};

class ColorKernelVariant : public ::testing::TestWithParam<ColorVariant> {};

TEST_P(ColorKernelVariant, EveryMemberGivesItsScalarReferencesBytes)
{
    const ColorKernels *table = ColorKernelsFor(GetParam());
    if (!table)
        GTEST_SKIP() << "no " << ColorVariantName(GetParam()) << " members on this processor or build";
    EXPECT_EQ(8, table->planarWidthMultiple);
    for (const MemberCase &c : kMembers) {
        SCOPED_TRACE(c.name);
        c.check(*table);
        if (HasFatalFailure())
            return;
    }
    // After the members floating point still works: each ends its MMX use.
    volatile double x = 1.5;
    EXPECT_EQ(x * 2, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Simd, ColorKernelVariant, ::testing::Values(ColorVariant::Mmx, ColorVariant::Sse, ColorVariant::Sse2),
                         [](const ::testing::TestParamInfo<ColorVariant> &info) {
                             return std::string(ColorVariantName(info.param));
                         });

// The portable table: YUY2 and row copy are the references themselves; its planar members use
// the integer formula, which lies within 4 of the 6-bit one in blue, green and red over every
// input, and writes 0 where the 6-bit members repeat green.
TEST(ColorKernelPortable, IntegerPlanarMembersStayWithinTheToleranceOfTheSixBitOnes)
{
    const ColorKernels &t = *ColorKernelsFor(ColorVariant::Portable);
    EXPECT_EQ(1, t.planarWidthMultiple);
    EXPECT_EQ(t.yuy2Row24, Yuy2Row24Portable);
    EXPECT_EQ(t.yuy2Row32, Yuy2Row32Portable);
    CheckRowCopy(t.rowCopy);
    // Every luma value against every chroma pair: 256 pixels a row, u and v fixed per row.
    const int width = 256;
    std::vector<uint8_t> y(width), u(width / 2), v(width / 2), a(width * 4), b(width * 4), a2(a), b2(b);
    for (int x = 0; x < width; ++x)
        y[x] = uint8_t(x);
    int largest = 0, fourthBytesOff = 0;
    for (int cu = 0; cu < 256; ++cu)
        for (int cv = 0; cv < 256; ++cv) {
            std::fill(u.begin(), u.end(), uint8_t(cu));
            std::fill(v.begin(), v.end(), uint8_t(cv));
            t.planar32(y.data(), y.data(), u.data(), v.data(), a.data(), a2.data(), width);
            PlanarRowPair32SixBit(y.data(), y.data(), u.data(), v.data(), b.data(), b2.data(), width);
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(int(a[x * 4 + c]) - int(b[x * 4 + c])));
                fourthBytesOff += a[x * 4 + 3] != 0 || b[x * 4 + 3] != b[x * 4 + 1];
            }
        }
    EXPECT_EQ(0, fourthBytesOff);
    EXPECT_LE(largest, 4);
    EXPECT_GT(largest, 0);  // the two formulas do differ
}

TEST(ColorKernelChoice, RecordsChooseTheirFastestTable)
{
    CpuFeatures none, mmx, sse, sse2;
    mmx.mmx = true;
    sse.mmx = sse.sse = true;
    sse2.mmx = sse2.sse = sse2.sse2 = true;
    EXPECT_EQ(ColorVariant::Portable, ChooseColorVariant(none));
    const struct {
        CpuFeatures cpu;
        ColorVariant want;
    } cases[] = {{mmx, ColorVariant::Mmx}, {sse, ColorVariant::Sse}, {sse2, ColorVariant::Sse2}};
    for (const auto &c : cases) {
        if (ColorKernelsFor(c.want)) {
            EXPECT_EQ(c.want, ChooseColorVariant(c.cpu)) << ColorVariantName(c.want);
        }
    }
    EXPECT_NE(nullptr, ColorKernelsFor(ColorVariant::Portable));
}

}  // namespace
