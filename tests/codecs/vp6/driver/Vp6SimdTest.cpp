// The SSE2 members against the portable ones: kernel by kernel on random blocks and
// thresholds, and whole streams through the driver procedure in Modes 1 to 5, which must be
// identical byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/kernels/Vp6KernelsMmx.h"
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"
#include "tests/codecs/vp6/driver/Vp6KitEmulator.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

class Vp6Simd : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vp6GlobalInit();
        Vp6SelectEncoderKernels(false);
        m_portable = g_Vp6Kernels;
        if (!Vp6SelectEncoderKernels(true))
            GTEST_SKIP() << "no SSE2 members on this processor or build";
        m_simd = g_Vp6Kernels;
    }
    void TearDown() override { Vp6SelectEncoderKernels(true); }

    Vp6KernelTable m_portable = {};
    Vp6KernelTable m_simd = {};
};

}  // namespace

TEST_F(Vp6Simd, KernelsGiveThePortableResults)
{
    Vp6SelectEncoderKernels(false);
    const Vp6KernelTable portable = g_Vp6Kernels;
    Vp6SelectEncoderKernels(true);
    std::mt19937 random(27);
    const int32_t stride = 48;
    std::vector<uint8_t> a(stride * 20), b(stride * 20), outC(stride * 8), outS(stride * 8);
    for (int trial = 0; trial < 4000; ++trial) {
        // Noise, flat and near-equal blocks.
        const int kind = trial % 3;
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = uint8_t(random());
            b[i] = kind == 0 ? uint8_t(random()) : (kind == 1 ? a[i] : uint8_t(a[i] + random() % 5));
        }
        const int offset = int(random() % 16);
        const uint32_t threshold = trial % 7 == 0 ? 0 : (trial % 7 == 1 ? 0xFFFFFFFFu : uint32_t(random() % 20000));
        const uint32_t start = uint32_t(random() % 3000);
        ASSERT_EQ(portable.sad16(&a[offset], stride, &b[3], stride, start, threshold),
                  g_Vp6Kernels.sad16(&a[offset], stride, &b[3], stride, start, threshold));
        ASSERT_EQ(portable.sad8(&a[offset], stride, &b[5], stride, start, threshold),
                  g_Vp6Kernels.sad8(&a[offset], stride, &b[5], stride, start, threshold));
        int16_t rc[64], rs[64], big[64], big2[64];
        portable.subtractBlock(&a[offset], &b[1], rc, stride, stride);
        g_Vp6Kernels.subtractBlock(&a[offset], &b[1], rs, stride, stride);
        ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
        for (int i = 0; i < 64; ++i) {
            big[i] = int16_t(int(random() % 65536) - 32768);
            big2[i] = int16_t(int(random() % 1024) - 512);
            if (kind == 1)
                big[i] = int16_t(big[i] % 400);
        }
        // Predictions of every 16-bit value (the difference wraps as a cast does) and in range.
        for (const int16_t *prediction : {static_cast<const int16_t *>(big), static_cast<const int16_t *>(big2)}) {
            portable.subtractPrediction16(&a[offset], prediction, rc, stride);
            g_Vp6Kernels.subtractPrediction16(&a[offset], prediction, rs, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
        }
        portable.subtractBlock(&a[offset], &b[1], rc, stride, stride);
        const int16_t *residuals[2] = {big, rc};
        for (const int16_t *residual : residuals) {
            std::fill(outC.begin(), outC.end(), 0);
            std::fill(outS.begin(), outS.end(), 0);
            portable.reconstructFromReference(outC.data(), &b[offset], residual, stride);
            g_Vp6Kernels.reconstructFromReference(outS.data(), &b[offset], residual, stride);
            ASSERT_EQ(outC, outS);
            portable.reconstructIntra(outC.data(), residual, stride);
            g_Vp6Kernels.reconstructIntra(outS.data(), residual, stride);
            ASSERT_EQ(outC, outS);
            portable.reconstructInter(residual, big2, outC.data(), stride);
            g_Vp6Kernels.reconstructInter(residual, big2, outS.data(), stride);
            ASSERT_EQ(outC, outS);
        }
    }
}

