/*
 * Does the integer colour arithmetic for colour words and BGRA pixels. The functions are pure and
 * share no state. Results depend on the order of the truncating divisions, so regrouping terms
 * changes colours by a level or so.
 */
#include "uilib/skin/ColorMath.h"

#include <algorithm>

namespace lqa {
namespace {

uint32_t Red(LQACOLOR c) { return c & 0xFF; }
uint32_t Green(LQACOLOR c) { return (c >> 8) & 0xFF; }
uint32_t Blue(LQACOLOR c) { return (c >> 16) & 0xFF; }

LQACOLOR Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16;
}

} // namespace

// Percent 0 keeps the colour and 100 gives white; 50 turns channel 100 into (12750 + 5000) / 100 =
// 177. The mask cuts rather than clamps, so percent must lie within 0 to 100.
LQACOLOR BlendWithWhiteColor(LQACOLOR color, int percent)
{
    auto mix = [percent](uint32_t c) { return uint32_t((percent * 255 + int(c) * (100 - percent)) / 100) & 0xFF; };
    return Rgb(mix(Red(color)), mix(Green(color)), mix(Blue(color)));
}

LQACOLOR GreyOfColor(LQACOLOR color)
{
    // Each term is cut separately, so white gives 76 + 153 + 25 = 254, not 255.
    const uint32_t g = Red(color) * 30 / 100 + Green(color) * 60 / 100 + Blue(color) * 10 / 100;
    return Rgb(g, g, g);
}

uint8_t DisabledGreyLevel(const Bgra &p)
{
    return uint8_t(p.r * 30 / 100 + p.g * 60 / 100 + p.b / 10);
}

Bgra DisabledPixel(const Bgra &p)
{
    // Alpha 200 becomes 80, and a premultiplied grey of 100 then becomes 100 x 80 / 200 = 40.
    const uint8_t alpha = uint8_t(p.a * 2 / 5);
    // The grey of premultiplied channels is grey x alpha / 255; rescaling it to the new alpha
    // gives grey x alpha' / 255 without first undoing the premultiplication.
    const uint8_t grey = p.a ? uint8_t(DisabledGreyLevel(p) * alpha / p.a) : 0;
    return Bgra{grey, grey, grey, alpha};
}

Bgra GreyEffectPixel(const Bgra &p)
{
    const uint8_t g = uint8_t(p.g * 60 / 100 + p.b / 10 + p.r * 30 / 100);
    return Bgra{g, g, g, p.a};
}

Bgra SepiaEffectPixel(const Bgra &p)
{
    const int r = std::min(255, p.g * 769 / 1000 + p.b * 189 / 1000 + p.r * 393 / 1000);
    // Uses the new, already limited red, and blue below uses both new values, so the three lines
    // can't be reordered. White comes out as red 255, green 255, blue 238.
    const int g = std::min(255, r * 349 / 1000 + p.g * 686 / 1000 + p.b * 168 / 1000);
    const int b = g * 534 / 1000 + r * 272 / 1000 + p.b * 131 / 1000;
    return Bgra{uint8_t(std::min(255, b)), uint8_t(g), uint8_t(r), p.a};
}

Bgra BlendColorIntoPixel(const Bgra &p, LQACOLOR c)
{
    const int a = int(c >> 24);
    // Strength 0 keeps the pixel and 255 replaces it; 128 mixes colour 200 with pixel 100 to 38300
    // / 255 = 150.
    auto mix = [a](int colour, int pixel) { return uint8_t((a * colour + (255 - a) * pixel) / 255); };
    return Bgra{mix(int(Blue(c)), p.b), mix(int(Green(c)), p.g), mix(int(Red(c)), p.r), p.a};
}

} // namespace lqa
