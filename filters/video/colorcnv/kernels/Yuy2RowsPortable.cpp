// The portable member of the packed YUY2 converter: 14-bit fixed point with rounding.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {
namespace {

// An arithmetic shift by 14 (floor), the signed 16-bit limit of a packed store, then 0..255.
inline uint8_t Fixed14(int sum)
{
    int v = (sum >= 0) ? (sum >> 14) : -((-sum + 16383) >> 14);
    if (v < -32768)
        v = -32768;
    if (v > 32767)
        v = 32767;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <int Bytes>
inline void Pixel(int y, int ud, int vd, uint8_t *out)
{
    const int yy = 19077 * (y - 16) + 8192;
    out[0] = Fixed14(yy + 16525 * ud);
    out[1] = Fixed14(yy - 3209 * ud - 6660 * vd);
    out[2] = Fixed14(yy + 13075 * vd);
    if (Bytes == 4)
        out[3] = 255;
}

template <int Bytes>
void Row(const uint8_t *src, uint8_t *out, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        const uint8_t *s = src + 4 * i;
        const int u = s[1] - 128, v = s[3] - 128;
        const bool last = (i + 1 == pairs);
        const int un = last ? u : s[5] - 128, vn = last ? v : s[7] - 128;
        Pixel<Bytes>(s[0], 2 * u, 2 * v, out + (2 * i) * Bytes);
        Pixel<Bytes>(s[2], u + un, v + vn, out + (2 * i + 1) * Bytes);
    }
}

}  // namespace

void Yuy2Row24Portable(const uint8_t *src, uint8_t *out, int pairs) { Row<3>(src, out, pairs); }
void Yuy2Row32Portable(const uint8_t *src, uint8_t *out, int pairs) { Row<4>(src, out, pairs); }

}  // namespace colorcnv
}  // namespace kv