namespace {

// Random values in [lo, hi], with the two ends themselves for a quarter of the draws.
int16_t Draw(std::mt19937 &random, int lo, int hi)
{
    switch (random() % 8) {
    case 0:
        return int16_t(lo);
    case 1:
        return int16_t(hi);
    default:
        return int16_t(lo + int(random() % uint32_t(hi - lo + 1)));
    }
}

}  // namespace

TEST_F(Vp6Simd, TransformsGiveThePortableResults)
{
    ASSERT_NE(m_portable.forwardDct, m_simd.forwardDct);
    ASSERT_NE(m_portable.inverseDct[64], m_simd.inverseDct[64]);
    std::mt19937 random(2706);
    // Residual ranges the encoder makes: differences of two pictures, intra samples less 128,
    // flat extremes; then dequantised levels from small to far beyond what the encoder codes.
    const struct {
        int lo, hi;
    } residuals[] = {{-255, 255}, {-128, 127}, {-255, -255}, {255, 255}, {-3, 3}};
    for (const auto &range : residuals)
        for (int trial = 0; trial < 2000; ++trial) {
            int16_t in[64], inCopy[64], outC[64], outS[64];
            for (int i = 0; i < 64; ++i)
                in[i] = inCopy[i] = Draw(random, range.lo, range.hi);
            m_portable.forwardDct(in, outC);
            m_simd.forwardDct(inCopy, outS);
            ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC))) << "residuals " << range.lo << ".." << range.hi;
        }
    const struct {
        int level, dequant;
    } levels[] = {{1, 8}, {40, 376}, {2048, 376}, {32768, 64}, {4096, 4096}, {300, 16384}};
    for (const auto &range : levels)
        for (int count : {2, 5, 10, 11, 30, 64})
            for (int trial = 0; trial < 300; ++trial) {
                int16_t coeffs[64], dequant[64], outC[64], outS[64];
                // Every fourth block has only its DC, which the partial forms take as flat.
                for (int i = 0; i < 64; ++i)
                    coeffs[i] = (i < count || trial % 3 == 0) && (i == 0 || trial % 4 != 1)
                                    ? Draw(random, -range.level, range.level - 1)
                                    : 0;
                dequant[0] = Draw(random, 1, range.dequant);
                for (int i = 1; i < 64; ++i)
                    dequant[i] = Draw(random, 1, range.dequant);
                m_portable.inverseDct[count](coeffs, dequant, outC);
                m_simd.inverseDct[count](coeffs, dequant, outS);
                ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC)))
                    << "levels to " << range.level << ", dequant to " << range.dequant << ", count " << count;
            }
}

TEST_F(Vp6Simd, QuantisersGiveThePortableResults)
{
    ASSERT_NE(m_portable.quantizeBlock, m_simd.quantizeBlock);
    std::mt19937 random(2708);
    for (int index = 0; index < 64; ++index) {
        Vp6Quantizer q = {};
        q.quantIndex = index;
        q.builtIndex = -1;
        Vp6UpdateQuantizer(&q);
        for (int trial = 0; trial < 200; ++trial) {
            // Transforms of residuals of every size, and raw values up to the int16 limits.
            int16_t residual[64], coeffs[64];
            const int spread = trial % 4 == 0 ? 255 : (trial % 4 == 1 ? 40 : (trial % 4 == 2 ? 6 : 0));
            for (int i = 0; i < 64; ++i)
                residual[i] = Draw(random, -spread, spread);
            m_portable.forwardDct(residual, coeffs);
            if (trial % 4 == 3)
                for (int i = 0; i < 64; ++i)
                    coeffs[i] = random() % 3 ? 0 : Draw(random, -32768, 32767) >> (random() % 16);
            for (uint8_t block : {uint8_t(0), uint8_t(5)}) {
                int16_t levelsC[64], levelsS[64];
                uint16_t countsC[64] = {}, countsS[64] = {};
                m_portable.quantizeBlock(&q, coeffs, levelsC, block, countsC);
                m_simd.quantizeBlock(&q, coeffs, levelsS, block, countsS);
                ASSERT_EQ(0, std::memcmp(levelsC, levelsS, sizeof(levelsC))) << "index " << index;
                ASSERT_EQ(0, std::memcmp(countsC, countsS, sizeof(countsC))) << "index " << index;
                m_portable.quantizeBlockAlt(&q, coeffs, levelsC, block);
                m_simd.quantizeBlockAlt(&q, coeffs, levelsS, block);
                ASSERT_EQ(0, std::memcmp(levelsC, levelsS, sizeof(levelsC))) << "index " << index;
            }
        }
    }
}

