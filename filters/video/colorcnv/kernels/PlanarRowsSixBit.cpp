// The portable member of the 6-bit planar converters: the arithmetic the MMX and SSE
// members carry out in 16-bit lanes with saturating sums, stated in plain integers.
#include "filters/video/colorcnv/kernels/ColorKernels.h"
#include "filters/video/colorcnv/kernels/PlanarRowPairLoop.h"

namespace kv {
namespace colorcnv {
namespace {

// Floor division by 64 (an arithmetic shift) and the byte saturation of a packed store.
inline uint8_t Sat(int sum)
{
    const int v = (sum >= 0) ? (sum / 64) : -((-sum + 63) / 64);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct ChromaTerms {
    int blue, green, red;  // 129(U-128); 25(U-128) + 52(V-128), subtracted; 102(V-128)
};

template <int Bytes>
inline void Pixel(int y, const ChromaTerms &c, uint8_t *out)
{
    const int yy = 74 * (y - 16);
    out[0] = Sat(yy + c.blue);
    out[1] = Sat(yy - c.green);
    out[2] = Sat(yy + c.red);
    if (Bytes == 4)
        out[3] = out[1];
}

template <int Bytes>
void RowPair(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *out0,
             uint8_t *out1, int width)
{
    EachBlockOfRowPair<Bytes>(
        y0, y1, u, v, out0, out1, width,
        [](uint8_t u8, uint8_t v8) {
            const int cu = u8 - 128, cv = v8 - 128;
            return ChromaTerms{129 * cu, 25 * cu + 52 * cv, 102 * cv};
        },
        [](uint8_t y, const ChromaTerms &c, uint8_t *out) { Pixel<Bytes>(y, c, out); });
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
