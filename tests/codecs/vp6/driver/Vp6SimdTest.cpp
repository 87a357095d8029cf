// Every SIMD table of the encoder's kernels against the portable table, member by member
// through the tables themselves: on random blocks and thresholds, and whole streams through
// the driver procedure in Modes 1 to 5, which must be identical byte for byte. Each case runs
// for every variant this processor and build have (MMX, MMX with SSE, SSE2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "tests/codecs/vp6/driver/Vp6KitEmulator.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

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

class Vp6Variant : public ::testing::TestWithParam<Vp6KernelVariant> {
protected:
    void SetUp() override
    {
        Vp6GlobalInit();
        m_portable = Vp6KernelsFor(Vp6KernelVariant::Portable);
        m_table = Vp6KernelsFor(GetParam());
        if (!m_table)
            GTEST_SKIP() << "no " << Vp6KernelVariantName(GetParam()) << " members on this processor or build";
    }
    void TearDown() override { Vp6SelectKernels(Vp6BestKernelVariant()); }

    const Vp6KernelTable *m_portable = nullptr;
    const Vp6KernelTable *m_table = nullptr;
};

}  // namespace

// Block errors, differences, fetches and reconstructions on noise, flat and near-equal
// blocks at every alignment, with thresholds from none to all.
TEST_P(Vp6Variant, BlockKernelsGiveThePortableResults)
{
    const Vp6KernelTable &portable = *m_portable, &t = *m_table;
    std::mt19937 random(27);
    const int32_t stride = 48;
    std::vector<uint8_t> a(stride * 20), b(stride * 20);
    for (int trial = 0; trial < 4000; ++trial) {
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
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_EQ(portable.sad16(&a[offset], stride, &b[3], stride, start, threshold),
                  t.sad16(&a[offset], stride, &b[3], stride, start, threshold));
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
        // Predictions and residuals of every 16-bit value (differences and sums wrap as the
        // casts do, then clamp) and in range.
        int16_t wide[64], narrow[64];
        for (int i = 0; i < 64; ++i) {
            wide[i] = int16_t(int(random() % 65536) - 32768);
            narrow[i] = int16_t(int(random() % 600) - 300);
        }
        for (const int16_t *values : {static_cast<const int16_t *>(wide), static_cast<const int16_t *>(narrow)}) {
            portable.subtractPrediction16(&a[offset], values, rc, stride);
            t.subtractPrediction16(&a[offset], values, rs, stride);
            ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
            std::vector<uint8_t> outC(b), outS(b);
            portable.reconstructFromReference(&outC[offset], &a[offset], values, stride);
            t.reconstructFromReference(&outS[offset], &a[offset], values, stride);
            ASSERT_EQ(outC, outS);
            portable.reconstructIntra(&outC[offset], values, stride);
            t.reconstructIntra(&outS[offset], values, stride);
            ASSERT_EQ(outC, outS);
            portable.reconstructInter(values, narrow, &outC[offset], stride);
            t.reconstructInter(values, narrow, &outS[offset], stride);
            ASSERT_EQ(outC, outS);
        }
    }
    // After the members floating point still works: the table's clear-state routine ends any
    // MMX use.
    t.clearCpuState();
    volatile double x = 1.5;
    EXPECT_EQ(x * 2, 3.0);
}

TEST_P(Vp6Variant, TransformsGiveThePortableResults)
{
    std::mt19937 random(2706);
    // Residual ranges the encoder makes: differences of two pictures, intra samples less 128,
    // flat extremes; then dequantised levels from small to far beyond what the encoder codes.
    const struct {
        int lo, hi;
    } residuals[] = {{-255, 255}, {-128, 127}, {-255, -255}, {255, 255}, {-3, 3}, {0, 0}};
    for (const auto &range : residuals)
        for (int trial = 0; trial < 2000; ++trial) {
            int16_t in[64], inCopy[64], outC[64], outS[64];
            for (int i = 0; i < 64; ++i)
                in[i] = inCopy[i] = Draw(random, range.lo, range.hi);
            m_portable->forwardDct(in, outC);
            m_table->forwardDct(inCopy, outS);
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
                m_portable->inverseDct[count](coeffs, dequant, outC);
                m_table->inverseDct[count](coeffs, dequant, outS);
                ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC)))
                    << "levels to " << range.level << ", dequant to " << range.dequant << ", count " << count;
            }
}