TEST_F(Vp6Simd, NonZeroMaskGivesThePortableResult)
{
    ASSERT_NE(m_portable.nonZeroMask, m_simd.nonZeroMask);
    std::mt19937 random(2709);
    for (int trial = 0; trial < 3000; ++trial) {
        // From every level set to none, with the int16 extremes and +-1 among them.
        int16_t levels[64];
        const uint32_t density = uint32_t(trial % 9);
        for (int16_t &level : levels)
            level = random() % 8 < density ? Draw(random, -32768, 32767) | int16_t(random() % 2) : 0;
        if (trial % 5 == 0)
            levels[random() % 64] = int16_t(random() % 2 ? 1 : -1);
        const uint64_t mask = m_portable.nonZeroMask(levels);
        ASSERT_EQ(mask, m_simd.nonZeroMask(levels)) << "trial " << trial;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(levels[i] != 0, ((mask >> i) & 1) != 0);
    }
}

TEST_F(Vp6Simd, InterpolationAndFetchGiveThePortableResults)
{
    ASSERT_NE(m_portable.subpelSad8, m_simd.subpelSad8);
    ASSERT_NE(m_portable.subpelSad16, m_simd.subpelSad16);
    std::mt19937 random(2707);
    const int32_t stride = 40;
    std::vector<uint8_t> area(stride * 20), src(stride * 16);
    // The second position lies one step right, down, down-left or down-right of the first, in
    // either order.
    const int steps[] = {1, stride, stride - 1, stride + 1};
    for (int trial = 0; trial < 300; ++trial) {
        const int kind = trial % 3;  // noise, extremes only, smooth
        for (size_t i = 0; i < area.size(); ++i)
            area[i] = kind == 0 ? uint8_t(random()) : kind == 1 ? uint8_t(random() % 2 ? 255 : 0) : uint8_t(i % 37 + 100);
        for (uint8_t &v : src)
            v = uint8_t(random());
        const uint8_t *p1 = &area[2 * stride + 2];
        for (int step : steps)
            for (bool swapped : {false, true})
                for (int fx = 0; fx < 8; ++fx)
                    for (int fy = 0; fy < 8; ++fy) {
                        const uint8_t *a = swapped ? p1 + step : p1, *b = swapped ? p1 : p1 + step;
                        uint8_t outC[64], outS[64];
                        m_portable.subpelFilter(a, b, outC, stride, fx, fy);
                        m_simd.subpelFilter(a, b, outS, stride, fx, fy);
                        ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC))) << "step " << step << " " << fx << "," << fy;
                        const uint32_t threshold = fy == 0 ? 0xFFFFFFFFu : uint32_t(random() % 6000);
                        ASSERT_EQ(m_portable.subpelSad8(src.data(), stride, a, b, stride, fx, fy, threshold),
                                  m_simd.subpelSad8(src.data(), stride, a, b, stride, fx, fy, threshold));
                        // The macroblock's sum: by definition its four 8x8 blocks' sums.
                        uint32_t quarters = 0;
                        for (int q = 0; q < 4; ++q) {
                            const int32_t o = (q >> 1) * 8 * stride + (q & 1) * 8;
                            quarters += m_portable.subpelSad8(src.data() + o, stride, a + o, b + o, stride, fx, fy,
                                                              0xFFFFFFFFu);
                        }
                        ASSERT_EQ(quarters, m_portable.subpelSad16(src.data(), stride, a, b, stride, fx, fy));
                        ASSERT_EQ(quarters, m_simd.subpelSad16(src.data(), stride, a, b, stride, fx, fy))
                            << "step " << step << " " << fx << "," << fy;
                    }
        int16_t fetchC[64], fetchS[64];
        m_portable.fetchBlock(&area[trial % 9], fetchC, stride);
        m_simd.fetchBlock(&area[trial % 9], fetchS, stride);
        ASSERT_EQ(0, std::memcmp(fetchC, fetchS, sizeof(fetchC)));
        ASSERT_EQ(m_portable.differenceVariance(src.data(), stride, &area[trial % 11], stride),
                  m_simd.differenceVariance(src.data(), stride, &area[trial % 11], stride));
    }
}

