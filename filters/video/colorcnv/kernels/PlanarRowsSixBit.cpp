// The portable member of the 6-bit planar converters: the arithmetic the MMX and SSE
// members carry out in 16-bit lanes with saturating sums, stated in plain integers.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {
namespace {

// Floor division by 64 (an arithmetic shift) and the byte saturation of a packed store.
inline uint8_t Sat(int sum)
{
    const int v = (sum >= 0) ? (sum / 64) : -((-sum + 63) / 64);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <int Bytes>
inline void Pixel(int y, int ub, int guv, int vr, uint8_t *out)
{
    const int yy = 74 * (y - 16);
    out[0] = Sat(yy + ub);
    out[1] = Sat(yy - guv);
    out[2] = Sat(yy + vr);
    if (Bytes == 4)
        out[3] = out[1];
}

template <int Bytes>
void RowPair(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *out0,
             uint8_t *out1, int width)
{
    for (int x = 0; x < width; x += 2) {
        const int cu = u[x / 2] - 128, cv = v[x / 2] - 128;
        const int ub = 129 * cu, guv = 25 * cu + 52 * cv, vr = 102 * cv;
        Pixel<Bytes>(y0[x], ub, guv, vr, out0 + x * Bytes);
        Pixel<Bytes>(y0[x + 1], ub, guv, vr, out0 + (x + 1) * Bytes);
        Pixel<Bytes>(y1[x], ub, guv, vr, out1 + x * Bytes);
        Pixel<Bytes>(y1[x + 1], ub, guv, vr, out1 + (x + 1) * Bytes);
    }
}

}  // namespace

void PlanarRowPair24SixBit(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                           uint8_t *out0, uint8_t *out1, int width)
{
    RowPair<3>(y0, y1, u, v, out0, out1, width);
}

void PlanarRowPair32SixBit(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                           uint8_t *out0, uint8_t *out1, int width)
{
    RowPair<4>(y0, y1, u, v, out0, out1, width);
}

}  // namespace colorcnv
}  // namespace kv