TEST_P(Vp6Variant, QuantisersGiveThePortableResults)
{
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
            m_portable->forwardDct(residual, coeffs);
            if (trial % 4 == 3)
                for (int i = 0; i < 64; ++i)
                    coeffs[i] = random() % 3 ? 0 : Draw(random, -32768, 32767) >> (random() % 16);
            for (uint8_t block : {uint8_t(0), uint8_t(5)}) {
                int16_t levelsC[64], levelsS[64];
                uint16_t countsC[64] = {}, countsS[64] = {};
                m_portable->quantizeBlock(&q, coeffs, levelsC, block, countsC);
                m_table->quantizeBlock(&q, coeffs, levelsS, block, countsS);
                ASSERT_EQ(0, std::memcmp(levelsC, levelsS, sizeof(levelsC))) << "index " << index;
                ASSERT_EQ(0, std::memcmp(countsC, countsS, sizeof(countsC))) << "index " << index;
                m_portable->quantizeBlockAlt(&q, coeffs, levelsC, block);
                m_table->quantizeBlockAlt(&q, coeffs, levelsS, block);
                ASSERT_EQ(0, std::memcmp(levelsC, levelsS, sizeof(levelsC))) << "index " << index;
            }
        }
    }
}

TEST_P(Vp6Variant, NonZeroMaskGivesThePortableResult)
{
    std::mt19937 random(2709);
    for (int trial = 0; trial < 3000; ++trial) {
        // From every level set to none, with the int16 extremes and +-1 among them.
        int16_t levels[64];
        const uint32_t density = uint32_t(trial % 9);
        for (int16_t &level : levels)
            level = random() % 8 < density ? Draw(random, -32768, 32767) | int16_t(random() % 2) : 0;
        if (trial % 5 == 0)
            levels[random() % 64] = int16_t(random() % 2 ? 1 : -1);
        const uint64_t mask = m_portable->nonZeroMask(levels);
        ASSERT_EQ(mask, m_table->nonZeroMask(levels)) << "trial " << trial;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(levels[i] != 0, ((mask >> i) & 1) != 0);
    }
}

TEST_P(Vp6Variant, InterpolationAndFetchGiveThePortableResults)
{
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
                        m_portable->subpelFilter(a, b, outC, stride, fx, fy);
                        m_table->subpelFilter(a, b, outS, stride, fx, fy);
                        ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC))) << "step " << step << " " << fx << "," << fy;
                        const uint32_t threshold = fy == 0 ? 0xFFFFFFFFu : uint32_t(random() % 6000);
                        ASSERT_EQ(m_portable->subpelSad8(src.data(), stride, a, b, stride, fx, fy, threshold),
                                  m_table->subpelSad8(src.data(), stride, a, b, stride, fx, fy, threshold));
                        // The macroblock's sum: by definition its four 8x8 blocks' sums.
                        uint32_t quarters = 0;
                        for (int q = 0; q < 4; ++q) {
                            const int32_t o = (q >> 1) * 8 * stride + (q & 1) * 8;
                            quarters += m_portable->subpelSad8(src.data() + o, stride, a + o, b + o, stride, fx, fy,
                                                              0xFFFFFFFFu);
                        }
                        ASSERT_EQ(quarters, m_portable->subpelSad16(src.data(), stride, a, b, stride, fx, fy));
                        ASSERT_EQ(quarters, m_table->subpelSad16(src.data(), stride, a, b, stride, fx, fy))
                            << "step " << step << " " << fx << "," << fy;
                    }
        int16_t fetchC[64], fetchS[64];
        m_portable->fetchBlock(&area[trial % 9], fetchC, stride);
        m_table->fetchBlock(&area[trial % 9], fetchS, stride);
        ASSERT_EQ(0, std::memcmp(fetchC, fetchS, sizeof(fetchC)));
        ASSERT_EQ(m_portable->differenceVariance(src.data(), stride, &area[trial % 11], stride),
                  m_table->differenceVariance(src.data(), stride, &area[trial % 11], stride));
    }
}

// The interpolating predictor against the portable one: every filter set, fraction and neighbour,
// bilinear and four-tap, on noise, extremes (overshoot and clamping) and smooth areas.
TEST_P(Vp6Variant, PredictorGivesThePortableResults)
{
    const Vp6PredictBlockFn member = m_table->predictBlock;
    std::mt19937 random(2712);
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
                                m_portable->predictBlock(a, b, outC, stride, fx, fy, fourTap, set);
                                member(a, b, outS, stride, fx, fy, fourTap, set);
                                ASSERT_EQ(0, std::memcmp(outC, outS, sizeof(outC)))
                                    << "set " << set << " step " << step << " " << fx << "," << fy << " four-tap "
                                    << fourTap;
                            }
    }
}

