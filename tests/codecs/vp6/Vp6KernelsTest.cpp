// Pixel kernels, the quantiser record and the Huffman pieces against hand-worked values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Huffman.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// Feeds the VP6 C kernels small arrays whose results can be worked out by hand, and checks exact
// samples, levels and code lengths. Where two forms of a kernel must agree, their outputs are
// compared byte for byte, on pseudo-random input from a fixed seed so that a failure repeats.
// Quantiser records are built through one helper, which the quantiser test uses for its table and
// its block. The token-run test is the one that needs the codec's global tables and a set-up
// encoder, so the order of its calls matters. The clock test measures real time and therefore
// allows a tolerance.
Vp6Quantizer Quantizer(int q)
{
    Vp6Quantizer r = {};
    // Zeroing alone would leave builtIndex equal to quantIndex when q is 0; -1 matches none of the
    // indices asked for here.
    r.builtIndex = -1;
    r.quantIndex = q;
    Vp6UpdateQuantizer(&r);
    return r;
}

TEST(Vp6Kernels, InverseDctForms)
{
    int16_t coeffs[64] = {281}, dequant[64], out[64];
    for (int16_t &d : dequant)
        d = 57;
    // 281 x 57 = 16017, and 16017 / 32 = 500.53. The DC-only form gives 501 and the full form 500,
    // so one cannot replace the other without changing the picture.
    Vp6InverseDctDcOnlyC(coeffs, dequant, out);
    for (int16_t v : out)
        EXPECT_EQ(v, 501);
    Vp6InverseDctFullC(coeffs, dequant, out);
    for (int16_t v : out)
        EXPECT_EQ(v, 500);

    std::mt19937 random(3);
    for (int trial = 0; trial < 200; ++trial) {
        int16_t c[64] = {}, partial[64], full[64];
        // Only the first ten coefficients are filled, with values from -60 to 60; the comparison
        // says nothing about the partial form when later ones are set.
        for (int i = 0; i < 10; ++i)
            c[i] = int16_t(int(random() % 121) - 60);
        for (int16_t &d : dequant)
            d = int16_t(4 + random() % 60);
        Vp6InverseDctPartialC(c, dequant, partial);
        Vp6InverseDctFullC(c, dequant, full);
        ASSERT_EQ(0, std::memcmp(partial, full, sizeof(full))) << trial;
    }
    // A block with only its DC: the partial form's flat shortcut against the full arithmetic,
    // over every level and the dequantisation factors from the finest to beyond the coarsest.
    for (int16_t step : {int16_t(8), int16_t(57), int16_t(376), int16_t(8192), int16_t(16384)}) {
        for (int16_t &d : dequant)
            d = step;
        // The larger products do not fit 16 bits (2047 x 376 = 769672), so both forms must also
        // narrow them in the same way.
        for (int level = -2048; level <= 2047; ++level) {
            int16_t c[64] = {int16_t(level)}, partial[64], full[64];
            Vp6InverseDctPartialC(c, dequant, partial);
            Vp6InverseDctFullC(c, dequant, full);
            ASSERT_EQ(0, std::memcmp(partial, full, sizeof(full))) << level << " x " << step;
        }
    }
    int16_t zero[64] = {};
    Vp6InverseDctFullC(zero, dequant, out);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
}

TEST(Vp6Kernels, ForwardDctOfFlatBlocks)
{
    // The DC comes out just under 32 times the sample: 319 against 320 for 10, and 8157 against
    // 8160 for 255. A change in the rounding of the transform shows up here.
    for (auto flat : {std::pair<int, int>{10, 319}, {255, 8157}, {0, 0}}) {
        int16_t in[64], out[64];
        for (int16_t &v : in)
            v = int16_t(flat.first);
        Vp6ForwardDctC(in, out);
        EXPECT_EQ(out[0], flat.second) << flat.first;
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(out[i], 0);
    }
}

