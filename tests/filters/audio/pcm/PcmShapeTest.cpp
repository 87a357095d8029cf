/*
 * Checks the arithmetic on a PCM shape of rate, channels and bits: the block size and byte rate it
 * yields, the limits on accepted shapes, and the silence fill. The conversions between bytes and
 * 100 ns times take such a byte rate, and the one to bytes also takes a block size to round down
 * to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "filters/audio/pcm/PcmShape.h"

using namespace sonquill;

TEST(PcmShape, DerivesBlockAlignAndByteRate)
{
    PcmShape s{44100, 2, 16};
    EXPECT_EQ(4u, s.BlockAlign());
    EXPECT_EQ(176400u, s.BytesPerSecond());
    PcmShape mono{44100, 1, 16};
    EXPECT_EQ(2u, mono.BlockAlign());
    EXPECT_EQ(88200u, mono.BytesPerSecond());
    EXPECT_EQ(6u, (PcmShape{48000, 2, 24}).BlockAlign());
}

TEST(PcmShape, ValidShapes)
{
    // The rows sit on both sides of each limit: 1000000 Hz passes and 1000001 does not, two
    // channels pass and three do not, and 12 or 20 bits are refused.
    struct Case {
        PcmShape shape;
        bool valid;
    } cases[] = {
        {{44100, 2, 16}, true}, {{8000, 1, 8}, true},     {{96000, 2, 24}, true},  {{48000, 2, 32}, true},
        {{44100, 0, 16}, false}, {{44100, 3, 16}, false}, {{44100, 6, 16}, false}, {{44100, 2, 12}, false},
        {{44100, 2, 20}, false}, {{0, 2, 16}, false},     {{1000001, 2, 16}, false}, {{1000000, 2, 32}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.valid, IsValidShape(c.shape)) << c.shape.rate << "/" << c.shape.channels << "/" << c.shape.bits;
}

// The input side also takes up to eight channels, folded into stereo before the conversion.
TEST(PcmShape, InputShapesTakeUpToEightChannels)
{
    EXPECT_TRUE(IsValidInputShape(PcmShape{48000, 6, 16}));
    EXPECT_TRUE(IsValidInputShape(PcmShape{48000, 8, 24}));
    EXPECT_TRUE(IsValidInputShape(PcmShape{8000, 1, 8}));
    EXPECT_FALSE(IsValidInputShape(PcmShape{48000, 9, 16}));
    EXPECT_FALSE(IsValidInputShape(PcmShape{48000, 0, 16}));
    // More channels loosen nothing else: 12 bits and a zero rate are still refused.
    EXPECT_FALSE(IsValidInputShape(PcmShape{48000, 6, 12}));
    EXPECT_FALSE(IsValidInputShape(PcmShape{0, 6, 16}));
}

TEST(PcmShape, TimeAndBytes)
{
    EXPECT_EQ(10000000, BytesToTime(176400, 176400));
    EXPECT_EQ(5000000, BytesToTime(88200, 176400));
    // A byte rate of zero gives time 0 and not a division by zero.
    EXPECT_EQ(0, BytesToTime(1000, 0));
    // Large counts stay exact: ten hours at the largest byte rate.
    EXPECT_EQ(360000000000LL, BytesToTime(36000ull * 8000000u, 8000000u));
    EXPECT_EQ(88200u, TimeToBytes(5000000, 176400, 4));
    // A negative time gives no bytes, where a plain unsigned conversion would give a huge count.
    EXPECT_EQ(0u, TimeToBytes(-5, 176400, 4));
    // Rounded down to whole blocks: 1 ms at 44.1 kHz stereo 16-bit is 176.4 bytes.
    EXPECT_EQ(176u, TimeToBytes(10000, 176400, 4));
    // 176.4 bytes hold 29 whole blocks of 6, which is 174.
    EXPECT_EQ(174u, TimeToBytes(10000, 176400, 6));
}

TEST(PcmShape, SilenceOfUnsignedEightBitIsTheMidpoint)
{
    // The 0x55 prefill differs from both silence values, so a byte left unwritten shows.
    std::vector<uint8_t> a(8, 0x55), b(8, 0x55);
    FillSilence(a.data(), a.size(), 8);
    FillSilence(b.data(), b.size(), 16);
    EXPECT_EQ(std::vector<uint8_t>(8, 0x80), a);
    EXPECT_EQ(std::vector<uint8_t>(8, 0), b);
}
