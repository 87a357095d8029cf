// The SSE row copy: 128-byte blocks with aligned loads and non-temporal stores through the
// XMM registers, the rest byte by byte, then a store fence.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

#include <xmmintrin.h>

namespace kv {
namespace colorcnv {

KV_SIMD_ENTRY void RowCopySse(uint8_t *dst, const uint8_t *src, size_t count)
{
    const size_t blocks = count / 128;
    const float *s = reinterpret_cast<const float *>(src);
    float *d = reinterpret_cast<float *>(dst);
    for (size_t i = 0; i < blocks; ++i, s += 32, d += 32) {
        for (int k = 0; k < 32; k += 4)
            _mm_stream_ps(d + k, _mm_load_ps(s + k));
    }
    for (size_t i = blocks * 128; i < count; ++i)
        dst[i] = src[i];
    _mm_sfence();
}

}  // namespace colorcnv
}  // namespace kv
