// MMX members of the packed YUY2 converter: one pixel pair per step, the three sums of each
// pixel formed by multiply-add into 32-bit lanes, rounded, shifted, and packed with signed
// and then unsigned saturation.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

#include <mmintrin.h>

#include <cstring>

namespace kv {
namespace colorcnv {
namespace {

template <int Bytes>
inline void Row(const uint8_t *src, uint8_t *out, int pairs)
{
    const __m64 kBlue = _mm_set_pi16(16525, 19077, 16525, 19077);
    const __m64 kRed = _mm_set_pi16(13075, 19077, 13075, 19077);
    const __m64 kGreenYU = _mm_set_pi16(-3209, 19077, -3209, 19077);
    const __m64 kGreenV = _mm_set_pi16(0, -6660, 0, -6660);
    const __m64 round = _mm_set1_pi32(8192);
    const __m64 opaque = _mm_set1_pi32(255);
    for (int i = 0; i < pairs; ++i) {
        const uint8_t *s = src + 4 * i;
        const int y0 = s[0] - 16, u = s[1] - 128, y1 = s[2] - 16, v = s[3] - 128;
        const bool last = (i + 1 == pairs);
        const int un = last ? u : s[5] - 128, vn = last ? v : s[7] - 128;
        const short ud0 = short(2 * u), ud1 = short(u + un), vd0 = short(2 * v), vd1 = short(v + vn);

        // Lanes, low first: (Y0, chroma of pixel 0, Y1, chroma of pixel 1).
        const __m64 yu = _mm_set_pi16(ud1, short(y1), ud0, short(y0));
        const __m64 yv = _mm_set_pi16(vd1, short(y1), vd0, short(y0));
        const __m64 vz = _mm_set_pi16(0, vd1, 0, vd0);

        const __m64 b = _mm_srai_pi32(_mm_add_pi32(_mm_madd_pi16(yu, kBlue), round), 14);
        const __m64 r = _mm_srai_pi32(_mm_add_pi32(_mm_madd_pi16(yv, kRed), round), 14);
        const __m64 g = _mm_srai_pi32(
            _mm_add_pi32(_mm_add_pi32(_mm_madd_pi16(yu, kGreenYU), _mm_madd_pi16(vz, kGreenV)), round), 14);

        const __m64 bg = _mm_packs_pi32(b, g);       // b0 b1 g0 g1
        const __m64 ra = _mm_packs_pi32(r, opaque);  // r0 r1 255 255
        const __m64 t1 = _mm_unpacklo_pi16(bg, ra);  // b0 r0 b1 r1
        const __m64 t2 = _mm_unpackhi_pi16(bg, ra);  // g0 255 g1 255
        const __m64 px = _mm_packs_pu16(_mm_unpacklo_pi16(t1, t2), _mm_unpackhi_pi16(t1, t2));

        uint8_t *o = out + (2 * i) * Bytes;
        if (Bytes == 4) {
            std::memcpy(o, &px, 8);
        } else {
            const uint32_t lo = uint32_t(_mm_cvtsi64_si32(px));
            const uint32_t hi = uint32_t(_mm_cvtsi64_si32(_mm_srli_si64(px, 32)));
            const uint8_t bytes[6] = {uint8_t(lo), uint8_t(lo >> 8), uint8_t(lo >> 16),
                                      uint8_t(hi), uint8_t(hi >> 8), uint8_t(hi >> 16)};
            std::memcpy(o, bytes, sizeof bytes);
        }
    }
    _mm_empty();
}

}  // namespace

KV_SIMD_ENTRY void Yuy2Row24Mmx(const uint8_t *src, uint8_t *out, int pairs) { Row<3>(src, out, pairs); }
KV_SIMD_ENTRY void Yuy2Row32Mmx(const uint8_t *src, uint8_t *out, int pairs) { Row<4>(src, out, pairs); }

}  // namespace colorcnv
}  // namespace kv
