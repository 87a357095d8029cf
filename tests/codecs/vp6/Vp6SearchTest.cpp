// Sub-pixel kernels, the motion search, the analysis settings and the rate model against
// hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameAnalysis.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6MotionSearch.h"
#include "codecs/vp6/Vp6RateModel.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6VectorCoding.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

TEST(Vp6Subpel, HalfPixelAveragesRoundingUp)
{
    uint8_t ref[16 * 16];
    std::mt19937 random(1);
    for (uint8_t &p : ref)
        p = uint8_t(random());
    uint8_t out[64];
    Vp6SubpelFilterC(ref, ref + 1, out, 16, 4, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(out[r * 8 + c], (ref[r * 16 + c] + ref[r * 16 + c + 1] + 1) >> 1);
    Vp6SubpelFilterC(ref, ref + 16, out, 16, 0, 4);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(out[r * 8 + c], (ref[r * 16 + c] + ref[(r + 1) * 16 + c] + 1) >> 1);
}

TEST(Vp6Subpel, NegativeQuarterWeighsTheLeftNeighbourByAQuarter)
{
    uint8_t ref[16 * 16];
    for (int i = 0; i < 256; ++i)
        ref[i] = uint8_t(i % 16 * 16);
    const uint8_t *first, *second;
    const uint8_t *base = ref + 16 + 4;
    Vp6VectorPositions(base, 16, Vp6Vector{-1, 0}, &first, &second);
    EXPECT_EQ(first, base);
    EXPECT_EQ(second, base - 1);
    uint8_t out[64];
    Vp6SubpelFilterC(first, second, out, 16, (-1 & 3) * 2, 0);
    EXPECT_EQ(out[0], (32 * base[-1] + 96 * base[0] + 64) >> 7);
}

TEST(Vp6Subpel, MixedSignsStartOnePixelLeft)
{
    uint8_t ref[32 * 32];
    std::mt19937 random(2);
    for (uint8_t &p : ref)
        p = uint8_t(random());
    const uint8_t *first, *second;
    const uint8_t *base = ref + 8 * 32 + 8;
    // (-3, 5): whole pixel (0, 1), second position one left and one down.
    Vp6VectorPositions(base, 32, Vp6Vector{-3, 5}, &first, &second);
    EXPECT_EQ(first, base + 32);
    EXPECT_EQ(second, base + 32 + 32 - 1);
    uint8_t out[64], expected[64];
    Vp6SubpelFilterC(first, second, out, 32, 2, 2);
    // Two passes from the pixel left of the first position, rounded to 8 bits between them.
    const uint8_t *b = first - 1;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            auto h = [&](int rr) { return (96 * b[rr * 32 + c] + 32 * b[rr * 32 + c + 1] + 64) >> 7; };
            expected[r * 8 + c] = uint8_t((96 * h(r) + 32 * h(r + 1) + 64) >> 7);
        }
    EXPECT_EQ(std::memcmp(out, expected, 64), 0);
    uint8_t src[64];
    for (uint8_t &p : src)
        p = uint8_t(random());
    EXPECT_EQ(Vp6SubpelSad8C(src, 8, first, second, 32, 2, 2, 1u << 28), Vp6Sad8C(src, 8, out, 8, 0, 1u << 28));
}

// An encoder with real buffers whose previous frame is a random texture.
class Vp6SearchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vp6GlobalInit();
        ASSERT_EQ(Vp6AllocateEncoderBuffers(&m_e, 640, 480), 0);
        Vp6ResetStreamState(&m_e);
        Vp6BuildVectorCostTable(&m_e);
        Vp6BuildModeCostTable(&m_e);
        std::mt19937 random(7);
        Vp6FrameBuffer &f = m_e.lastFrame;
        for (int y = 0; y < f.yHeight; ++y)
            for (int x = 0; x < f.yWidth; ++x)
                f.yPlane[y * f.yStride + x] = uint8_t(random() % 200 + (x + y) % 40);
        Vp6ExtendFrameBorders(&f);
    }
    void TearDown() override { Vp6FreeEncoderBuffers(&m_e); }

    // Copies the previous frame displaced by whole pixels into the source.
    void ShiftedSource(int dx, int dy)
    {
        const Vp6FrameBuffer &f = m_e.lastFrame;
        for (int y = 0; y < f.yHeight; ++y)
            for (int x = 0; x < f.yWidth; ++x)
                m_e.source.yPlane[y * f.yStride + x] = f.yPlane[(y + dy) * f.yStride + x + dx];
    }

    Vp6Encoder m_e = {};
};

