// MMX members of the 6-bit planar converters: plain stores.
#include "filters/video/colorcnv/kernels/PlanarRowsSimdBody.h"

namespace kv {
namespace colorcnv {
namespace {

// Passed to RowPairSimd as its Store argument, so both calls are resolved at compile time. Put
// copies through memcpy and therefore asks no alignment of p.
struct PlainStore {
    static void Put(uint8_t *p, __m64 v) { std::memcpy(p, &v, sizeof v); }
    static void Prefetch(const uint8_t *) {}
};

}  // namespace

KV_SIMD_ENTRY void PlanarRowPair24Mmx(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                                      uint8_t *out0, uint8_t *out1, int width)
{
    // The shared loop steps eight pixels at a time, so a width of 12 reads 16 luma bytes per row
    // and writes 48 output bytes.
    RowPairSimd<PlainStore, 3>(y0, y1, u, v, out0, out1, width);
}

KV_SIMD_ENTRY void PlanarRowPair32Mmx(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                                      uint8_t *out0, uint8_t *out1, int width)
{
    RowPairSimd<PlainStore, 4>(y0, y1, u, v, out0, out1, width);
}

}  // namespace colorcnv
}  // namespace kv
