// SSE2 members of the quantisers: one pass over the block finds the last scan position whose
// coefficient may leave the narrowest zero bin, and the portable body quantises up to there;
// everything after it is zero whatever the run, so the levels equal the portable member's.
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include "codecs/vp6/Vp6Tables.h"

#define KV_SSE2 __attribute__((target("sse2")))

namespace {

KV_SSE2 int LastOutside(const Vp6Quantizer* q, const int16_t* coeffs)
{
  const int16_t* scan = Vp6ScanPositions();
  const int32_t least = q->acZeroBinLeast;
  if (least <= 0)
    return 63;
  const int16_t bin = int16_t(least > 32767 ? 32767 : least);
  const __m128i above = _mm_set1_epi16(int16_t(bin - 1)), below = _mm_set1_epi16(int16_t(1 - bin));
  __m128i last = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + r * 8));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(v, above), _mm_cmplt_epi16(v, below));
    const __m128i index = _mm_and_si128(outside, _mm_load_si128(reinterpret_cast<const __m128i*>(scan + r * 8)));
    last = _mm_max_epi16(last, index);
  }
  last = _mm_max_epi16(last, _mm_srli_si128(last, 8));
  last = _mm_max_epi16(last, _mm_srli_si128(last, 4));
  last = _mm_max_epi16(last, _mm_srli_si128(last, 2));
  return _mm_cvtsi128_si32(last) & 0xFFFF;
}

KV_SSE2 void QuantizeBlockSse2(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                               uint16_t* zeroCounts)
{
  Vp6QuantizeBlockUpTo(q, coeffs, levels, block, zeroCounts, LastOutside(q, coeffs));
}

KV_SSE2 void QuantizeBlockAltSse2(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block)
{
  Vp6QuantizeBlockUpTo(q, coeffs, levels, block, nullptr, LastOutside(q, coeffs));
}

// Sixteen levels a step: equal-to-zero lanes packed to bytes, their sign bits gathered.
KV_SSE2 uint64_t NonZeroMaskSse2(const int16_t* levels)
{
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + k * 16));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + k * 16 + 8));
    const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    zeros |= uint64_t(uint32_t(_mm_movemask_epi8(z))) << (k * 16);
  }
  return ~zeros;
}

}  // namespace

void Vp6FillSse2Quantizers(Vp6KernelTable* k)
{
  k->nonZeroMask = NonZeroMaskSse2;
  k->quantizeBlock = QuantizeBlockSse2;
  k->quantizeBlockAlt = QuantizeBlockAltSse2;
}

#endif