TEST_F(Vp6SearchFixture, PerfectColocatedMatchCostsNothing)
{
    ShiftedSource(0, 0);
    const int32_t o = 10 * 16 * m_e.source.yStride + 12 * 16;
    Vp6Vector v = {5, 5};
    EXPECT_EQ(Vp6StepSearch8(&m_e, m_e.lastFrame.yPlane + o, m_e.source.yPlane + o, Vp6Vector{0, 0}, &v, 16), 0u);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    uint32_t errors[4];
    Vp6FindVectorCandidates(&m_e, 10, 12, 1);
    EXPECT_EQ(Vp6SearchMacroblock(&m_e, 10, 12, 1, 1, &v, errors), 0u);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
}

TEST_F(Vp6SearchFixture, SearchesFindWholePixelDisplacements)
{
    const int shifts[][2] = {{3, -2}, {-7, 5}, {12, 9}, {-20, -14}, {29, 0}};
    for (const auto &s : shifts) {
        ShiftedSource(s[0], s[1]);
        const int32_t o = 12 * 16 * m_e.source.yStride + 18 * 16;
        const uint8_t *ref = m_e.lastFrame.yPlane + o, *src = m_e.source.yPlane + o;
        Vp6Vector v;
        Vp6FullSearch(&m_e, ref, src, Vp6Vector{0, 0}, &v, 16);
        EXPECT_EQ(v.x, s[0] * 4);
        EXPECT_EQ(v.y, s[1] * 4);
        Vp6FullSearch(&m_e, ref, src, Vp6Vector{0, 0}, &v, 8);
        EXPECT_EQ(v.x, s[0] * 4);
        EXPECT_EQ(v.y, s[1] * 4);
        uint32_t errors[4];
        Vp6FindVectorCandidates(&m_e, 12, 18, 1);
        m_e.fullSearchThreshold = 0;
        EXPECT_EQ(Vp6SearchMacroblock(&m_e, 12, 18, 1, 1, &v, errors), 0u);
        EXPECT_EQ(v.x, s[0] * 4);
        EXPECT_EQ(v.y, s[1] * 4);
    }
}

TEST_F(Vp6SearchFixture, RefinementLandsOnTheQuarterPixel)
{
    // A smooth picture interpolated at (+1.5, -0.25) pixels with the search's own filter.
    Vp6FrameBuffer &f = m_e.lastFrame;
    for (int y = 0; y < f.yHeight; ++y)
        for (int x = 0; x < f.yWidth; ++x)
            f.yPlane[y * f.yStride + x] = uint8_t(128 + 60 * std::sin(x * 0.31 + y * 0.05) * std::cos(y * 0.23 - x * 0.04));
    Vp6ExtendFrameBorders(&f);
    const Vp6Vector truth = {6, -1};
    const uint8_t *first, *second;
    for (int by = 0; by < f.yHeight; by += 8)
        for (int bx = 0; bx < f.yWidth; bx += 8) {
            Vp6VectorPositions(f.yPlane + by * f.yStride + bx, f.yStride, truth, &first, &second);
            uint8_t block[64];
            Vp6SubpelFilterC(first, second, block, f.yStride, (truth.x & 3) * 2, (truth.y & 3) * 2);
            for (int r = 0; r < 8; ++r)
                std::memcpy(m_e.source.yPlane + (by + r) * f.yStride + bx, block + r * 8, 8);
        }
    uint32_t errors[4];
    Vp6Vector v;
    Vp6FindVectorCandidates(&m_e, 8, 8, 1);
    EXPECT_EQ(Vp6SearchMacroblock(&m_e, 8, 8, 1, 0, &v, errors), 0u);
    EXPECT_EQ(v.x, truth.x);
    EXPECT_EQ(v.y, truth.y);
    EXPECT_EQ(Vp6SearchBlock(&m_e, 8, 8, 3, 0, &v), 0u);
    EXPECT_EQ(v.x, truth.x);
    EXPECT_EQ(v.y, truth.y);
}

TEST(Vp6SearchCost, TotalsAreUnsignedAndGrowWithTheVectorCost)
{
    EXPECT_EQ(Vp6SearchTotal(0, 0), 0u);
    EXPECT_EQ(Vp6SearchTotal(1000, 400), 1100u + (400u * 1100u >> 14));
    EXPECT_LT(Vp6SearchTotal(5000, 100), Vp6SearchTotal(5000, 200));
}

