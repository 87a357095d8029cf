// The SWF header's stage rectangle read back by an independent reader: every side from 1 px
// to past the old 16-bit limits (1638 px turned negative, 3276 px wrapped) in as few bits as
// its values need, and the frame rate and count fields behind it where the reader finds them.
#include <gtest/gtest.h>

#include "platform/flvkit/FlashTags.h"
#include "tests/support/SwfHeaderReader.h"

namespace {

struct StageCase {
    int width, height;
    int bits;  // the RECT field width its twips need: the larger side's bits and a sign bit
};

TEST(SwfHeader, StageRectangleHoldsEverySideInTheBitsItNeeds)
{
    // 1 px = 20 twips (5 bits + sign); 1920 px = 38400 (16 + sign); 3300 px = 66000 (17 + sign).
    const StageCase cases[] = {{1, 1, 6},         {320, 240, 14},    {1638, 100, 16}, {1639, 100, 17},
                               {1920, 1080, 17},  {3276, 3276, 17},  {3277, 2, 18},   {3300, 2000, 18},
                               {65535, 65535, 22}};
    for (const StageCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        size_t frameCountAt = 0;
        const std::vector<uint8_t> bytes = flashtags::SwfHeader(c.width, c.height, 25.0, &frameCountAt);
        kvtest::SwfHeaderFields h;
        ASSERT_TRUE(kvtest::ReadSwfHeader(bytes.data(), bytes.size(), &h));
        EXPECT_EQ(c.bits, h.bits);
        EXPECT_EQ(0, h.xMin);
        EXPECT_EQ(0, h.yMin);
        EXPECT_EQ(int64_t(c.width) * 20, h.xMax);
        EXPECT_EQ(int64_t(c.height) * 20, h.yMax);
        EXPECT_EQ(25.0, h.frameRate);
        EXPECT_EQ(bytes.size(), h.headerBytes);
        EXPECT_EQ(h.headerBytes - 2, frameCountAt);
    }
}

TEST(SwfHeader, FrameRateOutsideTheFieldIsHeldToIt)
{
    size_t at = 0;
    kvtest::SwfHeaderFields h;
    for (const double rate : {-5.0, 0.0, 29.97, 1000.0}) {
        const std::vector<uint8_t> bytes = flashtags::SwfHeader(320, 240, rate, &at);
        ASSERT_TRUE(kvtest::ReadSwfHeader(bytes.data(), bytes.size(), &h));
        EXPECT_NEAR(rate < 0 ? 0.0 : (rate > 255 ? 255.99 : rate), h.frameRate, 1.0 / 256) << rate;
    }
}

}  // namespace
