// The portable part of the drawing toolbox: colour arithmetic worked by hand and the pointer
// array's edges.
#include <gtest/gtest.h>

#include "uilib/skin/ColorMath.h"
#include "uilib/skin/VoidPtrArray.h"

namespace {

TEST(ColorArithmetic, HandWorkedValues)
{
    EXPECT_EQ(lqa::BlendWithWhiteColor(0x000000, 40), 0x666666u);
    EXPECT_EQ(lqa::BlendWithWhiteColor(0x0000FF, 0), 0x0000FFu);
    EXPECT_EQ(lqa::BlendWithWhiteColor(0x123456, 100), 0xFFFFFFu);
    EXPECT_EQ(lqa::GreyOfColor(0x0000FF), 0x4C4C4Cu);  // 255 x 30 / 100 = 76
    EXPECT_EQ(lqa::GreyOfColor(0xFF0000), 0x191919u);  // blue 255 x 10 / 100 = 25
}

TEST(ColorArithmetic, EffectsOfOnePixel)
{
    const lqa::Bgra p = {50, 100, 200, 255};  // blue 50, green 100, red 200
    const lqa::Bgra grey = lqa::GreyEffectPixel(p);
    EXPECT_EQ(grey.r, 125);  // 60 + 5 + 60
    EXPECT_EQ(grey.b, 125);
    const lqa::Bgra sepia = lqa::SepiaEffectPixel(p);
    EXPECT_EQ(sepia.r, 163);  // 76 + 9 + 78
    EXPECT_EQ(sepia.g, 132);  // 56 + 68 + 8 from the new red
    EXPECT_EQ(sepia.b, 120);  // 70 + 44 + 6 from the new red and green
    EXPECT_EQ(sepia.a, 255);
    const lqa::Bgra bright = lqa::SepiaEffectPixel(lqa::Bgra{255, 255, 255, 255});
    EXPECT_EQ(bright.r, 255);
    EXPECT_EQ(bright.g, 255);
    EXPECT_EQ(bright.b, 238);  // 136 + 69 + 33
}

TEST(ColorArithmetic, DisabledPixelFadesAndGreys)
{
    // Premultiplied white at alpha 200: alpha 80, grey 255 premultiplied by 80.
    const lqa::Bgra d = lqa::DisabledPixel(lqa::Bgra{200, 200, 200, 200});
    EXPECT_EQ(d.a, 80);
    EXPECT_EQ(d.r, 80);
    const lqa::Bgra clear = lqa::DisabledPixel(lqa::Bgra{0, 0, 0, 0});
    EXPECT_EQ(clear.a, 0);
    EXPECT_EQ(clear.g, 0);
}

TEST(ColorArithmetic, ColourBlendedIntoAPixel)
{
    const lqa::Bgra p = lqa::BlendColorIntoPixel(lqa::Bgra{0, 0, 0, 77}, 0x800000FF);  // red at 128/255
    EXPECT_EQ(p.r, 128);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.a, 77);
}

TEST(VoidPtrArray, InsertOutsideAppendsAndRemoveOutsideFails)
{
    int a, b, c, d;
    CVoidPtrArray array;
    EXPECT_EQ(array.InsertAt(0, &a), 0);
    EXPECT_EQ(array.InsertAt(5, &b), 1);
    EXPECT_EQ(array.InsertAt(0, &c), 0);
    EXPECT_EQ(array.InsertAt(-1, &d), 3);
    EXPECT_EQ(array.m_count, 4);
    EXPECT_EQ(array.m_items[0], &c);
    EXPECT_EQ(array.RemoveAt(4), nullptr);
    EXPECT_EQ(array.RemoveAt(-1), nullptr);
    EXPECT_EQ(array.RemoveAt(3), &d);
    EXPECT_EQ(array.RemoveAt(0), &c);
    EXPECT_EQ(array.m_count, 2);
    EXPECT_EQ(array.m_items[0], &a);
    EXPECT_EQ(array.m_items[1], &b);
}

TEST(VoidPtrArray, GrowsByFourAndShrinksWhenMoreThanThreeSpare)
{
    int x;
    CVoidPtrArray array;
    for (int i = 0; i < 9; ++i)
        array.InsertAt(-1, &x);
    EXPECT_EQ(array.m_capacity, 12);
    for (int i = 0; i < 5; ++i)
        array.RemoveAt(0);
    EXPECT_EQ(array.m_count, 4);
    EXPECT_EQ(array.m_capacity, 4);  // eight spare were more than three: shrunk to the count
}

} // namespace
