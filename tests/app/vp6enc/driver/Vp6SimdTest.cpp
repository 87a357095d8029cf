// The SSE2 members against the portable ones: kernel by kernel on random blocks and
// thresholds, and whole streams through the driver procedure in Modes 1 to 5, which must be
// identical byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/vp6enc/Vp6Encoder.h"
#include "app/vp6enc/kernels/Vp6Kernels.h"
#include "app/vp6enc/kernels/Vp6KernelsSse2.h"
#include "tests/app/vp6enc/driver/Vp6KitEmulator.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// The kernels are reached through the one global table g_Vp6Kernels, and Vp6SelectEncoderKernels
// changes what it holds. Each test therefore switches the table itself before it runs the members
// it wants.
class Vp6Simd : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vp6GlobalInit();
        m_portable = g_Vp6Kernels;
        // A skip in SetUp keeps the test body from running, so the portable members are not
        // compared with themselves where SSE2 cannot be selected.
        if (!Vp6SelectEncoderKernels(true))
            GTEST_SKIP() << "no SSE2 members on this processor or build";
        m_simd = g_Vp6Kernels;
    }
    // Runs after a failed or skipped test too, so a test that stopped with the portable members
    // selected does not leave them to the next one.
    void TearDown() override { Vp6SelectEncoderKernels(true); }

    Vp6KernelTable m_portable = {};
    Vp6KernelTable m_simd = {};
};

}  // namespace

TEST_F(Vp6Simd, KernelsGiveThePortableResults)
{
    Vp6SelectEncoderKernels(false);
    // A copy of the table, not a reference: the next call changes g_Vp6Kernels, while this keeps
    // the portable members.
    const Vp6KernelTable portable = g_Vp6Kernels;
    Vp6SelectEncoderKernels(true);
    // A fixed seed repeats the same blocks and thresholds in every run, so a failing trial can be
    // reproduced.
    std::mt19937 random(27);
    const int32_t stride = 48;
    // Start offsets reach 15 at most, so a row of 16 bytes ends before byte 31, inside the stride
    // of 48.
    std::vector<uint8_t> a(stride * 20), b(stride * 20), outC(stride * 8), outS(stride * 8);
    for (int trial = 0; trial < 4000; ++trial) {
        // Noise, flat and near-equal blocks.
        const int kind = trial % 3;
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = uint8_t(random());
            // Kind 1 copies a into b, but the calls below start at different offsets, so the
            // compared blocks coincide only when offset is 3 for sad16 or 5 for sad8. Kind 2 adds
            // 0 to 4 and wraps: 254 + 4 becomes 2.
            b[i] = kind == 0 ? uint8_t(random()) : (kind == 1 ? a[i] : uint8_t(a[i] + random() % 5));
        }
        const int offset = int(random() % 16);
        // Both extremes come up regularly: trial 7 gives 0, trial 8 gives the largest value, and
        // trials 9 to 13 give something below 20000. The start sum can already be above the
        // threshold.
        const uint32_t threshold = trial % 7 == 0 ? 0 : (trial % 7 == 1 ? 0xFFFFFFFFu : uint32_t(random() % 20000));
        const uint32_t start = uint32_t(random() % 3000);
        // The returned values must agree for any threshold, so a member that stops early has to
        // return the same figure as its counterpart. The odd starts in b also give the SSE2 member
        // addresses that are not 16-byte aligned.
        ASSERT_EQ(portable.sad16(&a[offset], stride, &b[3], stride, start, threshold),
                  g_Vp6Kernels.sad16(&a[offset], stride, &b[3], stride, start, threshold));
        ASSERT_EQ(portable.sad8(&a[offset], stride, &b[5], stride, start, threshold),
                  g_Vp6Kernels.sad8(&a[offset], stride, &b[5], stride, start, threshold));
        int16_t rc[64], rs[64], big[64], big2[64];
        portable.subtractBlock(&a[offset], &b[1], rc, stride, stride);
        g_Vp6Kernels.subtractBlock(&a[offset], &b[1], rs, stride, stride);
        ASSERT_EQ(0, std::memcmp(rc, rs, sizeof(rc)));
        for (int i = 0; i < 64; ++i) {
            // Covers the whole int16_t range, -32768 to 32767, far beyond a real pixel difference,
            // so that overflow and clamping must agree as well.
            big[i] = int16_t(int(random() % 65536) - 32768);
            big2[i] = int16_t(int(random() % 1024) - 512);
            // The remainder keeps its sign, which gives -399 to 399.
            if (kind == 1)
                big[i] = int16_t(big[i] % 400);
        }
        // One extreme residual, and one real difference of two blocks, which stays within -255 to
        // 255.
        const int16_t *residuals[2] = {big, rc};
        for (const int16_t *residual : residuals) {
            // The whole buffers are compared, so a byte written outside the block by one member
            // shows up as well. The later two calls need no clearing: the assertion before them
            // has shown both buffers equal.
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
        // Each mode is given the same path, and the scratch folder outlives the loop. Mode 3 must
        // therefore stay ahead of Modes 4 and 5 in the list.
        o.statistics = scratch.File("firstpass.fpf");
        std::vector<KitRunResult> runs;
        // The order fixes the indices used below: runs[0] is portable, runs[1] is SSE2.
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
