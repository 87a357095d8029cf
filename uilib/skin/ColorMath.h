// Colour arithmetic of the drawing toolbox on COLORREF words and 32-bit BGRA pixels.
// Every term is truncated as it is computed.
#pragma once

#include <cstdint>

#include "uilib/include/LacqueraTypes.h"

namespace lqa {

// Each channel c becomes (percent x 255 + c x (100 - percent)) / 100.
LQACOLOR BlendWithWhiteColor(LQACOLOR color, int percent);
// red x 30/100 + green x 60/100 + blue x 10/100 in all three channels.
LQACOLOR GreyOfColor(LQACOLOR color);

// Pixels in memory order blue, green, red, alpha.
struct Bgra {
    uint8_t b, g, r, a;
};
static_assert(sizeof(Bgra) == 4, "one 32-bit pixel");

// The grey level of the disabled look: red x 30/100 + green x 60/100 + blue / 10.
uint8_t DisabledGreyLevel(const Bgra &p);
// Disabled look of a premultiplied pixel: alpha x 2/5, grey colour premultiplied by it.
Bgra DisabledPixel(const Bgra &premultiplied);
// Grey effect of the image cache: green x 60/100 + blue / 10 + red x 30/100; alpha kept.
Bgra GreyEffectPixel(const Bgra &p);
// Sepia effect of the image cache (red first, then green from the new red, then blue).
Bgra SepiaEffectPixel(const Bgra &p);
// a = alpha / 255: each channel becomes a x colour + (1 - a) x pixel; alpha kept.
Bgra BlendColorIntoPixel(const Bgra &p, LQACOLOR colorWithAlpha);

} // namespace lqa
