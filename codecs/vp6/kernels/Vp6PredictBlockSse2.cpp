// SSE2 member of the interpolating predictor: one 8-sample row per register, four-tap sums
// formed as pairs of 16-bit products in 32 bits (the taps' negative lobes can take a sum past
// 16 bits), bilinear ones in 16 bits (their taps add to 128). It reads only the samples the
// portable member reads and gives exactly its prediction.
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include <cstddef>

#include "codecs/vp6/Vp6Tables.h"

#define KV_SSE2 __attribute__((target("sse2")))

namespace {

KV_SSE2 inline __m128i Widen8(const uint8_t* p)
{
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

KV_SSE2 inline __m128i TapPair(int16_t first, int16_t second)
{
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                        (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

// clamp((t0 w + t1 x + t2 y + t3 z + 64) >> 7, 0, 255) over eight 16-bit lanes.
KV_SSE2 inline __m128i FourTap(__m128i w, __m128i x, __m128i y, __m128i z, __m128i t01, __m128i t23)
{
  const __m128i round = _mm_set1_epi32(64);
  const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(w, x), t01),
                                   _mm_madd_epi16(_mm_unpacklo_epi16(y, z), t23));
  const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(w, x), t01),
                                   _mm_madd_epi16(_mm_unpackhi_epi16(y, z), t23));
  const __m128i packed =
      _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 7), _mm_srai_epi32(_mm_add_epi32(hi, round), 7));
  return _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The horizontal four-tap row at p: samples p[-1] .. p[9], exactly those read.
KV_SSE2 inline __m128i FourTapRow(const uint8_t* p, __m128i t01, __m128i t23)
{
  const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 1));  // p[-1..6]
  const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2));  // p[2..9]
  const __m128i bytes = _mm_or_si128(head, _mm_slli_si128(_mm_srli_si128(tail, 5), 8));  // p[-1..9]
  const __m128i zero = _mm_setzero_si128();
  return FourTap(_mm_unpacklo_epi8(bytes, zero), _mm_unpacklo_epi8(_mm_srli_si128(bytes, 1), zero),
                 _mm_unpacklo_epi8(_mm_srli_si128(bytes, 2), zero), _mm_unpacklo_epi8(_mm_srli_si128(bytes, 3), zero),
                 t01, t23);
}

// (b0 x + b1 y + 64) >> 7; with b0 + b1 = 128 every sum fits 16 bits unsigned.
KV_SSE2 inline __m128i Bilinear(__m128i x, __m128i y, int fraction)
{
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(Vp6BilinearTaps[fraction][0])),
                                    _mm_mullo_epi16(y, _mm_set1_epi16(Vp6BilinearTaps[fraction][1])));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(64)), 7);
}

KV_SSE2 inline void Store(int16_t* out, int r, __m128i row)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), row);
}

KV_SSE2 void PredictBlockSse2(const uint8_t* a, const uint8_t* b, int16_t* out, int32_t stride, int xFraction,
                              int yFraction, int fourTap, int filterSet)
{
  const ptrdiff_t d = b > a ? b - a : a - b;
  const uint8_t* p = b > a ? a : b;
  const int16_t* xTaps = Vp6FourTapFilters[filterSet][xFraction];
  const int16_t* yTaps = Vp6FourTapFilters[filterSet][yFraction];
  if (d == 1) {
    if (fourTap) {
      const __m128i t01 = TapPair(xTaps[0], xTaps[1]), t23 = TapPair(xTaps[2], xTaps[3]);
      for (int r = 0; r < 8; ++r)
        Store(out, r, FourTapRow(p + r * stride, t01, t23));
    } else {
      for (int r = 0; r < 8; ++r)
        Store(out, r, Bilinear(Widen8(p + r * stride), Widen8(p + r * stride + 1), xFraction));
    }
    return;
  }
  if (d == stride) {
    if (fourTap) {
      const __m128i t01 = TapPair(yTaps[0], yTaps[1]), t23 = TapPair(yTaps[2], yTaps[3]);
      __m128i w = Widen8(p - stride), x = Widen8(p), y = Widen8(p + stride);
      for (int r = 0; r < 8; ++r) {
        const __m128i z = Widen8(p + (r + 2) * stride);
        Store(out, r, FourTap(w, x, y, z, t01, t23));
        w = x;
        x = y;
        y = z;
      }
    } else {
      __m128i above = Widen8(p);
      for (int r = 0; r < 8; ++r) {
        const __m128i below = Widen8(p + (r + 1) * stride);
        Store(out, r, Bilinear(above, below, yFraction));
        above = below;
      }
    }
    return;
  }
  if (d == stride - 1)
    p -= 1;
  if (fourTap) {
    // Eleven horizontal rows (-1 .. 9), clamped to bytes, then the vertical taps over them.
    const __m128i x01 = TapPair(xTaps[0], xTaps[1]), x23 = TapPair(xTaps[2], xTaps[3]);
    const __m128i y01 = TapPair(yTaps[0], yTaps[1]), y23 = TapPair(yTaps[2], yTaps[3]);
    __m128i t[11];
    for (int r = 0; r < 11; ++r)
      t[r] = FourTapRow(p + (r - 1) * stride, x01, x23);
    for (int r = 0; r < 8; ++r)
      Store(out, r, FourTap(t[r], t[r + 1], t[r + 2], t[r + 3], y01, y23));
  } else {
    __m128i above = Bilinear(Widen8(p), Widen8(p + 1), xFraction);
    for (int r = 0; r < 8; ++r) {
      const uint8_t* q = p + (r + 1) * stride;
      const __m128i below = Bilinear(Widen8(q), Widen8(q + 1), xFraction);
      Store(out, r, Bilinear(above, below, yFraction));
      above = below;
    }
  }
}

}  // namespace

void Vp6FillSse2BlockPredictor(Vp6KernelTable* k)
{
  k->predictBlock = PredictBlockSse2;
}

#else

void Vp6FillSse2BlockPredictor(Vp6KernelTable*) {}

#endif