namespace {

// A predictor member against the portable one: every filter set, fraction and neighbour,
// bilinear and four-tap, on noise, extremes (overshoot and clamping) and smooth areas.
void ExpectPredictorGivesThePortableResults(Vp6PredictBlockFn member, unsigned seed)
{
    std::mt19937 random(seed);
    // The block inside a 12x12 area with two samples around it, as the edge-filtered areas
    // are; the second position one step right, down, down-left or down-right, either order.
    const int32_t stride = 12;
    const int steps[] = {1, stride, stride - 1, stride + 1};
    for (int trial = 0; trial < 30; ++trial) {
        const int kind = trial % 3;  // noise, extremes only (overshoot and clamping), smooth
        uint8_t area[12 * 12];
        for (size_t i = 0; i < sizeof(area); ++i)
            area[i] = kind == 0 ? uint8_t(random()) : kind == 1 ? uint8_t(random() % 2 ? 255 : 0) : uint8_t(i % 29 + 90);
        const uint8_t *p1 = area + 2 * stride + 2;
        for (int set = 0; set < 17; ++set)
            for (int step : steps)
                for (bool swapped : {false, true})
                    for (int fx = 0; fx < 8; ++fx)
                        for (int fy = 0; fy < 8; ++fy)
                            for (int fourTap = 0; fourTap < 2; ++fourTap) {
                                const uint8_t *a = swapped ? p1 + step : p1, *b = swapped ? p1 : p1 + step;
                                int16_t outC[64], outS[64];
                                Vp6PredictBlockC(a, b, outC, stride, fx, fy, fourTap, set);
                                member(a, b, outS, stride, fx, fy, fourTap, set);
                                ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC)))
                                    << "set " << set << " step " << step << " " << fx << "," << fy << " four-tap "
                                    << fourTap;
                            }
    }
}

}  // namespace

TEST_F(Vp6Simd, PredictorGivesThePortableResults)
{
    const Vp6PredictBlockFn simd = Vp6Sse2PredictBlock();
    ASSERT_NE(simd, nullptr);
    ExpectPredictorGivesThePortableResults(simd, 2712);
}

