/*
 * Compares ApplyChannelMode, which edits interleaved stereo in place, with results built
 * separately by plain copies. Mode 0 keeps the data, 1 swaps the channels, 2 puts left in both and
 * 3 puts right in both. Further tests cover rejected arguments and a trailing partial frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filters/audio/pcm/ChannelMode.h"

using namespace sonquill;

namespace {

// Two stereo frames of the given width: left samples are bytes 0x10.., right 0x20...
std::vector<uint8_t> Frames(uint32_t width)
{
    std::vector<uint8_t> v;
    for (int f = 0; f < 2; ++f) {
        for (uint32_t i = 0; i < width; ++i)
            v.push_back(uint8_t(0x10 + f * 4 + i));
        for (uint32_t i = 0; i < width; ++i)
            v.push_back(uint8_t(0x20 + f * 4 + i));
    }
    return v;
}

std::vector<uint8_t> Expected(uint32_t width, int mode)
{
    // Copies read from the untouched `in`; a swap within `out` would read a left sample already
    // overwritten.
    std::vector<uint8_t> in = Frames(width), out = in;
    for (int f = 0; f < 2; ++f) {
        // A frame spans 2 * width bytes: at width 3 the second starts at byte 6, its right sample
        // at 9.
        uint8_t *l = out.data() + f * 2 * width, *r = l + width;
        const uint8_t *il = in.data() + f * 2 * width, *ir = il + width;
        if (mode == 1) {
            memcpy(l, ir, width);
            memcpy(r, il, width);
        } else if (mode == 2) {
            memcpy(r, il, width);
        } else if (mode == 3) {
            memcpy(l, ir, width);
        }
    }
    return out;
}

}  // namespace

TEST(ChannelMode, EveryModeAndWidth)
{
    for (uint32_t width = 1; width <= 4; ++width) {
        for (int mode = 0; mode <= 3; ++mode) {
            std::vector<uint8_t> data = Frames(width);
            ApplyChannelMode(data.data(), data.size(), width, mode);
            EXPECT_EQ(Expected(width, mode), data) << "width " << width << " mode " << mode;
        }
    }
}

TEST(ChannelMode, SixteenBitSwapExchangesWholeSamples)
{
    int16_t frames[] = {1000, -2000, 3000, -4000};
    EXPECT_TRUE(ApplyChannelMode(reinterpret_cast<uint8_t *>(frames), sizeof(frames), 2, 1));
    EXPECT_EQ(-2000, frames[0]);
    EXPECT_EQ(1000, frames[1]);
    EXPECT_EQ(-4000, frames[2]);
    EXPECT_EQ(3000, frames[3]);
}

TEST(ChannelMode, UnknownModesAndWidthsChangeNothing)
{
    std::vector<uint8_t> data = Frames(2), before = data;
    EXPECT_FALSE(ApplyChannelMode(data.data(), data.size(), 2, 7));
    EXPECT_FALSE(ApplyChannelMode(data.data(), data.size(), 2, -1));
    EXPECT_FALSE(ApplyChannelMode(data.data(), data.size(), 5, 1));
    // One comparison covers all three rejected calls, since they share the buffer.
    EXPECT_EQ(before, data);
}

TEST(ChannelMode, PartialFrameAtTheEndIsLeftAlone)
{
    uint8_t data[] = {1, 2, 3, 4, 5, 6};  // one 16-bit frame and half of another
    // Six bytes hold one whole 4-byte frame, so 5 and 6 stay put.
    ApplyChannelMode(data, sizeof(data), 2, 1);
    const uint8_t expected[] = {3, 4, 1, 2, 5, 6};
    EXPECT_EQ(0, memcmp(expected, data, sizeof(data)));
}