TEST(Vp6Analysis, RealTimeBudgetHoldsSpeedInRange)
{
    Vp6Encoder e = {};
    e.speedPreset = 2;
    e.frameRate = 25;
    e.speed = 4;
    EXPECT_EQ(Vp6AnalysisBudget(&e), 30000u);
    // Out-of-range speeds act as the nearest legal one; no rate divides by zero.
    e.speed = 40;
    const uint32_t slowest = Vp6AnalysisBudget(&e);
    e.speed = 15;
    EXPECT_EQ(slowest, Vp6AnalysisBudget(&e));
    EXPECT_GT(slowest, 0u);
    e.speed = -5;
    const uint32_t fastest = Vp6AnalysisBudget(&e);
    e.speed = 0;
    EXPECT_EQ(fastest, Vp6AnalysisBudget(&e));
    e.frameRate = 0;
    EXPECT_EQ(Vp6AnalysisBudget(&e), 1000000u);
    e.speed = 1000;
    EXPECT_EQ(Vp6SpeedIndex(&e), 9);
    e.speed = -1000;
    EXPECT_EQ(Vp6SpeedIndex(&e), 0);
    e.speedPreset = 0;
    e.speed = 7;
    EXPECT_EQ(Vp6SpeedIndex(&e), 0);
    // Rate weight divides by at most one step at the finest indices but never reaches 0.
    for (int q = 0; q < 64; ++q)
        EXPECT_GE(Vp6RateDistortionLambda(&e, q), 1u);
}

TEST(Vp6Analysis, RealTimeLevelFollowsTheTimeLeft)
{
    Vp6Encoder e = {};
    e.speedPreset = 2;
    e.frameRate = 25;
    e.speed = 4;  // 30000 us
    e.gridRows = 36;
    e.gridCols = 46;
    struct Step {
        uint32_t used, average, level;
    };
    const Step steps[] = {
        {10000, 0, 4},       // first measure: level 4
        {10000, 25000, 7},   // less left than the analysis takes: +3
        {10000, 25000, 10},  //
        {10000, 1000, 9},    // plenty left: -1
        {40000, 1000, 16},   // over budget: slowest
        {10000, 1000, 15},
    };
    for (const Step &s : steps) {
        e.lastCodingTime = s.used;
        e.analysisTimeAverage = s.average;
        Vp6SetAnalysisParameters(&e);
        EXPECT_EQ(uint32_t(e.searchLevel), s.level);
    }
    // Level 15: four-neighbour search, no golden or block search, no refinement.
    EXPECT_EQ(e.wholePelStrategy, 1);
    EXPECT_EQ(e.halfPelRefine, 0);
    EXPECT_EQ(e.quarterPelRefine, 0);
    EXPECT_EQ(e.goldenSearchThreshold, 268435456u);
    EXPECT_EQ(e.blockSearchThreshold, 268435456u);
    EXPECT_EQ(e.fullSearchThreshold, 268435456u);
    // Level 5 with an empty histogram: the first bucket already meets the share.
    e.searchLevel = 6;
    e.lastCodingTime = 10000;
    e.analysisTimeAverage = 1000;
    Vp6SetAnalysisParameters(&e);
    EXPECT_EQ(e.searchLevel, 5);
    EXPECT_EQ(e.interSearchThreshold, 131072u);
    EXPECT_EQ(e.fullSearchThreshold, 8388608u);
}

TEST(Vp6Reorder, BandsFollowHowOftenPositionsAreCoded)
{
    Vp6Encoder e = {};
    e.mbRows = 2;
    e.mbCols = 3;
    uint8_t reorder[64];
    // No zeros anywhere: every score is 255 and the bands keep index order.
    Vp6ComputeReorder(&e, reorder);
    EXPECT_EQ(std::memcmp(reorder, Vp6DefaultScanReorder, 64), 0);
    // Zero counts are by raster position. The coefficient at zig-zag index 5 (raster 2) always
    // coded, the rest always zero: it leads, the others keep their order.
    for (int p = 1; p < 64; ++p)
        e.zeroCounts[p] = p == 2 ? 0 : 36;
    Vp6ComputeReorder(&e, reorder);
    EXPECT_EQ(reorder[5], 0);
    EXPECT_EQ(reorder[1], 1);
    EXPECT_EQ(reorder[63], 15);
    // Without blocks nothing is divided: all scores 0, index order.
    Vp6Encoder empty = {};
    Vp6ComputeReorder(&empty, reorder);
    EXPECT_EQ(std::memcmp(reorder, Vp6DefaultScanReorder, 64), 0);
}