TEST_P(Vp6Variant, EdgeFiltersGiveThePortableResultsOnNoiseAndSteps)
{
    const Vp6FilterEdgeFn rowEdge = m_table->filterRowEdge, columnEdge = m_table->filterColumnEdge;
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
            m_portable->filterRowEdge(index, areaC + at * 16, 16);
            rowEdge(index, areaS + at * 16, 16);
        } else {
            m_portable->filterColumnEdge(index, areaC + at, 16);
            columnEdge(index, areaS + at, 16);
        }
        ASSERT_EQ(0, std::memcmp(areaC, areaS, sizeof(area))) << "trial " << trial << " index " << index;
    }
}

TEST_P(Vp6Variant, SourceVarianceGivesThePortableResult)
{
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
        ASSERT_EQ(m_portable->sourceVariance16(&area[offset], stride), m_table->sourceVariance16(&area[offset], stride))
            << "trial " << trial;
    }
}

TEST_P(Vp6Variant, StreamsAreIdenticalInEveryMode)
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
        for (Vp6KernelVariant variant : {Vp6KernelVariant::Portable, GetParam()}) {
            ASSERT_TRUE(Vp6SelectKernels(variant));
            runs.push_back(RunKit(o, pictures));
            ASSERT_EQ(runs.back().error, "");
        }
        ASSERT_EQ(runs[0].frames.size(), size_t(frames));
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(runs[0].frames[i], runs[1].frames[i]) << "frame " << i;
    }
}

// The edges of the loop filter against the portable ones at every quantiser index, on
// noise, on steps across the edge and on gentle ramps, with the samples around the twelve
// lines left as they were.
TEST_P(Vp6Variant, EdgeFiltersGiveThePortableResultsOnRamps)
{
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
                m_portable->filterRowEdge(quant, &c[at + 4 * stride - 8 + 2], stride);
                m_table->filterRowEdge(quant, &m[at + 4 * stride - 8 + 2], stride);
            } else {
                m_portable->filterColumnEdge(quant, &c[at], stride);
                m_table->filterColumnEdge(quant, &m[at], stride);
            }
            ASSERT_EQ(c, m) << (row ? "row" : "column") << " edge, quantiser " << quant << ", trial " << trial;
            corrected += c != area;
        }
    }
    EXPECT_GT(corrected, 2000);
}


INSTANTIATE_TEST_SUITE_P(Simd, Vp6Variant,
                         ::testing::Values(Vp6KernelVariant::Mmx, Vp6KernelVariant::Sse, Vp6KernelVariant::Sse2),
                         [](const ::testing::TestParamInfo<Vp6KernelVariant> &info) {
                             return std::string(Vp6KernelVariantName(info.param));
                         });

// The processor's choice is the fastest table it runs; a forced table stays in use through
// the encoder's one-time initialisation, and a table the processor lacks is refused.
TEST(Vp6KernelChoice, FastestTableIsChosenAndASelectionStays)
{
    Vp6GlobalInit();
    EXPECT_EQ(Vp6BestKernelVariant(), Vp6ActiveKernelVariant());
    int mmx = 0, sse = 0, sse2 = 0;
    CpuFeatureFlags(&mmx, &sse, &sse2);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(sse2 ? Vp6KernelVariant::Sse2 : sse ? Vp6KernelVariant::Sse : mmx ? Vp6KernelVariant::Mmx
                                                                              : Vp6KernelVariant::Portable,
              Vp6BestKernelVariant());
#else
    EXPECT_EQ(Vp6KernelVariant::Portable, Vp6BestKernelVariant());
#endif
    ASSERT_TRUE(Vp6SelectKernels(Vp6KernelVariant::Portable));
    Vp6GlobalInit();
    EXPECT_EQ(Vp6KernelVariant::Portable, Vp6ActiveKernelVariant());
    EXPECT_EQ(Vp6KernelsFor(Vp6KernelVariant::Portable), &Vp6Kernels());
    for (Vp6KernelVariant v : {Vp6KernelVariant::Mmx, Vp6KernelVariant::Sse, Vp6KernelVariant::Sse2})
        if (!Vp6KernelsFor(v)) {
            EXPECT_FALSE(Vp6SelectKernels(v)) << Vp6KernelVariantName(v);
            EXPECT_EQ(Vp6KernelVariant::Portable, Vp6ActiveKernelVariant());
        }
    ASSERT_TRUE(Vp6SelectKernels(Vp6BestKernelVariant()));
}
