// The walk of the portable planar members over two rows: each chroma pair is prepared once
// and serves the four pixels of its 2 x 2 block.
#pragma once

#include <cstdint>

namespace kv {
namespace colorcnv {

// chroma(u, v) -> terms; pixel(y, terms, out) writes one pixel of Bytes bytes.
template <int Bytes, class Chroma, class Pixel>
inline void EachBlockOfRowPair(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                               uint8_t *out0, uint8_t *out1, int width, Chroma chroma, Pixel pixel)
{
    for (int x = 0; x < width; x += 2) {
        const auto terms = chroma(u[x / 2], v[x / 2]);
        pixel(y0[x], terms, out0 + x * Bytes);
        pixel(y0[x + 1], terms, out0 + (x + 1) * Bytes);
        pixel(y1[x], terms, out1 + x * Bytes);
        pixel(y1[x + 1], terms, out1 + (x + 1) * Bytes);
    }
}

}  // namespace colorcnv
}  // namespace kv
