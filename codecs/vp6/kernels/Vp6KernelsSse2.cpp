// SSE2 members of the block-error and reconstruction kernels. Each gives exactly what its
// portable member gives, early exits included (the SAD of a 16-wide row is taken as its two
// 8-wide halves, which is where the portable member may stop). Built for i686 and x86_64 by
// function target, chosen at run time.
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"
#include "codecs/vp6/kernels/Vp6KernelsMmx.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

// Block kernels working a row at a time: sums of absolute differences that stop once past a
// threshold, residuals as 16-bit differences, and reconstruction that adds residuals back and
// clamps to bytes. The fill function at the end puts them into the caller's table and then has the
// other SSE2 families add theirs. The kernels share no state, and they use unaligned loads and
// stores, so rows may start at any address. Residual and 16-bit prediction blocks are packed eight
// values to a row; only pixel rows take a stride.
#define KV_SSE2 __attribute__((target("sse2")))

namespace {

KV_SSE2 inline __m128i Load8(const uint8_t* p)
{
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

KV_SSE2 inline __m128i Load16(const void* p)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The unnamed fifth parameter is the start value that the 8x8 member adds to; here it is ignored
// and the sum starts at zero.
KV_SSE2 uint32_t Sad16Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t,
                           uint32_t threshold)
{
  uint32_t sum = 0;
  for (int r = 0; r < 16; ++r) {
    const __m128i sad = _mm_sad_epu8(Load16(src + r * srcStride), Load16(ref + r * refStride));
    sum += uint32_t(_mm_cvtsi128_si32(sad));
    // The sum is tested after each left half, but after a right half only in row 7. With threshold
    // 1000 and row 0 halves of 600 and 500, the 1100 passes untested and the return comes in row
    // 1, with that row's left half included.
    if (sum > threshold)
      return sum;
    sum += uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
    if (r == 7 && sum > threshold)
      return sum;
  }
  return sum;
}

KV_SSE2 uint32_t Sad8Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                          uint32_t start, uint32_t threshold)
{
  uint32_t sum = start;
  for (int r = 0; r < 8; ++r) {
    // Load8 clears the upper eight bytes, so the low sum is the whole row, at most 8 * 255 = 2040.
    sum += uint32_t(_mm_cvtsi128_si32(_mm_sad_epu8(Load8(src + r * srcStride), Load8(ref + r * refStride))));
    if (sum > threshold)
      return sum;
  }
  return sum;
}

KV_SSE2 void SubtractBlockSse2(const uint8_t* src, const uint8_t* pred, int16_t* residual, int32_t srcStride,
                               int32_t predStride)
{
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    // Widening to 16 bits first keeps the sign of the difference, which spans -255 to 255.
    const __m128i s = _mm_unpacklo_epi8(Load8(src + r * srcStride), zero);
    const __m128i p = _mm_unpacklo_epi8(Load8(pred + r * predStride), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * 8), _mm_sub_epi16(s, p));
  }
}

KV_SSE2 void SubtractPrediction16Sse2(const uint8_t* src, const int16_t* pred, int16_t* residual, int32_t stride)
{
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i s = _mm_unpacklo_epi8(Load8(src + r * stride), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * 8), _mm_sub_epi16(s, Load16(pred + r * 8)));
  }
}

KV_SSE2 void ReconstructFromReferenceSse2(uint8_t* out, const uint8_t* pred, const int16_t* residual, int32_t stride)
{
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i p = _mm_unpacklo_epi8(Load8(pred + r * stride), zero);
    const __m128i sum = _mm_add_epi16(p, Load16(residual + r * 8));
    // The pack clamps signed words to 0..255, so 250 + 20 gives 255 and 5 - 9 gives 0. The
    // addition before it wraps, so sums must fit in 16 bits.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(sum, sum));
  }
}

KV_SSE2 void ReconstructIntraSse2(uint8_t* out, const int16_t* residual, int32_t stride)
{
  // With no prediction, residuals are centred on mid-grey: -128 becomes 0 and 127 becomes 255.
  const __m128i bias = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i sum = _mm_add_epi16(Load16(residual + r * 8), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(sum, sum));
  }
}

KV_SSE2 void ReconstructInterSse2(const int16_t* a, const int16_t* b, uint8_t* out, int32_t stride)
{
  for (int r = 0; r < 8; ++r) {
    const __m128i sum = _mm_add_epi16(Load16(a + r * 8), Load16(b + r * 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(sum, sum));
  }
}

}  // namespace

bool Vp6FillSse2Kernels(Vp6KernelTable* k)
{
  k->sad16 = Sad16Sse2;
  k->sad8 = Sad8Sse2;
  k->subtractBlock = SubtractBlockSse2;
  k->subtractPrediction16 = SubtractPrediction16Sse2;
  k->reconstructFromReference = ReconstructFromReferenceSse2;
  k->reconstructIntra = ReconstructIntraSse2;
  k->reconstructInter = ReconstructInterSse2;
  Vp6FillSse2Transforms(k);
  Vp6FillSse2Predictors(k);
  Vp6FillSse2Quantizers(k);
  Vp6FillSse2BlockFetch(k);
  Vp6FillSse2LoopFilter(k);
  Vp6FillSse2BlockPredictor(k);
  return true;
}

#else

bool Vp6FillSse2Kernels(Vp6KernelTable*)
{
  return false;
}

#endif