TEST_F(Vp6Simd, EdgeFiltersGiveThePortableResults)
{
    const Vp6FilterEdgeFn rowEdge = Vp6Sse2FilterRowEdge(), columnEdge = Vp6Sse2FilterColumnEdge();
    ASSERT_NE(rowEdge, nullptr);
    ASSERT_NE(columnEdge, nullptr);
    std::mt19937 random(2711);
    for (int trial = 0; trial < 4000; ++trial) {
        // Noise, smooth steps of every height across the edge, and extremes; every index.
        const int kind = trial % 3;
        const int step = int(random() % 80);
        const bool across = trial % 2 == 0;  // a horizontal edge (rows) or a vertical one
        uint8_t area[12 * 16], areaC[12 * 16], areaS[12 * 16];
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 16; ++c) {
                const bool beyond = across ? r >= 6 : c >= 6;
                area[r * 16 + c] = kind == 0   ? uint8_t(random())
                                   : kind == 1 ? uint8_t(std::min(255, 90 + (beyond ? step : 0) + int(random() % 4)))
                                               : uint8_t(random() % 2 ? 255 : 0);
            }
        std::memcpy(areaC, area, sizeof(area));
        std::memcpy(areaS, area, sizeof(area));
        const int index = (trial / 2) % 64;
        // Two samples before the edge and one after it stay inside the area.
        const int at = 2 + int(random() % 9);
        if (across) {
            Vp6FilterRowEdgeC(index, areaC + at * 16, 16);
            rowEdge(index, areaS + at * 16, 16);
        } else {
            Vp6FilterColumnEdgeC(index, areaC + at, 16);
            columnEdge(index, areaS + at, 16);
        }
        ASSERT_EQ(0, std::memcmp(areaC, areaS, sizeof(area))) << "trial " << trial << " index " << index;
    }
}

TEST_F(Vp6Simd, SourceVarianceGivesThePortableResult)
{
    ASSERT_NE(m_portable.sourceVariance16, m_simd.sourceVariance16);
    std::mt19937 random(1607);
    const int32_t stride = 40;
    std::vector<uint8_t> area(stride * 17);
    for (int trial = 0; trial < 600; ++trial) {
        // Noise, extremes (the largest sums and squares), flat, and one bright quarter.
        const int kind = trial % 4;
        for (size_t i = 0; i < area.size(); ++i) {
            const size_t row = i / stride, col = i % stride;
            area[i] = kind == 0 ? uint8_t(random())
                      : kind == 1 ? uint8_t(random() % 2 ? 255 : 0)
                      : kind == 2 ? uint8_t(trial % 256)
                                  : uint8_t(row >= 8 && col >= 8 ? 255 : random() % 3);
        }
        const int offset = int(random() % 24);
        ASSERT_EQ(m_portable.sourceVariance16(&area[offset], stride), m_simd.sourceVariance16(&area[offset], stride))
            << "trial " << trial;
    }
}

TEST_F(Vp6Simd, StreamsAreIdenticalInEveryMode)
{
    const int w = 176, h = 144, frames = 8;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < frames; ++i)
        pictures.push_back(PackKitPicture(MakeKitPicture(w, h, i), "I420", true));
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    // Mode 0 chooses its search by the time it measures, so it is left out. Modes 4 and 5
    // read what Mode 3 wrote.
    for (int mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("Mode " + std::to_string(mode));
        KitRunOptions o;
        o.width = w;
        o.height = h;
        o.topDown = true;
        o.bitRate = 400;
        o.mode = mode;
        o.statistics = scratch.File("firstpass.fpf");
        std::vector<KitRunResult> runs;
        for (bool simd : {false, true}) {
            Vp6SelectEncoderKernels(simd);
            runs.push_back(RunKit(o, pictures));
            ASSERT_EQ(runs.back().error, "");
        }
        ASSERT_EQ(runs[0].frames.size(), size_t(frames));
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(runs[0].frames[i], runs[1].frames[i]) << "frame " << i;
    }
}

