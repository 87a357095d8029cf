/*
 * Checks the generator by reading back what it wrote: frame numbers from the pictures and sample
 * values from the PCM bytes. Further tests compare whole buffers, to show that a frame can be
 * reproduced and that neighbours differ. Everything happens in memory.
 */
#include <gtest/gtest.h>

#include "tests/support/MediaPattern.h"

namespace kvtest {
namespace {

TEST(MediaPattern, ConsecutiveFramesDiffer)
{
    for (int f = 0; f < 30; ++f) {
        EXPECT_NE(MakeBgr24Frame(f, 160, 120), MakeBgr24Frame(f + 1, 160, 120)) << "frame " << f;
        EXPECT_NE(MakeYuy2Frame(f, 160, 120), MakeYuy2Frame(f + 1, 160, 120)) << "frame " << f;
    }
}

TEST(MediaPattern, SameFrameIsSameBytes)
{
    // At width 98 each row has two padding bytes, so this compares the padding as well.
    EXPECT_EQ(MakeBgr24Frame(7, 98, 50), MakeBgr24Frame(7, 98, 50));
}

TEST(MediaPattern, Bgr24RowsArePaddedToFourBytes)
{
    // 98 * 3 = 294 bytes of pixels -> 296 with padding.
    EXPECT_EQ(296, DibStride(98, 24));
    EXPECT_EQ(296u * 50, MakeBgr24Frame(0, 98, 50).size());
}

TEST(MediaPattern, FrameIndexReadsBackInEveryLayout)
{
    // 32x16 is the smallest supported picture, and 98 does not divide evenly into 16 cells.
    const int sizes[][2] = {{32, 16}, {160, 120}, {98, 50}, {320, 240}};
    // 0 and 65535 make all cells dark or all light; 255 and 256 flip the low nine bits at once.
    const int frames[] = {0, 1, 2, 255, 256, 1000, 65535};
    for (auto &s : sizes) {
        int w = s[0], h = s[1];
        for (int f : frames) {
            auto up = MakeBgr24Frame(f, w, h, true);
            auto down = MakeBgr24Frame(f, w, h, false);
            EXPECT_EQ(f, ReadFrameIndexBgr24(up.data(), w, h, DibStride(w, 24), true)) << w << "x" << h;
            EXPECT_EQ(f, ReadFrameIndexBgr24(down.data(), w, h, DibStride(w, 24), false)) << w << "x" << h;
            auto yuy2 = MakeYuy2Frame(f, w, h);
            EXPECT_EQ(f, ReadFrameIndexYuy2(yuy2.data(), w, h, w * 2)) << w << "x" << h;
        }
    }
}

TEST(MediaPattern, WrongOrientationDoesNotReadAsAFrame)
{
    auto up = MakeBgr24Frame(12345, 160, 120, true);
    // Read from the wrong end, the sampler lands on picture row 116. The first cell's brightness
    // there is 98, between the dark and light limits, so the reader returns -1.
    EXPECT_NE(12345, ReadFrameIndexBgr24(up.data(), 160, 120, DibStride(160, 24), false));
}

TEST(MediaPattern, PcmLayoutPerSampleSize)
{
    struct Case {
        int bits, channels;
    } cases[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}, {24, 2}, {32, 1}};
    for (const Case &c : cases) {
        PcmFormat f;
        f.sampleRate = 8000;
        f.channels = c.channels;
        f.bitsPerSample = c.bits;
        std::vector<uint8_t> pcm;
        AppendPcm(f, 0, 100, pcm);
        // Must stop the test on failure, because the code below indexes into the buffer.
        ASSERT_EQ(static_cast<size_t>(100 * f.BlockAlign()), pcm.size()) << c.bits << "/" << c.channels;
        // Sample 10 of the last channel, decoded from its bytes, matches the pattern value.
        int bytes = c.bits / 8;
        // For 24-bit stereo a sample frame is 6 bytes, so the last channel of sample 10 starts at
        // 10 * 6 + 3 = 63.
        const uint8_t *p = &pcm[static_cast<size_t>(10 * f.BlockAlign() + (c.channels - 1) * bytes)];
        int expected = PcmPatternValue(f, c.channels - 1, 10);
        if (bytes == 1) {
            // Eight bits keep just the high byte: 1638 gives 6 + 128 = 134.
            EXPECT_EQ((expected >> 8) + 128, p[0]);
        } else {
            // The 16-bit value sits in the top two bytes; wider samples have zero low bytes.
            int v = static_cast<int8_t>(p[bytes - 1]) * 256 + p[bytes - 2];
            EXPECT_EQ(expected, v) << c.bits << "/" << c.channels;
            for (int b = 0; b < bytes - 2; ++b)
                EXPECT_EQ(0, p[b]);
        }
    }
}

TEST(MediaPattern, ChannelsCarryDifferentTones)
{
    PcmFormat f;
    int differing = 0;
    for (uint64_t n = 0; n < 1000; ++n)
        differing += PcmPatternValue(f, 0, n) != PcmPatternValue(f, 1, n);
    // Not all 1000 can differ: both tones start at -16384, and the triangles may cross again
    // later.
    EXPECT_GT(differing, 900);
}

}  // namespace
}  // namespace kvtest