TEST(Vp6RateModel, RowsRiseWithTheIndex)
{
    for (int key = 0; key < 2; ++key) {
        double lastSlope = 0, lastBits = 0;
        for (int q = 0; q < 64; ++q) {
            double slope, intercept;
            Vp6RateModelRow(key, q, &slope, &intercept);
            EXPECT_GT(slope, lastSlope) << q;
            EXPECT_GT(intercept, 0.0) << q;
            const double bits = 4000000.0 * slope + intercept;  // a busy frame
            EXPECT_GT(bits, lastBits) << q;
            lastSlope = slope;
            lastBits = bits;
        }
    }
}

class Vp6RateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_e.quantizer.builtIndex = -1;
        m_e.interCorrection = 1.0;
        m_e.keyCorrection = 0.4;
        m_e.goldenCorrection = 2.0;
        m_e.blockCount = 1200 * 6;
        m_e.interError = 400000;
        m_e.maxQ = 63;
        m_e.fixedQ = -1;
    }
    Vp6Encoder m_e = {};
};

TEST_F(Vp6RateFixture, ChoosesTheIndexMeetingTheTarget)
{
    m_e.minQ = 10;
    Vp6ChooseQuantiser(&m_e, 1);
    EXPECT_EQ(m_e.quantizer.quantIndex, 10);  // 0 before the clamp
    Vp6ChooseQuantiser(&m_e, 2000000000);
    EXPECT_EQ(m_e.quantizer.quantIndex, 63);
    // A target between two predictions picks the nearer one.
    const double at30 = Vp6PredictBlockBits(&m_e, 30) * m_e.blockCount;
    const double at31 = Vp6PredictBlockBits(&m_e, 31) * m_e.blockCount;
    Vp6ChooseQuantiser(&m_e, int32_t(at30 + (at31 - at30) * 0.2));
    EXPECT_EQ(m_e.quantizer.quantIndex, 30);
    Vp6ChooseQuantiser(&m_e, int32_t(at30 + (at31 - at30) * 0.8));
    EXPECT_EQ(m_e.quantizer.quantIndex, 31);
    // Key frames outside the second pass stay within 20..60.
    m_e.keyFrame = 1;
    m_e.minQ = 0;
    Vp6ChooseQuantiser(&m_e, 1);
    EXPECT_EQ(m_e.quantizer.quantIndex, 20);
    Vp6ChooseQuantiser(&m_e, 2000000000);
    EXPECT_EQ(m_e.quantizer.quantIndex, 60);
    // An empty frame predicts nothing and divides by nothing.
    m_e.blockCount = 0;
    EXPECT_EQ(Vp6PredictBlockBits(&m_e, 40), 0.0);
    Vp6ChooseQuantiser(&m_e, 5000);
    EXPECT_EQ(m_e.quantizer.quantIndex, 60);
}

TEST_F(Vp6RateFixture, CorrectionLearnsWithinItsLimits)
{
    m_e.frameTarget = 10000;
    m_e.quantizer.quantIndex = 30;
    Vp6UpdateCorrection(&m_e, 15000);
    EXPECT_DOUBLE_EQ(m_e.interCorrection, 1.12);
    Vp6UpdateCorrection(&m_e, 30000);
    EXPECT_DOUBLE_EQ(m_e.interCorrection, 1.12 * 1.25);
    m_e.interCorrection = 9.5;
    Vp6UpdateCorrection(&m_e, 30000);
    EXPECT_DOUBLE_EQ(m_e.interCorrection, 10.0);
    m_e.interCorrection = 1.0;
    Vp6UpdateCorrection(&m_e, 0);
    EXPECT_DOUBLE_EQ(m_e.interCorrection, 0.8);
    m_e.goldenRefresh = 1;
    Vp6UpdateCorrection(&m_e, 12000);
    EXPECT_DOUBLE_EQ(m_e.goldenCorrection, 2.0 * 1.05);
    m_e.frameTarget = 0;  // no target: nothing to learn from
    Vp6UpdateCorrection(&m_e, 12000);
    EXPECT_DOUBLE_EQ(m_e.goldenCorrection, 2.0 * 1.05);
}

