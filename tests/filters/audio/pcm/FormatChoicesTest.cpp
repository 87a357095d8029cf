// The output formats the audio filter offers, in order: hand-worked lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "filters/audio/pcm/FormatChoices.h"

using namespace sonquill;

namespace {

bool Same(const PcmShape &a, const PcmShape &b) { return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits; }

size_t IndexOf(const std::vector<PcmShape> &list, const PcmShape &shape)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (Same(list[i], shape))
            return i;
    return list.size();
}

TEST(FormatChoices, NothingFreeOffersOnlyTheWantedFormat)
{
    const std::vector<PcmShape> list = OutputChoices({8000, 1, 16}, FreeParts{});
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(Same(PcmShape{8000, 1, 16}, list[0]));
}

TEST(FormatChoices, RatesComeNearestFirstThenChannelsThenSixteenBits)
{
    const std::vector<PcmShape> list = OutputChoices({11025, 1, 8}, FreeParts{true, true, true});
    // 9 rates x 2 channel counts x 2 sample sizes.
    ASSERT_EQ(36u, list.size());
    const PcmShape head[] = {{11025, 1, 8}, {12000, 1, 8}, {8000, 1, 8}, {16000, 1, 8}, {22050, 1, 8},
                             {24000, 1, 8}, {32000, 1, 8}, {44100, 1, 8}, {48000, 1, 8}, {11025, 2, 8}};
    for (size_t i = 0; i < std::size(head); ++i)
        EXPECT_TRUE(Same(head[i], list[i])) << i << ": " << list[i].rate << " " << list[i].channels << " " << list[i].bits;
    EXPECT_EQ(18u, IndexOf(list, {11025, 1, 16}));
    // What an MPEG audio encoder (16 bits, 16 kHz and up) takes first: 16 kHz mono.
    const uint32_t mpegRates[] = {16000, 22050, 24000, 32000, 44100, 48000};
    const auto taken = std::find_if(list.begin(), list.end(), [&](const PcmShape &s) {
        return s.bits == 16 && std::find(std::begin(mpegRates), std::end(mpegRates), s.rate) != std::end(mpegRates);
    });
    ASSERT_NE(list.end(), taken);
    EXPECT_TRUE(Same(PcmShape{16000, 1, 16}, *taken));
}

TEST(FormatChoices, AStudioRecordingFallsToFortyEightKilohertz)
{
    const std::vector<PcmShape> list = OutputChoices({96000, 2, 24}, FreeParts{true, true, true});
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(Same(PcmShape{96000, 2, 24}, list[0]));
    EXPECT_TRUE(Same(PcmShape{48000, 2, 24}, list[1]));
    EXPECT_TRUE(Same(PcmShape{44100, 2, 24}, list[2]));
    // The first 16-bit stereo one below the source's own rate.
    EXPECT_LT(IndexOf(list, {96000, 2, 16}), IndexOf(list, {48000, 2, 16}));
    EXPECT_LT(IndexOf(list, {8000, 1, 24}), IndexOf(list, {96000, 2, 16}));
}

TEST(FormatChoices, OnlyTheFreePartsChange)
{
    // The rate asked for; channels and bits as the source.
    const std::vector<PcmShape> list = OutputChoices({22050, 2, 16}, FreeParts{false, true, false});
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Same(PcmShape{22050, 2, 16}, list[0]));
    EXPECT_TRUE(Same(PcmShape{22050, 1, 16}, list[1]));
    // A common rate is not offered twice; ties between two rates go to the higher.
    const std::vector<PcmShape> rates = OutputChoices({44100, 2, 16}, FreeParts{true, false, false});
    ASSERT_EQ(9u, rates.size());
    EXPECT_TRUE(Same(PcmShape{48000, 2, 16}, rates[1]));
    EXPECT_TRUE(Same(PcmShape{32000, 2, 16}, rates[2]));
    const std::vector<PcmShape> tie = OutputChoices({28000, 1, 16}, FreeParts{true, false, false});
    EXPECT_TRUE(Same(PcmShape{32000, 1, 16}, tie[1]));
    EXPECT_TRUE(Same(PcmShape{24000, 1, 16}, tie[2]));
}

TEST(FormatChoices, AnInvalidWantedFormatOffersNothing)
{
    EXPECT_TRUE(OutputChoices({44100, 6, 16}, FreeParts{true, true, true}).empty());
    EXPECT_TRUE(OutputChoices({0, 2, 16}, FreeParts{true, true, true}).empty());
}

}  // namespace