// The MMX and SSE members (for processors without SSE2) and the SSE2 intra-block fetch and
// vertical activities against the portable members, on noise, flat and near-equal blocks at
// every alignment, with thresholds from none to all.
TEST(Vp6SimdMmx, MembersGiveThePortableResults)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    Vp6GlobalInit();
    Vp6SelectEncoderKernels(false);
    const Vp6KernelTable portable = g_Vp6Kernels;
    Vp6SelectEncoderKernels(true);
    std::vector<std::pair<std::string, Vp6KernelTable>> members;
    for (bool withSse : {false, true}) {
        Vp6KernelTable t = portable;
        if ((withSse ? sse : mmx) && Vp6FillMmxKernels(&t, withSse))
            members.emplace_back(withSse ? "SSE" : "MMX", t);
    }
    if (sse2) {
        Vp6KernelTable t = portable;
        Vp6FillSse2BlockFetch(&t);
        members.emplace_back("SSE2", t);
    }
    if (members.empty())
        GTEST_SKIP() << "no MMX members on this processor or build";
    std::mt19937 random(61);
    const int32_t stride = 40;
    std::vector<uint8_t> a(stride * 20), b(stride * 20);
    for (int trial = 0; trial < 3000; ++trial) {
        const int kind = trial % 3;
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = uint8_t(random());
            b[i] = kind == 0 ? uint8_t(random()) : (kind == 1 ? a[i] : uint8_t(a[i] + random() % 5));
        }
        if (trial % 11 == 0)
            std::fill(a.begin(), a.end(), uint8_t(trial));
        const int offset = int(random() % 16);
        const uint32_t threshold = trial % 7 == 0 ? 0 : (trial % 7 == 1 ? 0xFFFFFFFFu : uint32_t(random() % 20000));
        const uint32_t start = uint32_t(random() % 3000);
        for (const auto &[name, t] : members) {
            SCOPED_TRACE(name + " trial " + std::to_string(trial));
            ASSERT_EQ(portable.sad8(&a[offset], stride, &b[5], stride, start, threshold),
                      t.sad8(&a[offset], stride, &b[5], stride, start, threshold));
            ASSERT_EQ(portable.differenceVariance(&a[offset], stride, &b[3], stride),
                      t.differenceVariance(&a[offset], stride, &b[3], stride));
            ASSERT_EQ(portable.frameVerticalActivity(&a[offset], stride), t.frameVerticalActivity(&a[offset], stride));
            ASSERT_EQ(portable.fieldVerticalActivity(&a[offset], stride), t.fieldVerticalActivity(&a[offset], stride));
            int16_t rc[64], rs[64];
            portable.subtractBlock(&a[offset], &b[1], rc, stride, stride);
            t.subtractBlock(&a[offset], &b[1], rs, stride, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
            portable.fetchIntraBlock(&a[offset], rc, stride);
            t.fetchIntraBlock(&a[offset], rs, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
            portable.fetchBlock(&a[offset], rc, stride);
            t.fetchBlock(&a[offset], rs, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
            // Residuals of every 16-bit value: sums wrap as the casts do, then clamp.
            int16_t residual[64];
            for (int i = 0; i < 64; ++i)
                residual[i] = kind == 0 ? int16_t(random()) : int16_t(int(random() % 600) - 300);
            portable.subtractPrediction16(&a[offset], residual, rc, stride);
            t.subtractPrediction16(&a[offset], residual, rs, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
            std::vector<uint8_t> outC(b), outS(b);
            portable.reconstructFromReference(&outC[offset], &a[offset], residual, stride);
            t.reconstructFromReference(&outS[offset], &a[offset], residual, stride);
            ASSERT_EQ(outC, outS);
            portable.reconstructIntra(&outC[offset], residual, stride);
            t.reconstructIntra(&outS[offset], residual, stride);
            ASSERT_EQ(outC, outS);
            // Interpolation toward each neighbour at every fraction.
            const int fx = int(random() % 8), fy = int(random() % 8);
            for (int32_t d : {1, stride, stride + 1, stride - 1}) {
                uint8_t pc[64], ps[64];
                const uint8_t *p1 = &b[stride + 2 + offset], *p2 = p1 + d;
                portable.subpelFilter(p1, p2, pc, stride, fx, fy);
                t.subpelFilter(p1, p2, ps, stride, fx, fy);
                ASSERT_EQ(0, std::memcmp(pc, ps, sizeof(pc))) << "d " << d << " fx " << fx << " fy " << fy;
                ASSERT_EQ(portable.subpelSad8(&a[offset], stride, p2, p1, stride, fx, fy, threshold),
                          t.subpelSad8(&a[offset], stride, p2, p1, stride, fx, fy, threshold));
            }
        }
    }
    // After the MMX members floating point still works: each ends with EMMS.
    volatile double x = 1.5;
    EXPECT_EQ(x * 2, 3.0);
}

// The MMX edges of the loop filter against the portable ones at every quantiser index, on
// noise, on steps across the edge and on gentle ramps, with the samples around the twelve
// lines left as they were.
TEST(Vp6SimdMmx, EdgeFiltersGiveThePortableResults)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    Vp6GlobalInit();
    if (!mmx || !Vp6MmxFilterRowEdge())
        GTEST_SKIP() << "no MMX members on this processor or build";
    Vp6BuildMmxLimitVectors();
    std::mt19937 random(83);
    const int32_t stride = 32;
    std::vector<uint8_t> area(stride * 20);
    int corrected = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int quant = trial % 64, kind = trial % 3;
        for (size_t i = 0; i < area.size(); ++i) {
            const int x = int(i % stride), y = int(i / stride);
            area[i] = kind == 0 ? uint8_t(random())
                                : (kind == 1 ? uint8_t((x < 8 || y < 8 ? 40 : 200) + random() % 9)
                                             : uint8_t(x * 3 + y * 5 + random() % 4));
        }
        for (bool row : {false, true}) {
            std::vector<uint8_t> c = area, m = area;
            const size_t at = size_t(4 * stride + 8);
            if (row) {
                Vp6FilterRowEdgeC(quant, &c[at + 4 * stride - 8 + 2], stride);
                Vp6MmxFilterRowEdge()(quant, &m[at + 4 * stride - 8 + 2], stride);
            } else {
                Vp6FilterColumnEdgeC(quant, &c[at], stride);
                Vp6MmxFilterColumnEdge()(quant, &m[at], stride);
            }
            ASSERT_EQ(c, m) << (row ? "row" : "column") << " edge, quantiser " << quant << ", trial " << trial;
            corrected += c != area;
        }
    }
    EXPECT_GT(corrected, 2000);
}

