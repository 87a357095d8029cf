// The MMX row copy: 64-byte blocks through the eight MMX registers, the rest byte by byte.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

#include <mmintrin.h>

namespace kv {
namespace colorcnv {

KV_SIMD_ENTRY void RowCopyMmx(uint8_t *dst, const uint8_t *src, size_t count)
{
    const size_t blocks = count / 64;
    const __m64 *s = reinterpret_cast<const __m64 *>(src);
    __m64 *d = reinterpret_cast<__m64 *>(dst);
    for (size_t i = 0; i < blocks; ++i, s += 8, d += 8) {
        const __m64 a = s[0], b = s[1], c = s[2], e = s[3], f = s[4], g = s[5], h = s[6], k = s[7];
        d[0] = a;
        d[1] = b;
        d[2] = c;
        d[3] = e;
        d[4] = f;
        d[5] = g;
        d[6] = h;
        d[7] = k;
    }
    _mm_empty();
    for (size_t i = blocks * 64; i < count; ++i)
        dst[i] = src[i];
}

}  // namespace colorcnv
}  // namespace kv
