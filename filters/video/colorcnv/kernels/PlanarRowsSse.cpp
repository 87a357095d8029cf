// SSE members of the 6-bit planar converters: the MMX arithmetic with the source prefetched
// 32 bytes ahead (non-temporal) and the output written with non-temporal stores.
#include "filters/video/colorcnv/kernels/PlanarRowsSimdBody.h"

#include <xmmintrin.h>

namespace kv {
namespace colorcnv {
namespace {

struct StreamingStore {
    static void Put(uint8_t *p, __m64 v) { _mm_stream_pi(reinterpret_cast<__m64 *>(p), v); }
    static void Prefetch(const uint8_t *p) { _mm_prefetch(reinterpret_cast<const char *>(p + 32), _MM_HINT_NTA); }
};

}  // namespace

KV_SIMD_ENTRY void PlanarRowPair24Sse(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                                      uint8_t *out0, uint8_t *out1, int width)
{
    RowPairSimd<StreamingStore, 3>(y0, y1, u, v, out0, out1, width);
}

KV_SIMD_ENTRY void PlanarRowPair32Sse(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                                      uint8_t *out0, uint8_t *out1, int width)
{
    RowPairSimd<StreamingStore, 4>(y0, y1, u, v, out0, out1, width);
}

KV_SIMD_ENTRY void SseStoreFence() { _mm_sfence(); }

}  // namespace colorcnv
}  // namespace kv