// A whole stream with the members of a processor without SSE2 (MMX only, and MMX with SSE)
// is the portable stream byte for byte, in every mode that does not time itself.
TEST(Vp6SimdMmx, StreamsOfProcessorsWithoutSse2AreIdentical)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    if (!mmx || !sse)
        GTEST_SKIP() << "no MMX and SSE on this processor";
    Vp6GlobalInit();
    const int w = 176, h = 144, frames = 8;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < frames; ++i)
        pictures.push_back(PackKitPicture(MakeKitPicture(w, h, i + 3), "I420", true));
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    for (int mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("Mode " + std::to_string(mode));
        KitRunOptions o;
        o.width = w;
        o.height = h;
        o.topDown = true;
        o.bitRate = 300;
        o.mode = mode;
        o.statistics = scratch.File("firstpass.fpf");
        std::vector<KitRunResult> runs;
        for (int member : {0, 1, 2}) {
            Vp6SelectEncoderKernelsFor(member > 0, member > 1, false);
            runs.push_back(RunKit(o, pictures));
            ASSERT_EQ(runs.back().error, "");
        }
        Vp6SelectEncoderKernels(true);
        ASSERT_EQ(runs[0].frames.size(), size_t(frames));
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(runs[0].frames[i], runs[1].frames[i]) << "MMX, frame " << i;
            EXPECT_EQ(runs[0].frames[i], runs[2].frames[i]) << "SSE, frame " << i;
        }
    }
}

