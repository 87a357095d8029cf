// The drop shadow's picture as a pure function of the window's shape and the shadow
// parameters: no Windows headers, so it is tested natively with sanitizers.
#pragma once

#include <cstdint>
#include <vector>

#include "uilib/include/LacqueraTypes.h"

namespace lqa {

// One window row: its leftmost and rightmost pixel inside the window; empty when left > right.
struct ShadowSpan {
    int left;
    int right;
    bool Empty() const { return left > right; }
};

struct ShadowParams {
    int darkness;   // 0..255
    int sharpness;  // 0..20
    int size;       // -20..20
    int xOffset;    // -20..20
    int yOffset;    // -20..20
    LQACOLOR colour;
};

// Clamps every parameter to its range (the colour is taken as it is).
ShadowParams ClampShadowParams(int darkness, int sharpness, int size, int xOffset, int yOffset, LQACOLOR colour);

// Premultiplied BGRA pixels, top row first, of (width + 2 size) x (rows + 2 size) pixels for
// a window `width` pixels wide whose rows are `spans`. The shadow is the window's shape grown
// by `size` with a soft band of `sharpness` pixels at `darkness`; pixels that the window
// itself covers (its spans moved by the offsets) stay clear. Every write is clipped to the
// image. False, with nothing written, when the image would have no pixels.
bool BuildShadowImage(const std::vector<ShadowSpan> &spans, int width, const ShadowParams &params,
                      std::vector<uint32_t> &pixels, int &imageWidth, int &imageHeight);

} // namespace lqa