TEST(Vp6Kernels, QuantiserWorkedValues)
{
    // The multipliers are 65536 divided by the dequantisation factor, rounded to nearest: at index
    // 31, 65536 / 104 = 630.2 gives 630 and 65536 / 132 = 496.5 gives 496.
    struct Row {
        int q, dcMul, acMul, bins[4], dcDequant, acDequant;
    } rows[] = {{0, 349, 174, {300, 330, 348, 367}, 188, 376},
                {31, 630, 496, {80, 90, 96, 103}, 104, 132},
                {63, 8192, 16384, {2, 2, 2, 2}, 8, 4}};
    for (const Row &r : rows) {
        const Vp6Quantizer q = Quantizer(r.q);
        EXPECT_EQ(q.dcMultiplier, r.dcMul);
        EXPECT_EQ(q.acMultiplier, r.acMul);
        // The boost is added to the base zero bin, so the threshold rises as a run of zeros grows:
        // at index 31 from 80 to 103.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(q.acZeroBin + q.zeroRunBoost[k], r.bins[k]) << r.q << " run " << k;
        EXPECT_EQ(q.dequant[0], r.dcDequant);
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(q.dequant[i], r.acDequant);
    }
    const Vp6Quantizer q31 = Quantizer(31);
    // 319 / 104 = 3.07, hence level 3.
    int16_t coeffs[64] = {319}, levels[64];
    uint16_t zeros[64] = {};
    Vp6QuantizeBlockC(&q31, coeffs, levels, 0, zeros);
    EXPECT_EQ(levels[0], 3);
    // The sign must not affect the magnitude: rounding -3.07 down would give -4 instead of -3.
    coeffs[0] = -319;
    Vp6QuantizeBlockC(&q31, coeffs, levels, 0, zeros);
    EXPECT_EQ(levels[0], -3);
    // The counters add up over both calls, since nothing clears them in between: position 0 was
    // nonzero twice, position 63 zero twice.
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(zeros[63], 2);
}

TEST(Vp6Kernels, LoopFilterEdge)
{
    uint8_t area[12 * 16];
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 16; ++c)
            area[r * 16 + c] = c < 6 ? 100 : 104;
    // The pointer names the first sample after the edge. The step is (100 - 104 + 3 x 4 + 4) >> 3
    // = 1, which the limit of 5 leaves alone, so 100 becomes 101 and 104 becomes 103 in all 12
    // rows.
    Vp6FilterColumnEdgeC(5, area + 6, 16);
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(area[r * 16 + 5], 101);
        EXPECT_EQ(area[r * 16 + 6], 103);
        EXPECT_EQ(area[r * 16 + 4], 100);
    }
    // A real edge (|f| >= 2L) stays.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 16; ++c)
            area[r * 16 + c] = r < 6 ? 0 : 255;
    Vp6FilterRowEdgeC(40, area + 6 * 16, 16);
    EXPECT_EQ(area[5 * 16 + 3], 0);
    EXPECT_EQ(area[6 * 16 + 3], 255);
}

