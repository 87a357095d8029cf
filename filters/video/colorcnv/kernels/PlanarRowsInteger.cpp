// The integer planar member: every multiplication is a table lookup. The Y table holds
// 8192 + c(1.164, Y-16) in both 16-bit halves; the U table 8192 + c(2.018, U-128) high and
// 4096 + c(-0.391, U-128) low; the V table 8192 + c(1.596, V-128) high and
// 4096 + c(-0.813, V-128) low. Summed halves give 16384 + the component, which indexes a
// clamping table.
#include "filters/video/colorcnv/kernels/ColorKernels.h"
#include "filters/video/colorcnv/kernels/PlanarRowPairLoop.h"

#include <cmath>

namespace kv {
namespace colorcnv {
namespace {

const int kClampBias = 16384;
const int kClampLow = -277;  // the components' range over all inputs
const int kClampHigh = 534;

// floor(k * d + 0.5) with k held as a single-precision value; the product of a float and a
// small integer is exact in double, so the result does not depend on the compiler's
// evaluation precision.
int Term(float k, int d) { return int(std::floor(double(k) * double(d) + 0.5)); }

struct Tables {
    uint32_t y[256];
    uint32_t u[256];
    uint32_t v[256];
    uint8_t clamp[kClampHigh - kClampLow + 1];

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const uint32_t ty = uint32_t(8192 + Term(1.164f, i - 16));
            y[i] = (ty << 16) | ty;
            u[i] = (uint32_t(8192 + Term(2.018f, i - 128)) << 16) | uint32_t(4096 + Term(-0.391f, i - 128));
            v[i] = (uint32_t(8192 + Term(1.596f, i - 128)) << 16) | uint32_t(4096 + Term(-0.813f, i - 128));
        }
        for (int c = kClampLow; c <= kClampHigh; ++c)
            clamp[c - kClampLow] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
    }

    uint8_t Clamp(uint32_t index) const { return clamp[int(index) - kClampBias - kClampLow]; }
};

const Tables g_tables;

template <int Bytes>
inline void Pixel(uint32_t ty, uint32_t tu, uint32_t tv, uint8_t *out)
{
    const Tables &t = g_tables;
    out[0] = t.Clamp((ty & 0xFFFF) + (tu >> 16));
    out[1] = t.Clamp((ty + tu + tv) & 0xFFFF);
    out[2] = t.Clamp((ty >> 16) + (tv >> 16));
    if (Bytes == 4)
        out[3] = 0;
}

struct ChromaEntries {
    uint32_t u, v;
};

template <int Bytes>
void RowPair(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *out0,
             uint8_t *out1, int width)
{
    const Tables &t = g_tables;
    EachBlockOfRowPair<Bytes>(
        y0, y1, u, v, out0, out1, width, [&t](uint8_t cu, uint8_t cv) { return ChromaEntries{t.u[cu], t.v[cv]}; },
        [&t](uint8_t y, const ChromaEntries &c, uint8_t *out) { Pixel<Bytes>(t.y[y], c.u, c.v, out); });
}

}  // namespace

void PlanarRowPair24Integer(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                            uint8_t *out0, uint8_t *out1, int width)
{
    RowPair<3>(y0, y1, u, v, out0, out1, width);
}

void PlanarRowPair32Integer(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                            uint8_t *out0, uint8_t *out1, int width)
{
    RowPair<4>(y0, y1, u, v, out0, out1, width);
}

}  // namespace colorcnv
}  // namespace kv