// The MMX transforms against the portable ones: forward over the residuals the encoder
// makes, inverse over dequantised levels from small to far beyond what the encoder codes.
TEST(Vp6SimdMmx, TransformsGiveThePortableResults)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    Vp6GlobalInit();
    Vp6KernelTable t = {};
    if (!mmx || !Vp6FillMmxKernels(&t, false))
        GTEST_SKIP() << "no MMX members on this processor or build";
    std::mt19937 random(2707);
    const struct {
        int lo, hi;
    } residuals[] = {{-255, 255}, {-128, 127}, {-255, -255}, {255, 255}, {-3, 3}, {0, 0}};
    for (const auto &range : residuals)
        for (int trial = 0; trial < 2000; ++trial) {
            int16_t in[64], inCopy[64], outC[64], outM[64];
            for (int i = 0; i < 64; ++i)
                in[i] = inCopy[i] = Draw(random, range.lo, range.hi);
            Vp6ForwardDctC(in, outC);
            t.forwardDct(inCopy, outM);
            ASSERT_EQ(0, std::memcmp(outC, outM, sizeof(outC))) << "residuals " << range.lo << ".." << range.hi;
        }
    const struct {
        int level, dequant;
    } levels[] = {{1, 8}, {40, 376}, {2048, 376}, {32768, 64}, {4096, 4096}, {300, 16384}};
    for (const auto &range : levels)
        for (int count : {2, 5, 10, 11, 30, 64})
            for (int trial = 0; trial < 300; ++trial) {
                int16_t coeffs[64], dequant[64], outC[64], outM[64];
                for (int i = 0; i < 64; ++i)
                    coeffs[i] = (i < count || trial % 3 == 0) && (i == 0 || trial % 4 != 1)
                                    ? Draw(random, -range.level, range.level - 1)
                                    : 0;
                for (int i = 0; i < 64; ++i)
                    dequant[i] = Draw(random, 1, range.dequant);
                const Vp6InverseDctFn portable =
                    count <= 10 ? Vp6InverseDctPartialC : Vp6InverseDctFullC;
                portable(coeffs, dequant, outC);
                t.inverseDct[count](coeffs, dequant, outM);
                ASSERT_EQ(0, std::memcmp(outC, outM, sizeof(outC)))
                    << "levels to " << range.level << ", dequant to " << range.dequant << ", count " << count;
            }
}

// The SSE class's quantiser against the portable one at every index, on transforms of
// residuals of every size and on raw values up to the 16-bit limits.
TEST(Vp6SimdMmx, QuantiserGivesThePortableResults)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    Vp6GlobalInit();
    Vp6KernelTable t = {};
    if (!sse || !Vp6FillMmxKernels(&t, true))
        GTEST_SKIP() << "no SSE members on this processor or build";
    std::mt19937 random(2709);
    for (int index = 0; index < 64; ++index) {
        Vp6Quantizer q = {};
        q.quantIndex = index;
        q.builtIndex = -1;
        Vp6UpdateQuantizer(&q);
        for (int trial = 0; trial < 200; ++trial) {
            int16_t residual[64], coeffs[64];
            const int spread = trial % 4 == 0 ? 255 : (trial % 4 == 1 ? 40 : (trial % 4 == 2 ? 6 : 0));
            for (int i = 0; i < 64; ++i)
                residual[i] = Draw(random, -spread, spread);
            Vp6ForwardDctC(residual, coeffs);
            if (trial % 4 == 3)
                for (int i = 0; i < 64; ++i)
                    coeffs[i] = random() % 3 ? 0 : Draw(random, -32768, 32767) >> (random() % 16);
            for (uint8_t block : {uint8_t(0), uint8_t(5)}) {
                int16_t levelsC[64], levelsS[64];
                uint16_t countsC[64] = {}, countsS[64] = {};
                Vp6QuantizeBlockC(&q, coeffs, levelsC, block, countsC);
                t.quantizeBlock(&q, coeffs, levelsS, block, countsS);
                ASSERT_EQ(0, std::memcmp(levelsC, levelsS, sizeof(levelsC))) << "index " << index;
                ASSERT_EQ(0, std::memcmp(countsC, countsS, sizeof(countsC))) << "index " << index;
            }
        }
    }
}

// The MMX interpolating predictor against the portable one.
TEST(Vp6SimdMmx, PredictorGivesThePortableResults)
{
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    Vp6GlobalInit();
    const Vp6PredictBlockFn member = mmx ? Vp6MmxPredictBlock() : nullptr;
    if (!member)
        GTEST_SKIP() << "no MMX members on this processor or build";
    ExpectPredictorGivesThePortableResults(member, 2713);
}
