// SSE2 members of the search's two-tap interpolation and its SAD, the full-pixel fetch and the
// difference variance. Each gives exactly what its portable member gives, early exits included.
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

// (a * t0 + b * t1 + 64) >> 7 on eight 16-bit samples; t0 + t1 = 128, so nothing overflows.
// At the half position (taps 64 and 64) that is the rounded average.
KV_SSE2 inline __m128i Tap(__m128i a, __m128i b, int fraction)
{
  if (fraction == 4)
    return _mm_avg_epu16(a, b);
  const __m128i t0 = _mm_set1_epi16(Vp6BilinearTaps[fraction][0]);
  const __m128i t1 = _mm_set1_epi16(Vp6BilinearTaps[fraction][1]);
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, t0), _mm_mullo_epi16(b, t1));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(64)), 7);
}

// The eight predicted rows as 16-bit samples.
KV_SSE2 void Interpolate(const uint8_t* p1, const uint8_t* p2, int32_t stride, int fx, int fy, __m128i* rows)
{
  const ptrdiff_t d = p2 > p1 ? p2 - p1 : p1 - p2;
  const uint8_t* b = p2 > p1 ? p1 : p2;
  if (d == 1) {
    for (int r = 0; r < 8; ++r)
      rows[r] = Tap(Widen8(b + r * stride), Widen8(b + r * stride + 1), fx);
    return;
  }
  if (d == stride) {
    __m128i above = Widen8(b);
    for (int r = 0; r < 8; ++r) {
      const __m128i below = Widen8(b + (r + 1) * stride);
      rows[r] = Tap(above, below, fy);
      above = below;
    }
    return;
  }
  if (d == stride - 1)
    b -= 1;
  __m128i above = Tap(Widen8(b), Widen8(b + 1), fx);
  for (int r = 0; r < 8; ++r) {
    const uint8_t* q = b + (r + 1) * stride;
    const __m128i below = Tap(Widen8(q), Widen8(q + 1), fx);
    rows[r] = Tap(above, below, fy);
    above = below;
  }
}

KV_SSE2 void SubpelFilterSse2(const uint8_t* p1, const uint8_t* p2, uint8_t* dst, int32_t stride, int fx, int fy)
{
  __m128i rows[8];
  Interpolate(p1, p2, stride, fx, fy, rows);
  for (int r = 0; r < 8; r += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + r * 8), _mm_packus_epi16(rows[r], rows[r + 1]));
}

KV_SSE2 uint32_t SubpelSad8Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2,
                                int32_t stride, int fx, int fy, uint32_t threshold)
{
  __m128i rows[8];
  Interpolate(p1, p2, stride, fx, fy, rows);
  uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * srcStride));
    sum += uint32_t(_mm_cvtsi128_si32(_mm_sad_epu8(s, _mm_packus_epi16(rows[r], rows[r]))) & 0xFFFF);
    if (sum > threshold)
      return sum;
  }
  return sum;
}

// Two taps across sixteen bytes at once, back to bytes (every result fits one); the half
// position's rounded average directly on the bytes.
KV_SSE2 inline __m128i Tap16(__m128i a, __m128i b, int fraction)
{
  if (fraction == 4)
    return _mm_avg_epu8(a, b);
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(Tap(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), fraction),
                          Tap(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), fraction));
}

KV_SSE2 inline __m128i Load16(const uint8_t* p)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KV_SSE2 inline __m128i AddRowSad(__m128i sum, const uint8_t* src, __m128i row)
{
  return _mm_add_epi64(sum, _mm_sad_epu8(Load16(src), row));
}

