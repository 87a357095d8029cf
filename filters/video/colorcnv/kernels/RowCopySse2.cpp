// The SSE2 row copy: 128-byte blocks with aligned integer loads and non-temporal stores, the
// rest byte by byte, then a store fence.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

#include <emmintrin.h>

namespace kv {
namespace colorcnv {

KV_SIMD_ENTRY void RowCopySse2(uint8_t *dst, const uint8_t *src, size_t count)
{
    const size_t blocks = count / 128;
    const __m128i *s = reinterpret_cast<const __m128i *>(src);
    __m128i *d = reinterpret_cast<__m128i *>(dst);
    for (size_t i = 0; i < blocks; ++i, s += 8, d += 8) {
        for (int k = 0; k < 8; ++k)
            _mm_stream_si128(d + k, _mm_load_si128(s + k));
    }
    for (size_t i = blocks * 128; i < count; ++i)
        dst[i] = src[i];
    _mm_sfence();
}

}  // namespace colorcnv
}  // namespace kv
