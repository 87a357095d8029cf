/*
 * Checks a vertical gradient that runs from a top colour through a middle one to a bottom one in a
 * fixed number of bands. GradientBandOfRow turns a pixel row into a band and GradientStepColor
 * turns a band into a colour, so painting a row needs both in that order. The tests use 256 bands
 * and cover the exact end colours, the even rise between them and input out of range.
 */
#include "platform/widgets/Gradient.h"

#include <gtest/gtest.h>

namespace {

// Packs red into the lowest byte, as a Windows COLORREF does, which is why the tests below get red
// by masking with 0xFF.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b)
{
    return r | (g << 8) | (b << 16);
}

const uint32_t kTop = Rgb(175, 238, 238);
const uint32_t kMiddle = Rgb(250, 250, 250);
const uint32_t kBottom = Rgb(240, 240, 240);

TEST(Gradient, EndsAndMiddleAreExact)
{
    EXPECT_EQ(kTop, GradientStepColor(kTop, kMiddle, kBottom, 256, 0));
    // Each half has 128 bands and so 127 steps. Band 127 ends the upper half and band 128 starts
    // the lower, both exactly on the middle colour.
    EXPECT_EQ(kMiddle, GradientStepColor(kTop, kMiddle, kBottom, 256, 127));
    EXPECT_EQ(kMiddle, GradientStepColor(kTop, kMiddle, kBottom, 256, 128));
    EXPECT_EQ(kBottom, GradientStepColor(kTop, kMiddle, kBottom, 256, 255));
}

TEST(Gradient, RedRisesMonotonicallyInTheUpperHalf)
{
    unsigned previous = 0;
    for (int i = 0; i < 128; ++i) {
        const unsigned red = GradientStepColor(kTop, kMiddle, kBottom, 256, i) & 0xFF;
        EXPECT_GE(red, previous) << i;
        previous = red;
    }
    // 75 levels spread over 128 bands: no band jumps by more than one level.
    const unsigned mid = GradientStepColor(kTop, kMiddle, kBottom, 256, 64) & 0xFF;
    // 175 + 75 * 64 / 127 is about 212.8, so the nearest level, 213, lies within the half level
    // allowed.
    EXPECT_NEAR(175 + 75 * 64 / 127.0, mid, 0.5);
}

TEST(Gradient, RowsMapToBandsTopToBottom)
{
    EXPECT_EQ(0, GradientBandOfRow(0, 300, 256));
    EXPECT_EQ(255, GradientBandOfRow(299, 300, 256));
    // Half height falls on the middle colour (bands 127 and 128 both carry it).
    const int middleBand = GradientBandOfRow(150, 300, 256);
    EXPECT_TRUE(middleBand == 127 || middleBand == 128) << middleBand;
    // With fewer rows than bands some bands are skipped, but the last row must still reach the
    // last band.
    EXPECT_EQ(255, GradientBandOfRow(99, 100, 256));
    // A height of zero gives band 0 and must not divide by zero.
    EXPECT_EQ(0, GradientBandOfRow(5, 0, 256));
}

TEST(Gradient, OutOfRangeIndexesClamp)
{
    EXPECT_EQ(kTop, GradientStepColor(kTop, kMiddle, kBottom, 256, -3));
    EXPECT_EQ(kBottom, GradientStepColor(kTop, kMiddle, kBottom, 256, 999));
    // A single band has no distance to spread the colours over, so it takes the top colour.
    EXPECT_EQ(kTop, GradientStepColor(kTop, kMiddle, kBottom, 1, 0));
}

} // namespace
