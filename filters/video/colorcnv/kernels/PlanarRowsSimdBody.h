// The 6-bit planar converter over the MMX registers, shared by the MMX and SSE members; the
// store policy decides between plain stores and prefetching with non-temporal stores.
// Included by one source file per member, each built with its own instruction-set flags,
// hence everything here has internal linkage.
#pragma once

#include <mmintrin.h>

#include <cstring>

#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {
namespace {

inline __m64 Load4(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si64(v);
}

inline __m64 Load8(const uint8_t *p)
{
    __m64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Three bytes of each 32-bit pixel of a two-pixel quadword, packed into its low six bytes.
inline __m64 DropFourthBytes(__m64 p)
{
    const __m64 first = _mm_set_pi32(0, 0x00FFFFFF);
    const __m64 second = _mm_set_pi32(0x0000FFFF, static_cast<int>(0xFF000000u));
    return _mm_or_si64(_mm_and_si64(p, first), _mm_and_si64(_mm_srli_si64(p, 8), second));
}

// Chroma terms of four pixels (two chroma samples, each doubled).
struct ChromaTerms {
    __m64 blue;
    __m64 green;  // 25(U-128) + 52(V-128), subtracted
    __m64 red;
};

// Eight pixels of one luma row.
template <class Store, int Bytes>
inline void EightPixels(const uint8_t *yRow, const ChromaTerms &lo, const ChromaTerms &hi, uint8_t *out)
{
    const __m64 zero = _mm_setzero_si64();
    const __m64 k16 = _mm_set1_pi16(16);
    const __m64 kY = _mm_set1_pi16(74);
    const __m64 y = Load8(yRow);
    const __m64 ylo = _mm_mullo_pi16(_mm_sub_pi16(_mm_unpacklo_pi8(y, zero), k16), kY);
    const __m64 yhi = _mm_mullo_pi16(_mm_sub_pi16(_mm_unpackhi_pi8(y, zero), k16), kY);

    // Saturating sums: a blue sum above 32767 still ends as 255 after the shift.
    const __m64 b = _mm_packs_pu16(_mm_srai_pi16(_mm_adds_pi16(ylo, lo.blue), 6),
                                   _mm_srai_pi16(_mm_adds_pi16(yhi, hi.blue), 6));
    const __m64 g = _mm_packs_pu16(_mm_srai_pi16(_mm_subs_pi16(ylo, lo.green), 6),
                                   _mm_srai_pi16(_mm_subs_pi16(yhi, hi.green), 6));
    const __m64 r = _mm_packs_pu16(_mm_srai_pi16(_mm_adds_pi16(ylo, lo.red), 6),
                                   _mm_srai_pi16(_mm_adds_pi16(yhi, hi.red), 6));

    // b g r g per pixel: the green bytes fill the fourth place.
    const __m64 bgLo = _mm_unpacklo_pi8(b, g), bgHi = _mm_unpackhi_pi8(b, g);
    const __m64 rgLo = _mm_unpacklo_pi8(r, g), rgHi = _mm_unpackhi_pi8(r, g);
    const __m64 p01 = _mm_unpacklo_pi16(bgLo, rgLo), p23 = _mm_unpackhi_pi16(bgLo, rgLo);
    const __m64 p45 = _mm_unpacklo_pi16(bgHi, rgHi), p67 = _mm_unpackhi_pi16(bgHi, rgHi);
    if (Bytes == 4) {
        Store::Put(out, p01);
        Store::Put(out + 8, p23);
        Store::Put(out + 16, p45);
        Store::Put(out + 24, p67);
    } else {
        const __m64 a = DropFourthBytes(p01), c = DropFourthBytes(p23);
        const __m64 e = DropFourthBytes(p45), f = DropFourthBytes(p67);
        Store::Put(out, _mm_or_si64(a, _mm_slli_si64(c, 48)));
        Store::Put(out + 8, _mm_or_si64(_mm_srli_si64(c, 16), _mm_slli_si64(e, 32)));
        Store::Put(out + 16, _mm_or_si64(_mm_srli_si64(e, 32), _mm_slli_si64(f, 16)));
    }
}

template <class Store, int Bytes>
inline void RowPairSimd(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *out0,
                        uint8_t *out1, int width)
{
    const __m64 zero = _mm_setzero_si64();
    const __m64 k128 = _mm_set1_pi16(128);
    const __m64 kUB = _mm_set1_pi16(129), kUG = _mm_set1_pi16(25);
    const __m64 kVG = _mm_set1_pi16(52), kVR = _mm_set1_pi16(102);
    for (int x = 0; x < width; x += 8) {
        Store::Prefetch(y0 + x);
        Store::Prefetch(y1 + x);
        Store::Prefetch(u + x / 2);
        Store::Prefetch(v + x / 2);
        const __m64 cu = _mm_sub_pi16(_mm_unpacklo_pi8(Load4(u + x / 2), zero), k128);
        const __m64 cv = _mm_sub_pi16(_mm_unpacklo_pi8(Load4(v + x / 2), zero), k128);
        const __m64 blue = _mm_mullo_pi16(cu, kUB);
        const __m64 green = _mm_add_pi16(_mm_mullo_pi16(cu, kUG), _mm_mullo_pi16(cv, kVG));
        const __m64 red = _mm_mullo_pi16(cv, kVR);
        // Each chroma sample serves two neighbouring pixels.
        const ChromaTerms lo = {_mm_unpacklo_pi16(blue, blue), _mm_unpacklo_pi16(green, green),
                                _mm_unpacklo_pi16(red, red)};
        const ChromaTerms hi = {_mm_unpackhi_pi16(blue, blue), _mm_unpackhi_pi16(green, green),
                                _mm_unpackhi_pi16(red, red)};
        EightPixels<Store, Bytes>(y0 + x, lo, hi, out0 + x * Bytes);
        EightPixels<Store, Bytes>(y1 + x, lo, hi, out1 + x * Bytes);
    }
    _mm_empty();
}

}  // namespace
}  // namespace colorcnv
}  // namespace kv
