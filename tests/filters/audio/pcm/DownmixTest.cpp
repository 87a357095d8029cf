// Folding 5.1 and other layouts into stereo: hand-worked weights and samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/audio/pcm/Downmix.h"

using namespace sonquill;

namespace {

std::vector<uint8_t> Frames16(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(uint16_t(s) & 0xFF));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

std::vector<int16_t> Mix16(uint32_t channels, uint32_t mask, const std::vector<int16_t> &samples)
{
    StereoMix mix;
    EXPECT_TRUE(PlanStereoMix(channels, mask, &mix));
    const std::vector<uint8_t> src = Frames16(samples);
    const size_t frames = samples.size() / channels;
    std::vector<uint8_t> out(frames * 4, 0xAB);
    MixToStereo(src.data(), frames, 16, mix, out.data());
    std::vector<int16_t> result;
    for (size_t i = 0; i < out.size(); i += 2)
        result.push_back(int16_t(uint16_t(out[i] | (out[i + 1] << 8))));
    return result;
}

// 5.1 (L R C LFE Ls Rs): each side sums 1 + 0.7071 + 0.7071 = 2.4142, so front 1 / 2.4142 =
// 0.41421, centre and surround 0.70711 / 2.4142 = 0.29289, LFE nothing.
TEST(Downmix, FivePointOneFoldsCentreAndSurroundsAtMinus3dBNormalised)
{
    // One channel at a time at 10000, then everything at full scale either way.
    const std::vector<int16_t> frames = {
        10000, 0,     0,     0,     0,     0,      // front left
        0,     10000, 0,     0,     0,     0,      // front right
        0,     0,     10000, 0,     0,     0,      // centre
        0,     0,     0,     30000, 0,     0,      // low frequency
        0,     0,     0,     0,     10000, 0,      // back left
        0,     0,     0,     0,     0,     10000,  // back right
        32767, 32767, 32767, 32767, 32767, 32767,
        -32768, -32768, -32768, -32768, -32768, -32768,
    };
    const std::vector<int16_t> expected = {4142, 0, 0, 4142, 2929, 2929, 0, 0, 2929, 0, 0, 2929,
                                           32767, 32767, -32768, -32768};
    EXPECT_EQ(expected, Mix16(6, 0, frames)) << "a plain 6-channel format";
    EXPECT_EQ(expected, Mix16(6, 0x3F, frames)) << "5.1 with back surrounds";
    // 5.1 with side surrounds (channel mask 0x60F) folds channels 5 and 6 in the same way.
    EXPECT_EQ(expected, Mix16(6, 0x60F, frames));
}

TEST(Downmix, OtherLayouts)
{
    // L R C: each side 1 + 0.7071 = 1.7071: front 0.58579, centre 0.41421.
    EXPECT_EQ((std::vector<int16_t>{5858, 0, 4142, 4142}), Mix16(3, 0, {10000, 0, 0, 0, 0, 10000}));
    // Quad: front 0.58579, back 0.41421 on its own side.
    EXPECT_EQ((std::vector<int16_t>{4142, 0}), Mix16(4, 0, {0, 0, 10000, 0}));
    // A mask naming fewer positions than channels: the channels beyond it add nothing, and the
    // weights summing to 1 are left as they are.
    EXPECT_EQ((std::vector<int16_t>{1000, -2000}), Mix16(4, 0x3, {1000, -2000, 30000, 30000}));
    // 7.1 (L R C LFE Lb Rb Ls Rs): each side 1 + 3 x 0.7071 = 3.1213.
    EXPECT_EQ((std::vector<int16_t>{2265, 2265}), Mix16(8, 0, {0, 0, 10000, 0, 0, 0, 0, 0}));
}

TEST(Downmix, EverySampleSizeKeepsItsSilenceAndFullScale)
{
    StereoMix mix;
    ASSERT_TRUE(PlanStereoMix(6, 0, &mix));
    // 8-bit unsigned: 128 is silence, 0 and 255 the ends.
    const uint8_t eight[] = {128, 128, 128, 128, 128, 128, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
    uint8_t eightOut[6] = {};
    MixToStereo(eight, 3, 8, mix, eightOut);
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 255, 255, 0, 0}), std::vector<uint8_t>(eightOut, eightOut + 6));

    // 24-bit: full negative scale in every channel stays full scale; a centre of 0x100000
    // gives 0x100000 x 0.29289 = 307121 (0x04AFB1) on both sides.
    std::vector<uint8_t> twentyFour;
    for (int i = 0; i < 6; ++i)
        twentyFour.insert(twentyFour.end(), {0x00, 0x00, 0x80});
    for (int i = 0; i < 6; ++i)
        twentyFour.insert(twentyFour.end(), {0x00, 0x00, uint8_t(i == 2 ? 0x10 : 0x00)});
    uint8_t out24[12] = {};
    MixToStereo(twentyFour.data(), 2, 24, mix, out24);
    const uint8_t expected24[12] = {0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0xB1, 0xAF, 0x04, 0xB1, 0xAF, 0x04};
    EXPECT_EQ(std::vector<uint8_t>(expected24, expected24 + 12), std::vector<uint8_t>(out24, out24 + 12));

    // 32-bit: full positive scale everywhere stays just inside the range.
    std::vector<uint8_t> thirtyTwo;
    for (int i = 0; i < 6; ++i)
        thirtyTwo.insert(thirtyTwo.end(), {0xFF, 0xFF, 0xFF, 0x7F});
    uint8_t out32[8] = {};
    MixToStereo(thirtyTwo.data(), 1, 32, mix, out32);
    const uint8_t expected32[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(std::vector<uint8_t>(expected32, expected32 + 8), std::vector<uint8_t>(out32, out32 + 8));
}

TEST(Downmix, OnlyMoreThanTwoChannelsUpToEightArePlanned)
{
    StereoMix mix;
    for (uint32_t channels : {0u, 1u, 2u, 9u, 64u})
        EXPECT_FALSE(PlanStereoMix(channels, 0, &mix)) << channels;
    EXPECT_EQ(0u, DefaultChannelMask(2));
    EXPECT_EQ(0x3Fu, DefaultChannelMask(6));
    EXPECT_EQ(0x63Fu, DefaultChannelMask(8));
}

}  // namespace
