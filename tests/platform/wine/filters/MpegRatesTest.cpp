// The rate an MPEG stream takes for a source's rate it cannot carry: hand-worked cases.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/wine/filters/MpegRates.h"

namespace {

struct FrameRateCase {
    double source;
    int32_t num, den;
};

TEST(MpegRates, AFrameRateBecomesTheNearestOfTheTable)
{
    const FrameRateCase cases[] = {
        {15.0, 24000, 1001},   // a web video's: 8.98 from 23.976, 9 from 24
        {20.25, 24000, 1001},  // a phone's average
        {10.0, 24000, 1001},
        {25.0, 25, 1},
        {27.0, 25, 1},         // 2 from 25, 2.97 from 29.97
        {29.97, 30000, 1001},
        {29.99, 30, 1},        // 0.010 from 30, 0.020 from 29.97
        {48.0, 50, 1},
        {59.94, 60000, 1001},
        {120.0, 60, 1},
        {0.0, 25, 1},          // not known
        {-3.0, 25, 1},
    };
    for (const FrameRateCase &c : cases) {
        const MpegFrameRate r = NearestMpegFrameRate(c.source);
        EXPECT_EQ(c.num, r.num) << c.source;
        EXPECT_EQ(c.den, r.den) << c.source;
    }
}

TEST(MpegRates, ASampleRateBecomesTheNearestOfTheCodecs)
{
    const uint32_t mp2[] = {16000, 22050, 24000, 32000, 44100, 48000};
    const uint32_t ac3[] = {32000, 44100, 48000};
    EXPECT_EQ(16000u, NearestSampleRate(11025, mp2, std::size(mp2)));
    EXPECT_EQ(16000u, NearestSampleRate(8000, mp2, std::size(mp2)));
    EXPECT_EQ(48000u, NearestSampleRate(96000, mp2, std::size(mp2)));
    EXPECT_EQ(22050u, NearestSampleRate(22050, mp2, std::size(mp2)));
    EXPECT_EQ(32000u, NearestSampleRate(22050, ac3, std::size(ac3)));
    EXPECT_EQ(44100u, NearestSampleRate(44100, ac3, std::size(ac3)));
    // 38050 lies 6050 from both 32000 and 44100: the higher.
    EXPECT_EQ(44100u, NearestSampleRate(38050, ac3, std::size(ac3)));
    EXPECT_EQ(0u, NearestSampleRate(44100, ac3, 0));
}

}  // namespace
