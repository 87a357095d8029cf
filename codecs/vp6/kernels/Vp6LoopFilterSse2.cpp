// SSE2 members of the edge filter across a block edge: twelve lines, eight and four of them
// in the 16-bit lanes of two registers. Across a horizontal edge the lines are neighbouring
// columns and load as rows; across a vertical edge the four samples of each row are
// transposed into place first. Exactly the portable members; no sample the portable members
// leave alone is read or written.
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

#include "codecs/vp6/Vp6Tables.h"

#define KV_SSE2 __attribute__((target("sse2")))

namespace {

// Twelve bytes of a row in the low twelve lanes.
KV_SSE2 inline __m128i LoadTwelve(const uint8_t* p)
{
  int32_t tail;
  std::memcpy(&tail, p + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(tail));
}

KV_SSE2 inline void StoreTwelve(uint8_t* p, __m128i bytes)
{
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
  std::memcpy(p + 8, &tail, 4);
}

// The correction of eight lines with samples a, b | c, d across the edge (16-bit lanes):
// f = (a - d + 3 (c - b) + 4) >> 3 is kept up to L, falls back to 2L - |f| below 2L and
// vanishes beyond, i.e. max(0, min(|f|, 2L - |f|)) with f's sign.
KV_SSE2 inline __m128i Correction(__m128i a, __m128i b, __m128i c, __m128i d, __m128i limit2)
{
  const __m128i f = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(a, d), _mm_mullo_epi16(_mm_sub_epi16(c, b), _mm_set1_epi16(3))),
                    _mm_set1_epi16(4)),
      3);
  const __m128i sign = _mm_srai_epi16(f, 15);
  const __m128i m = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
  const __m128i kept = _mm_max_epi16(_mm_min_epi16(m, _mm_sub_epi16(limit2, m)), _mm_setzero_si128());
  return _mm_sub_epi16(_mm_xor_si128(kept, sign), sign);
}

// Filters the twelve lines given as bytes (a, b, c, d by line in lanes 0..11) and answers
// the new b and c as bytes in the same lanes.
KV_SSE2 inline void FilterLines(int quantIndex, __m128i a, __m128i b, __m128i c, __m128i d, __m128i* newB,
                                __m128i* newC)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i limit2 = _mm_set1_epi16(static_cast<int16_t>(2 * Vp6LoopFilterLimits[quantIndex]));
  const __m128i bL = _mm_unpacklo_epi8(b, zero), bH = _mm_unpackhi_epi8(b, zero);
  const __m128i cL = _mm_unpacklo_epi8(c, zero), cH = _mm_unpackhi_epi8(c, zero);
  const __m128i rL = Correction(_mm_unpacklo_epi8(a, zero), bL, cL, _mm_unpacklo_epi8(d, zero), limit2);
  const __m128i rH = Correction(_mm_unpackhi_epi8(a, zero), bH, cH, _mm_unpackhi_epi8(d, zero), limit2);
  *newB = _mm_packus_epi16(_mm_add_epi16(bL, rL), _mm_add_epi16(bH, rH));
  *newC = _mm_packus_epi16(_mm_sub_epi16(cL, rL), _mm_sub_epi16(cH, rH));
}

KV_SSE2 void FilterRowEdgeSse2(int quantIndex, uint8_t* p, int32_t stride)
{
  __m128i b, c;
  FilterLines(quantIndex, LoadTwelve(p - 2 * stride), LoadTwelve(p - stride), LoadTwelve(p), LoadTwelve(p + stride),
              &b, &c);
  StoreTwelve(p - stride, b);
  StoreTwelve(p, c);
}

KV_SSE2 void FilterColumnEdgeSse2(int quantIndex, uint8_t* p, int32_t stride)
{
  // Each row's four samples p[-2 .. 1] as one 32-bit lane, four rows a register.
  int32_t rows[12];
  for (int r = 0; r < 12; ++r)
    std::memcpy(&rows[r], p - 2 + r * stride, 4);
  const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
  const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 4));
  const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 8));
  const __m128i zero = _mm_setzero_si128();
  // Three rounds of byte interleaving gather, for rows 0..7, all a then all b (and all c then
  // all d); rows 8..11 likewise with zero padding.
  const __m128i t = _mm_unpacklo_epi8(x0, x1), u = _mm_unpackhi_epi8(x0, x1);
  const __m128i v = _mm_unpacklo_epi8(t, u), w = _mm_unpackhi_epi8(t, u);
  const __m128i ab = _mm_unpacklo_epi8(v, w), cd = _mm_unpackhi_epi8(v, w);
  const __m128i t2 = _mm_unpacklo_epi8(x2, zero), u2 = _mm_unpackhi_epi8(x2, zero);
  const __m128i v2 = _mm_unpacklo_epi8(t2, u2), w2 = _mm_unpackhi_epi8(t2, u2);
  const __m128i ab2 = _mm_unpacklo_epi8(v2, w2), cd2 = _mm_unpackhi_epi8(v2, w2);  // 4 values, 4 zeros each
  const __m128i a = _mm_unpacklo_epi64(ab, ab2), b = _mm_unpacklo_epi64(_mm_srli_si128(ab, 8), _mm_srli_si128(ab2, 8));
  const __m128i c = _mm_unpacklo_epi64(cd, cd2), d = _mm_unpacklo_epi64(_mm_srli_si128(cd, 8), _mm_srli_si128(cd2, 8));
  __m128i newB, newC;
  FilterLines(quantIndex, a, b, c, d, &newB, &newC);
  // Back as each row's pair p[-1], p[0].
  const __m128i pairsLow = _mm_unpacklo_epi8(newB, newC), pairsHigh = _mm_unpackhi_epi8(newB, newC);
  uint16_t pairs[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs), pairsLow);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 8), pairsHigh);
  for (int r = 0; r < 12; ++r)
    std::memcpy(p - 1 + r * stride, &pairs[r], 2);
}

}  // namespace

void Vp6FillSse2LoopFilter(Vp6KernelTable* k)
{
  k->filterRowEdge = FilterRowEdgeSse2;
  k->filterColumnEdge = FilterColumnEdgeSse2;
}

#else

void Vp6FillSse2LoopFilter(Vp6KernelTable*) {}

#endif