TEST(Vp6Kernels, PredictionFilters)
{
    uint8_t plane[16 * 16];
    for (int i = 0; i < 256; ++i)
        plane[i] = uint8_t((i % 16) * 10);
    int16_t out[64];
    const uint8_t *a = plane + 2 * 16 + 2;
    // Halfway between columns 2 and 3 of the ramp: (1280 + 1920 + 64) >> 7 = 25.
    Vp6PredictBlockC(a, a + 1, out, 16, 4, 0, 0, 0);
    EXPECT_EQ(out[0], (64 * 20 + 64 * 30 + 64) >> 7);
    uint8_t flat[16 * 16];
    std::memset(flat, 200, sizeof(flat));
    // A flat area must come through unchanged, which holds only if the filter's taps sum to unity.
    // Offset 34 is row 2, column 2, leaving room for taps that reach back before the block.
    Vp6PredictBlockC(flat + 34, flat + 35, out, 16, 1, 0, 1, 0);
    for (int16_t v : out)
        EXPECT_EQ(v, 200);
    // A sharp edge overshoots and clamps in both passes.
    for (int i = 0; i < 256; ++i)
        plane[i] = (i % 16) < 6 ? 0 : 255;
    // With a fraction in both directions the second pointer is the diagonal neighbour, one row and
    // one column on (16 + 1).
    Vp6PredictBlockC(plane + 34, plane + 34 + 17, out, 16, 3, 3, 1, 15);
    for (int16_t v : out) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

TEST(Vp6Kernels, ReconstructionClamps)
{
    int16_t residual[64];
    uint8_t pred[8 * 8], out[8 * 8];
    for (int i = 0; i < 64; ++i) {
        residual[i] = int16_t(i % 2 ? -300 : 300);
        pred[i] = uint8_t(i % 2 ? 20 : 200);
    }
    // 200 + 300 = 500 clamps to 255, and 20 - 300 = -280 clamps to 0.
    Vp6ReconstructFromReferenceC(out, pred, residual, 8);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    for (int i = 0; i < 64; ++i)
        residual[i] = int16_t(i % 2 ? -200 : 200);
    // Intra blocks have no reference and are offset by 128: 200 + 128 = 328 clamps to 255, -200 +
    // 128 = -72 to 0. Without the offset the first sample would stay 200.
    Vp6ReconstructIntraC(out, residual, 8);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
}

TEST(Vp6Kernels, SadEarlyExit)
{
    uint8_t a[16 * 16], b[16 * 16];
    std::memset(a, 10, sizeof(a));
    std::memset(b, 10, sizeof(b));
    EXPECT_EQ(Vp6Sad16C(a, 16, b, 16, 0, 0), 0u);
    // The two differences, 3 and 10, lie in different halves of the first row, so the sum tells
    // how far the kernel went: 3 with threshold 0, 13 with threshold 1000.
    b[0] = 13;
    b[9] = 20;
    EXPECT_EQ(Vp6Sad16C(a, 16, b, 16, 0, 0), 3u);  // the first half-row only
    EXPECT_EQ(Vp6Sad16C(a, 16, b, 16, 0, 1000), 13u);
    // Column 9 is outside an 8-wide block, so only 3 is added to the starting 50.
    EXPECT_EQ(Vp6Sad8C(a, 16, b, 16, 50, 10), 53u);  // start above the threshold: one row
}

TEST(Vp6Kernels, BorderExtensionAndCopy)
{
    Vp6FrameBuffer f = {}, g = {};
    ASSERT_EQ(Vp6FrameBufferAlloc(&f, 32, 16, 48), 0);
    ASSERT_EQ(Vp6FrameBufferAlloc(&g, 32, 16, 48), 0);
    // The stride includes the border on both sides: 32 + 2 x 48 = 128 for luma, 16 + 2 x 24 = 64
    // for chroma.
    EXPECT_EQ(f.yStride, 128);
    EXPECT_EQ(f.uvStride, 64);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            f.yPlane[y * f.yStride + x] = uint8_t(y * 32 + x);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            f.uPlane[y * f.uvStride + x] = f.vPlane[y * f.uvStride + x] = uint8_t(x + y * 16);
    // Filled with a value that none of the checked samples expects, so a border the copy failed to
    // write cannot pass by chance.
    std::memset(g.allocation, 7, size_t(f.frameSize));
    Vp6CopyFrame(&f, &g);
    EXPECT_EQ(g.yPlane[-1 - g.yStride], 0);
    EXPECT_EQ(g.yPlane[-48 - 48 * g.yStride], 0);
    // The far corner of the border repeats the last luma sample, 15 x 32 + 31 = 511, which is 255
    // once cut to a byte.
    EXPECT_EQ(g.yPlane[(15 + 48) * g.yStride + 31 + 48], uint8_t(15 * 32 + 31));
    EXPECT_EQ(g.uPlane[-24 - 24 * g.uvStride], 0);
    EXPECT_EQ(g.vPlane[(7 + 24) * g.uvStride + 15 + 24], 7 * 16 + 15);
    Vp6FrameBufferFree(&f);
    Vp6FrameBufferFree(&g);
}

// The clock estimate (performance counter and multimedia timer on Windows) agrees with the
// time-stamp counter's ticks over 100 ms of the steady clock, to within the snapping.
TEST(Vp6Kernels, ClockEstimateMatchesTheTimeStampCounter)
{
#if defined(__i386__) || defined(__x86_64__)
    const uint32_t mhz = Vp6EstimateCpuMhz();
    ASSERT_GT(mhz, 0u);
    // Snapping must leave an already snapped estimate as it is.
    EXPECT_EQ(Vp6SnapCpuMhz(mhz), mhz);
    using Clock = std::chrono::steady_clock;
    uint32_t ticks0, ticks1;
    const Clock::time_point start = Clock::now();
    Vp6ReadTimeStamp(&ticks0);
    Clock::time_point now;
    do {
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(100));
    Vp6ReadTimeStamp(&ticks1);
    // Ticks per microsecond are MHz. The unsigned 32-bit difference stays right across one wrap of
    // the counter; 100 ms at 4 GHz is 400 million ticks, well within range.
    const double measured = uint32_t(ticks1 - ticks0) / std::chrono::duration<double, std::micro>(now - start).count();
    EXPECT_NEAR(double(mhz), measured, measured * 0.05 + 35.0);
#else
    EXPECT_EQ(Vp6EstimateCpuMhz(), 0u);
#endif
}

TEST(Vp6Kernels, ClockSnapping)
{
    EXPECT_EQ(Vp6SnapCpuMhz(1998), 2000u);
    EXPECT_EQ(Vp6SnapCpuMhz(666), 667u);
    EXPECT_EQ(Vp6SnapCpuMhz(733), 733u);
    int mmx, sse, sse2;
    CpuFeatureFlags(&mmx, &sse, &sse2);
    // Written as implications, SSE needs MMX and SSE2 needs SSE, so the test holds on any
    // processor, even one with none of them.
    EXPECT_TRUE(mmx || !sse);
    EXPECT_TRUE(sse || !sse2);
}

TEST(Vp6Huffman, ZeroDcBlockRunsSplitAt74)
{
    Vp6GlobalInit();
    Vp6Encoder e = {};
    ASSERT_EQ(Vp6AllocateEncoderBuffers(&e, 80, 64), 0);
    Vp6ResetStreamState(&e);
    e.bitstreamVersion = 8;
    Vp6BuildScanOrder(&e, Vp6DefaultScanReorder);
    Vp6ClearTokenCounts(&e);
    std::vector<uint32_t> heads;
    int16_t levels[64] = {};
    for (int block = 0; block < 80; ++block) {
        // Remembers the index of the block's first token, as the run length is stored later in the
        // token that opens the run.
        heads.push_back(e.tokenCount);
        Vp6TokeniseBlock(&e, levels, 0);
    }
    // The last run is still open after the loop; closing it writes its length, 80 - 74 = 6.
    Vp6CloseBlockRuns(&e);
    EXPECT_EQ(e.tokens[heads[0]].extra, 74u);
    EXPECT_EQ(e.tokens[heads[74]].extra, 6u);
    EXPECT_EQ(e.tokens[heads[1]].extra, 0u);
    EXPECT_EQ(e.dcCounts[0][Vp6ZeroToken], 80u);
    // The ordinary counts see 80 zero tokens, the Huffman counts only one for each run.
    EXPECT_EQ(e.dcCountsHuffman[0][Vp6ZeroToken], 2u);
    Vp6FreeEncoderBuffers(&e);
}

TEST(Vp6Huffman, CodesFollowFrequencies)
{
    Vp6HuffmanCode codes[12];
    const uint32_t even[4] = {5, 5, 5, 5};
    Vp6BuildHuffmanCodes(even, 4, codes);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(codes[s].length, 2u);
    // The two ones merge to 2, then with 50 to 52, then with 100, giving lengths 1, 3, 3 and 2.
    const uint32_t skewed[4] = {100, 1, 1, 50};
    Vp6BuildHuffmanCodes(skewed, 4, codes);
    EXPECT_EQ(codes[0].length, 1u);
    EXPECT_EQ(codes[3].length, 2u);
    EXPECT_EQ(codes[1].length, 3u);
    // Prefix-free.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            if (a != b && codes[a].length <= codes[b].length) {
                // Cuts the longer code to the shorter one's length; equal lengths shift by 0, so
                // this also demands distinct codes.
                EXPECT_NE(codes[b].code >> (codes[b].length - codes[a].length), codes[a].code);
            }
}

}  // namespace