// The macroblock's interpolation row by row, 16 samples wide, as Interpolate does it for 8.
KV_SSE2 uint32_t SubpelSad16Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2,
                                 int32_t stride, int fx, int fy)
{
  const ptrdiff_t d = p2 > p1 ? p2 - p1 : p1 - p2;
  const uint8_t* b = p2 > p1 ? p1 : p2;
  __m128i sum = _mm_setzero_si128();
  if (d == 1) {
    for (int r = 0; r < 16; ++r)
      sum = AddRowSad(sum, src + r * srcStride, Tap16(Load16(b + r * stride), Load16(b + r * stride + 1), fx));
  } else if (d == stride) {
    __m128i above = Load16(b);
    for (int r = 0; r < 16; ++r) {
      const __m128i below = Load16(b + (r + 1) * stride);
      sum = AddRowSad(sum, src + r * srcStride, Tap16(above, below, fy));
      above = below;
    }
  } else {
    if (d == stride - 1)
      b -= 1;
    __m128i above = Tap16(Load16(b), Load16(b + 1), fx);
    for (int r = 0; r < 16; ++r) {
      const uint8_t* q = b + (r + 1) * stride;
      const __m128i below = Tap16(Load16(q), Load16(q + 1), fx);
      sum = AddRowSad(sum, src + r * srcStride, Tap16(above, below, fy));
      above = below;
    }
  }
  return uint32_t(_mm_cvtsi128_si32(sum)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}

KV_SSE2 void FetchBlockSse2(const uint8_t* source, int16_t* prediction, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prediction + r * 8), Widen8(source + r * stride));
}

KV_SSE2 uint32_t DifferenceVarianceSse2(const uint8_t* src, int32_t srcStride, const uint8_t* pred,
                                        int32_t predStride)
{
  __m128i sum = _mm_setzero_si128(), squares = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    const __m128i d = _mm_sub_epi16(Widen8(src + r * srcStride), Widen8(pred + r * predStride));
    sum = _mm_add_epi16(sum, d);  // at most 8 x 255 a lane
    squares = _mm_add_epi32(squares, _mm_madd_epi16(d, d));
  }
  sum = _mm_madd_epi16(sum, _mm_set1_epi16(1));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 8));
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 4));
  const int32_t s = _mm_cvtsi128_si32(sum);
  return 64 * uint32_t(_mm_cvtsi128_si32(squares)) - static_cast<uint32_t>(s * s);
}

// Sums of the eight 16-bit lanes of `sum` and the four 32-bit lanes of `squares`, as one
// 8x8 variance: 64 x squares - sum x sum.
KV_SSE2 inline uint32_t Variance(__m128i sum, __m128i squares)
{
  sum = _mm_madd_epi16(sum, _mm_set1_epi16(1));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 8));
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 4));
  const uint32_t s = uint32_t(_mm_cvtsi128_si32(sum));
  return 64 * uint32_t(_mm_cvtsi128_si32(squares)) - s * s;
}

// The four 8x8 variances of a macroblock, each 16-wide row feeding its left and right block.
KV_SSE2 uint32_t SourceVariance16Sse2(const uint8_t* src, int32_t stride)
{
  const __m128i zero = _mm_setzero_si128();
  uint32_t total = 0;
  for (int half = 0; half < 2; ++half) {
    __m128i sumL = zero, sumR = zero, sqL = zero, sqR = zero;
    for (int r = 0; r < 8; ++r) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (half * 8 + r) * stride));
      const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
      sumL = _mm_add_epi16(sumL, lo);
      sumR = _mm_add_epi16(sumR, hi);
      sqL = _mm_add_epi32(sqL, _mm_madd_epi16(lo, lo));
      sqR = _mm_add_epi32(sqR, _mm_madd_epi16(hi, hi));
    }
    total += Variance(sumL, sqL) + Variance(sumR, sqR);
  }
  return total;
}

}  // namespace

void Vp6FillSse2Predictors(Vp6KernelTable* k)
{
  k->sourceVariance16 = SourceVariance16Sse2;
  k->subpelFilter = SubpelFilterSse2;
  k->subpelSad8 = SubpelSad8Sse2;
  k->subpelSad16 = SubpelSad16Sse2;
  k->fetchBlock = FetchBlockSse2;
  k->differenceVariance = DifferenceVarianceSse2;
}

#endif
