// SSE2 member of the edge filter across a horizontal block edge: the twelve lines are twelve
// neighbouring columns, so one register row holds them all. Exactly the portable member.
#include "app/vp6enc/kernels/Vp6KernelsSse2.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

#include "app/vp6enc/Vp6Tables.h"

#define KV_SSE2 __attribute__((target("sse2")))

namespace {

// Twelve bytes of a row in the low twelve lanes; no byte past the twelfth is read or written.
KV_SSE2 inline __m128i LoadRow(const uint8_t* p)
{
  int32_t tail;
  std::memcpy(&tail, p + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(tail));
}

KV_SSE2 inline void StoreRow(uint8_t* p, __m128i bytes)
{
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
  std::memcpy(p + 8, &tail, 4);
}

KV_SSE2 void FilterRowEdgeSse2(int quantIndex, uint8_t* p, int32_t stride)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytesA = LoadRow(p - 2 * stride), bytesB = LoadRow(p - stride);
  const __m128i bytesC = LoadRow(p), bytesD = LoadRow(p + stride);
  // The twelve lines as eight low and four high 16-bit lanes.
  const __m128i aL = _mm_unpacklo_epi8(bytesA, zero), aH = _mm_unpackhi_epi8(bytesA, zero);
  const __m128i bL = _mm_unpacklo_epi8(bytesB, zero), bH = _mm_unpackhi_epi8(bytesB, zero);
  const __m128i cL = _mm_unpacklo_epi8(bytesC, zero), cH = _mm_unpackhi_epi8(bytesC, zero);
  const __m128i dL = _mm_unpacklo_epi8(bytesD, zero), dH = _mm_unpackhi_epi8(bytesD, zero);
  const int limit = Vp6LoopFilterLimits[quantIndex];
  const __m128i limit2 = _mm_set1_epi16(static_cast<int16_t>(2 * limit));
  const __m128i three = _mm_set1_epi16(3), four = _mm_set1_epi16(4);
  __m128i r[2];
  const __m128i a[2] = {aL, aH}, b[2] = {bL, bH}, c[2] = {cL, cH}, d[2] = {dL, dH};
  for (int h = 0; h < 2; ++h) {
    // f = (a - d + 3 (c - b) + 4) >> 3; the correction keeps |f| up to L, falls back to 2L - |f|
    // below 2L and vanishes beyond: max(0, min(|f|, 2L - |f|)) with f's sign.
    const __m128i f = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(a[h], d[h]), _mm_mullo_epi16(_mm_sub_epi16(c[h], b[h]), three)), four),
        3);
    const __m128i sign = _mm_srai_epi16(f, 15);
    const __m128i m = _mm_sub_epi16(_mm_xor_si128(f, sign), sign);
    const __m128i kept = _mm_max_epi16(_mm_min_epi16(m, _mm_sub_epi16(limit2, m)), zero);
    r[h] = _mm_sub_epi16(_mm_xor_si128(kept, sign), sign);
  }
  StoreRow(p - stride, _mm_packus_epi16(_mm_add_epi16(bL, r[0]), _mm_add_epi16(bH, r[1])));
  StoreRow(p, _mm_packus_epi16(_mm_sub_epi16(cL, r[0]), _mm_sub_epi16(cH, r[1])));
}

}  // namespace

Vp6FilterEdgeFn Vp6Sse2FilterRowEdge()
{
  return FilterRowEdgeSse2;
}

#else

Vp6FilterEdgeFn Vp6Sse2FilterRowEdge()
{
  return nullptr;
}

#endif