TEST_F(Vp6RateFixture, FixedQuantiserRefreshesGoldenAfterAStillScene)
{
    m_e.fixedQ = 40;
    m_e.modeCounts[Vp6InterNoVector] = 200;
    m_e.modeCounts[Vp6GoldenNoVector] = 900;
    m_e.modeCounts[Vp6InterNearest] = 100;
    for (int i = 0; i < 100; ++i) {
        ++m_e.vectorStats.count;
        m_e.vectorStats.sumAbsX += 4;
        m_e.vectorStats.sumX += 4;
        m_e.vectorStats.sumX2 += 16;
    }
    Vp6SetQuantiser(&m_e, 10);
    EXPECT_EQ(m_e.quantizer.quantIndex, 56);
    EXPECT_EQ(m_e.goldenRefresh, 1);
    // Busy motion keeps the fixed index.
    m_e.goldenRefresh = 0;
    m_e.vectorStats.sumAbsX = 100 * 80;
    Vp6SetQuantiser(&m_e, 10);
    EXPECT_EQ(m_e.quantizer.quantIndex, 40);
    EXPECT_EQ(m_e.goldenRefresh, 0);
}

// A key frame over a fixed quantiser takes the key offset (40 + 12), halved for a periodic key
// frame (40 + 6), and restarts the golden interval: 8 frames, or 4 in the second pass.
TEST_F(Vp6RateFixture, FixedQuantiserKeyFramesTakeTheirOffset)
{
    m_e.keyFrame = 1;
    m_e.fixedQ = 40;
    m_e.forceKeyEvery = 120;
    m_e.framesSinceKey = 30;
    m_e.goldenBoost = 50;
    Vp6SetQuantiser(&m_e, 10);
    EXPECT_EQ(m_e.quantizer.quantIndex, 52);
    EXPECT_EQ(m_e.goldenInterval, 8);
    EXPECT_EQ(m_e.goldenCountdown, 8);
    EXPECT_EQ(m_e.motionMagnitude, 6);
    EXPECT_EQ(m_e.motionSpread, 12);
    EXPECT_EQ(m_e.goldenBoost, 0);
    m_e.framesSinceKey = 120;
    m_e.secondPass = 1;
    Vp6SetQuantiser(&m_e, 10);
    EXPECT_EQ(m_e.quantizer.quantIndex, 46);
    EXPECT_EQ(m_e.goldenInterval, 4);
    EXPECT_EQ(m_e.motionMagnitude, 12);
    // Every fixed index plus its key or golden offset is a valid index.
    for (int q = 0; q < 64; ++q) {
        EXPECT_LE(q + Vp6KeyFrameOffset(q), 63) << q;
        EXPECT_LE(q + Vp6GoldenOffset(q), 63) << q;
    }
}

// While a golden countdown runs, or with golden updates off, a still scene keeps the index.
TEST_F(Vp6RateFixture, NoGoldenRefreshWhileTheCountdownRuns)
{
    m_e.fixedQ = 40;
    m_e.modeCounts[Vp6GoldenNoVector] = 1000;
    for (int countdown : {1, 0}) {
        m_e.goldenCountdown = countdown;
        m_e.noGoldenUpdates = countdown == 0;
        m_e.goldenRefresh = 0;
        Vp6SetQuantiser(&m_e, 10);
        EXPECT_EQ(m_e.quantizer.quantIndex, 40);
        EXPECT_EQ(m_e.goldenRefresh, 0);
    }
}

TEST(Vp6RateModel, MotionSpreadOfManyLongVectorsDoesNotOverflow)
{
    Vp6Encoder e = {};
    // 8160 four-vector blocks of a 1920x1088 frame, half at +127 and half at -127 quarter
    // pixels: the sum of squares times the count is far beyond 32 bits.
    const int n = 8160;
    for (int i = 0; i < n; ++i) {
        const int x = i % 2 ? 127 : -127;
        ++e.vectorStats.count;
        e.vectorStats.sumAbsX += 127;
        e.vectorStats.sumX += x;
        e.vectorStats.sumX2 += x * x;
    }
    int magnitude, spread, variance;
    Vp6MotionMeasures(&e, &magnitude, &spread, &variance);
    EXPECT_EQ(magnitude, 127);
    EXPECT_EQ(variance, 127 * 127);
    EXPECT_EQ(spread, 31);
    Vp6Encoder none = {};
    Vp6MotionMeasures(&none, &magnitude, &spread, &variance);
    EXPECT_EQ(magnitude + spread + variance, 0);
}

}  // namespace
