// MMX and SSE members for processors without SSE2 (the i686 product runs on them), and the
// SSE2 members of the intra-block fetch and the two vertical activities. Each gives exactly
// what its portable member gives, early exits included. Every MMX member ends with EMMS, so
// floating-point code after it needs nothing more; the clear-state slot does it once more.
// Built for i686 and x86_64 by function target, chosen at run time.
#include "codecs/vp6/kernels/Vp6KernelsMmx.h"

#include "codecs/vp6/Vp6Tables.h"

alignas(8) int16_t g_Vp6MmxLimits[64][4];
alignas(8) int16_t g_Vp6MmxLaneMasks[4][4];
alignas(8) int16_t g_Vp6MmxTransformConstants[7][4];
alignas(8) int16_t g_Vp6MmxRounding[4];

void Vp6BuildMmxConstants()
{
  static const uint16_t kConstants[7] = {64277, 60547, 54491, 46341, 36410, 25080, 12785};
  for (int lane = 0; lane < 4; ++lane) {
    for (int k = 0; k < 4; ++k)
      g_Vp6MmxLaneMasks[k][lane] = static_cast<int16_t>(k == lane ? -1 : 0);
    for (int c = 0; c < 7; ++c)
      g_Vp6MmxTransformConstants[c][lane] = static_cast<int16_t>(kConstants[c]);
    g_Vp6MmxRounding[lane] = 8;
  }
}

void Vp6BuildMmxLimitVectors()
{
  for (int q = 0; q < 64; ++q)
    for (int lane = 0; lane < 4; ++lane)
      g_Vp6MmxLimits[q][lane] = Vp6LoopFilterLimits[q];
}

#if defined(__i386__) || defined(__x86_64__)
#include <cstddef>

#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#define KV_MMX __attribute__((target("mmx")))
#define KV_SSE __attribute__((target("mmx,sse")))
#define KV_SSE2 __attribute__((target("sse2")))

namespace {

KV_MMX inline __m64 Load8(const uint8_t* p)
{
  __m64 v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

KV_MMX inline void Store(int16_t* p, __m64 v)
{
  __builtin_memcpy(p, &v, 8);
}

KV_MMX inline __m64 Vp6MmxLimitVector(int quantIndex)
{
  __m64 v;
  __builtin_memcpy(&v, g_Vp6MmxLimits[quantIndex & 63], 8);
  return v;
}

KV_MMX inline uint32_t Low32(__m64 v)
{
  return uint32_t(_mm_cvtsi64_si32(v));
}

// The sum of absolute differences of one row of eight, without psadbw: the saturating
// differences both ways ORed give |a - b|, widened to words and folded.
KV_MMX inline __m64 RowAbsDiff(const uint8_t* a, const uint8_t* b)
{
  const __m64 x = Load8(a), y = Load8(b);
  return _mm_or_si64(_mm_subs_pu8(x, y), _mm_subs_pu8(y, x));
}

KV_MMX inline uint32_t SumBytes(__m64 v)
{
  const __m64 zero = _mm_setzero_si64();
  __m64 w = _mm_add_pi16(_mm_unpacklo_pi8(v, zero), _mm_unpackhi_pi8(v, zero));
  w = _mm_madd_pi16(w, _mm_set1_pi16(1));
  return Low32(w) + Low32(_mm_srli_si64(w, 32));
}

KV_MMX uint32_t Sad8Mmx(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t start,
                        uint32_t threshold)
{
  uint32_t sum = start;
  for (int r = 0; r < 8; ++r) {
    sum += SumBytes(RowAbsDiff(src + r * srcStride, ref + r * refStride));
    if (sum > threshold)
      break;
  }
  _mm_empty();
  return sum;
}

// The SSE member takes psadbw on MMX registers.
KV_SSE uint32_t Sad8Sse(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t start,
                        uint32_t threshold)
{
  uint32_t sum = start;
  for (int r = 0; r < 8; ++r) {
    sum += Low32(_mm_sad_pu8(Load8(src + r * srcStride), Load8(ref + r * refStride)));
    if (sum > threshold)
      break;
  }
  _mm_empty();
  return sum;
}

// Sum and squared sum of the signed word lanes a and b (differences of one row).
KV_MMX inline void Accumulate(__m64 a, __m64 b, __m64* sum, __m64* squares)
{
  *sum = _mm_add_pi16(*sum, _mm_add_pi16(a, b));
  *squares = _mm_add_pi32(*squares, _mm_add_pi32(_mm_madd_pi16(a, a), _mm_madd_pi16(b, b)));
}

KV_MMX inline uint32_t Fold32(__m64 v)
{
  return Low32(v) + Low32(_mm_srli_si64(v, 32));
}

KV_MMX uint32_t DifferenceVarianceMmx(const uint8_t* src, int32_t srcStride, const uint8_t* pred, int32_t predStride)
{
  const __m64 zero = _mm_setzero_si64();
  __m64 sum = zero, squares = zero;
  for (int r = 0; r < 8; ++r) {
    const __m64 s = Load8(src + r * srcStride), p = Load8(pred + r * predStride);
    const __m64 lo = _mm_sub_pi16(_mm_unpacklo_pi8(s, zero), _mm_unpacklo_pi8(p, zero));
    const __m64 hi = _mm_sub_pi16(_mm_unpackhi_pi8(s, zero), _mm_unpackhi_pi8(p, zero));
    Accumulate(lo, hi, &sum, &squares);
  }
  // Word lanes hold at most 16 differences each: |sum| <= 4080 fits.
  const uint32_t total = Fold32(_mm_madd_pi16(sum, _mm_set1_pi16(1)));
  const uint32_t squared = Fold32(squares);
  _mm_empty();
  return 64 * squared - total * total;
}

KV_MMX void SubtractBlockMmx(const uint8_t* src, const uint8_t* pred, int16_t* residual, int32_t srcStride,
                             int32_t predStride)
{
  const __m64 zero = _mm_setzero_si64();
  for (int r = 0; r < 8; ++r) {
    const __m64 s = Load8(src + r * srcStride), p = Load8(pred + r * predStride);
    Store(residual + r * 8, _mm_sub_pi16(_mm_unpacklo_pi8(s, zero), _mm_unpacklo_pi8(p, zero)));
    Store(residual + r * 8 + 4, _mm_sub_pi16(_mm_unpackhi_pi8(s, zero), _mm_unpackhi_pi8(p, zero)));
  }
  _mm_empty();
}

KV_MMX void FetchIntraBlockMmx(const uint8_t* src, int16_t* residual, int32_t stride)
{
  const __m64 zero = _mm_setzero_si64(), bias = _mm_set1_pi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m64 s = Load8(src + r * stride);
    Store(residual + r * 8, _mm_sub_pi16(_mm_unpacklo_pi8(s, zero), bias));
    Store(residual + r * 8 + 4, _mm_sub_pi16(_mm_unpackhi_pi8(s, zero), bias));
  }
  _mm_empty();
}

// Squared differences of 14 row pairs `distance` apart over 16 columns.
KV_MMX uint32_t VerticalActivityMmx(const uint8_t* src, int32_t stride, int distance)
{
  const __m64 zero = _mm_setzero_si64();
  __m64 energy = zero;
  for (int r = 0; r < 14; ++r) {
    const uint8_t* a = src + r * stride;
    const uint8_t* b = a + distance * stride;
    for (int c = 0; c < 16; c += 8) {
      const __m64 x = Load8(a + c), y = Load8(b + c);
      const __m64 lo = _mm_sub_pi16(_mm_unpacklo_pi8(x, zero), _mm_unpacklo_pi8(y, zero));
      const __m64 hi = _mm_sub_pi16(_mm_unpackhi_pi8(x, zero), _mm_unpackhi_pi8(y, zero));
      energy = _mm_add_pi32(energy, _mm_add_pi32(_mm_madd_pi16(lo, lo), _mm_madd_pi16(hi, hi)));
    }
  }
  const uint32_t result = Fold32(energy);
  _mm_empty();
  return result;
}

KV_MMX uint32_t FrameVerticalActivityMmx(const uint8_t* src, int32_t stride)
{
  return VerticalActivityMmx(src, stride, 1);
}

KV_MMX uint32_t FieldVerticalActivityMmx(const uint8_t* src, int32_t stride)
{
  return VerticalActivityMmx(src, stride, 2);
}

KV_MMX void SubtractPrediction16Mmx(const uint8_t* src, const int16_t* pred, int16_t* residual, int32_t stride)
{
  const __m64 zero = _mm_setzero_si64();
  for (int r = 0; r < 8; ++r) {
    const __m64 s = Load8(src + r * stride);
    __m64 p0, p1;
    __builtin_memcpy(&p0, pred + r * 8, 8);
    __builtin_memcpy(&p1, pred + r * 8 + 4, 8);
    Store(residual + r * 8, _mm_sub_pi16(_mm_unpacklo_pi8(s, zero), p0));
    Store(residual + r * 8 + 4, _mm_sub_pi16(_mm_unpackhi_pi8(s, zero), p1));
  }
  _mm_empty();
}

KV_MMX inline void StoreRow(uint8_t* out, __m64 lo, __m64 hi)
{
  const __m64 bytes = _mm_packs_pu16(lo, hi);
  __builtin_memcpy(out, &bytes, 8);
}

KV_MMX void ReconstructFromReferenceMmx(uint8_t* out, const uint8_t* pred, const int16_t* residual, int32_t stride)
{
  const __m64 zero = _mm_setzero_si64();
  for (int r = 0; r < 8; ++r) {
    const __m64 p = Load8(pred + r * stride);
    __m64 e0, e1;
    __builtin_memcpy(&e0, residual + r * 8, 8);
    __builtin_memcpy(&e1, residual + r * 8 + 4, 8);
    StoreRow(out + r * stride, _mm_add_pi16(_mm_unpacklo_pi8(p, zero), e0), _mm_add_pi16(_mm_unpackhi_pi8(p, zero), e1));
  }
  _mm_empty();
}

KV_MMX void ReconstructIntraMmx(uint8_t* out, const int16_t* residual, int32_t stride)
{
  const __m64 bias = _mm_set1_pi16(128);
  for (int r = 0; r < 8; ++r) {
    __m64 e0, e1;
    __builtin_memcpy(&e0, residual + r * 8, 8);
    __builtin_memcpy(&e1, residual + r * 8 + 4, 8);
    StoreRow(out + r * stride, _mm_add_pi16(e0, bias), _mm_add_pi16(e1, bias));
  }
  _mm_empty();
}

KV_MMX void FetchBlockMmx(const uint8_t* source, int16_t* prediction, int32_t stride)
{
  const __m64 zero = _mm_setzero_si64();
  for (int r = 0; r < 8; ++r) {
    const __m64 s = Load8(source + r * stride);
    Store(prediction + r * 8, _mm_unpacklo_pi8(s, zero));
    Store(prediction + r * 8 + 4, _mm_unpackhi_pi8(s, zero));
  }
  _mm_empty();
}

// The edge filter's correction of four lines at once, from the samples two before, one
// before, at and one after the edge (words); the limit of the quantiser in every lane. The
// magnitude is |f| up to the limit, falling to 0 at twice the limit: min(m, max(2L - m, 0)).
KV_MMX inline __m64 EdgeCorrection(__m64 a, __m64 b, __m64 c, __m64 d, __m64 limit)
{
  const __m64 three = _mm_set1_pi16(3), four = _mm_set1_pi16(4);
  const __m64 f = _mm_srai_pi16(
      _mm_add_pi16(_mm_add_pi16(_mm_sub_pi16(a, d), _mm_mullo_pi16(_mm_sub_pi16(c, b), three)), four), 3);
  const __m64 sign = _mm_srai_pi16(f, 15);
  const __m64 m = _mm_sub_pi16(_mm_xor_si64(f, sign), sign);
  const __m64 fall = _mm_subs_pu16(_mm_add_pi16(limit, limit), m);
  const __m64 magnitude = _mm_sub_pi16(m, _mm_subs_pu16(m, fall));
  return _mm_sub_pi16(_mm_xor_si64(magnitude, sign), sign);
}

KV_MMX inline __m64 Load4(const uint8_t* p)
{
  int32_t v;
  __builtin_memcpy(&v, p, 4);
  return _mm_unpacklo_pi8(_mm_cvtsi32_si64(v), _mm_setzero_si64());
}

KV_MMX inline void Store4(uint8_t* p, __m64 words)
{
  const int32_t v = _mm_cvtsi64_si32(_mm_packs_pu16(words, words));
  __builtin_memcpy(p, &v, 4);
}

// Across a horizontal edge: twelve columns, four at a time.
KV_MMX void FilterRowEdgeMmx(int quantIndex, uint8_t* p, int32_t stride)
{
  const __m64 limit = Vp6MmxLimitVector(quantIndex);
  for (int column = 0; column < 12; column += 4) {
    uint8_t* q = p + column;
    const __m64 b = Load4(q - stride), c = Load4(q);
    const __m64 r = EdgeCorrection(Load4(q - 2 * stride), b, c, Load4(q + stride), limit);
    Store4(q - stride, _mm_add_pi16(b, r));
    Store4(q, _mm_sub_pi16(c, r));
  }
  _mm_empty();
}

// Across a vertical edge: twelve lines, four at a time, their four samples transposed into
// lanes.
KV_MMX void FilterColumnEdgeMmx(int quantIndex, uint8_t* p, int32_t stride)
{
  const __m64 limit = Vp6MmxLimitVector(quantIndex);
  for (int line = 0; line < 12; line += 4) {
    uint8_t* q = p + line * stride - 2;
    const __m64 w0 = Load4(q), w1 = Load4(q + stride), w2 = Load4(q + 2 * stride), w3 = Load4(q + 3 * stride);
    const __m64 t0 = _mm_unpacklo_pi16(w0, w1), t1 = _mm_unpackhi_pi16(w0, w1);
    const __m64 t2 = _mm_unpacklo_pi16(w2, w3), t3 = _mm_unpackhi_pi16(w2, w3);
    const __m64 a = _mm_unpacklo_pi32(t0, t2), b = _mm_unpackhi_pi32(t0, t2);
    const __m64 c = _mm_unpacklo_pi32(t1, t3), d = _mm_unpackhi_pi32(t1, t3);
    const __m64 r = EdgeCorrection(a, b, c, d, limit);
    const __m64 nb = _mm_add_pi16(b, r), nc = _mm_sub_pi16(c, r);
    const __m64 pairs = _mm_packs_pu16(_mm_unpacklo_pi16(nb, nc), _mm_unpackhi_pi16(nb, nc));
    uint8_t bytes[8];
    __builtin_memcpy(bytes, &pairs, 8);
    for (int k = 0; k < 4; ++k)
      __builtin_memcpy(q + k * stride + 1, bytes + 2 * k, 2);
  }
  _mm_empty();
}

// One row of eight two-tap samples: (a x t0 + b x t1 + 64) >> 7, at most 255 x 128 + 64, so
// every step fits a word.
KV_MMX inline __m64 TapRow(__m64 x, __m64 y, __m64 t0, __m64 t1)
{
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(64);
  const __m64 lo = _mm_srli_pi16(
      _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(x, zero), t0), _mm_mullo_pi16(_mm_unpacklo_pi8(y, zero), t1)),
                   round),
      7);
  const __m64 hi = _mm_srli_pi16(
      _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(x, zero), t0), _mm_mullo_pi16(_mm_unpackhi_pi8(y, zero), t1)),
                   round),
      7);
  return _mm_packs_pu16(lo, hi);
}

KV_MMX inline void StoreBytes(uint8_t* p, __m64 v)
{
  __builtin_memcpy(p, &v, 8);
}

KV_MMX void SubpelFilterMmx(const uint8_t* p1, const uint8_t* p2, uint8_t* dst, int32_t stride, int fx, int fy)
{
  const ptrdiff_t d = p2 > p1 ? p2 - p1 : p1 - p2;
  const uint8_t* b = p2 > p1 ? p1 : p2;
  const __m64 x0 = _mm_set1_pi16(Vp6BilinearTaps[fx][0]), x1 = _mm_set1_pi16(Vp6BilinearTaps[fx][1]);
  const __m64 y0 = _mm_set1_pi16(Vp6BilinearTaps[fy][0]), y1 = _mm_set1_pi16(Vp6BilinearTaps[fy][1]);
  if (d == 1) {
    for (int r = 0; r < 8; ++r)
      StoreBytes(dst + r * 8, TapRow(Load8(b + r * stride), Load8(b + r * stride + 1), x0, x1));
  } else if (d == stride) {
    for (int r = 0; r < 8; ++r)
      StoreBytes(dst + r * 8, TapRow(Load8(b + r * stride), Load8(b + (r + 1) * stride), y0, y1));
  } else {
    if (d == stride - 1)
      b -= 1;
    __m64 above = TapRow(Load8(b), Load8(b + 1), x0, x1);
    for (int r = 0; r < 8; ++r) {
      const __m64 below = TapRow(Load8(b + (r + 1) * stride), Load8(b + (r + 1) * stride + 1), x0, x1);
      StoreBytes(dst + r * 8, TapRow(above, below, y0, y1));
      above = below;
    }
  }
  _mm_empty();
}

// The SSE class's member: the MMX interpolation and the SSE sum of absolute differences.
KV_SSE uint32_t SubpelSad8Sse(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2,
                              int32_t stride, int fx, int fy, uint32_t threshold)
{
  uint8_t prediction[64];
  SubpelFilterMmx(p1, p2, prediction, stride, fx, fy);
  return Sad8Sse(src, srcStride, prediction, 8, 0, threshold);
}

// The forward transform in four word lanes, as the SSE2 member does it in eight: for
// residuals within +-255 every intermediate fits a word, and v x c / 65536 rounded toward
// zero is the high half of |v| x c with the sign put back. Without the SSE unsigned high
// multiply, |v| x c for c of 32768 and more is taken as |v| x (c - 65536) + |v| x 65536.
const int kC1 = 64277, kC2 = 60547, kC3 = 54491, kC4 = 46341, kC5 = 36410, kC6 = 25080, kC7 = 12785;

struct MagnitudeSign {
  __m64 magnitude, sign;
};

KV_MMX inline MagnitudeSign SplitSign(__m64 v)
{
  const __m64 sign = _mm_srai_pi16(v, 15);
  return {_mm_sub_pi16(_mm_xor_si64(v, sign), sign), sign};
}

KV_MMX inline __m64 MulTruncate(const MagnitudeSign& v, int c)
{
  __m64 m = _mm_mulhi_pi16(v.magnitude, _mm_set1_pi16(static_cast<int16_t>(c)));
  if (c >= 32768)
    m = _mm_add_pi16(m, v.magnitude);
  return _mm_sub_pi16(_mm_xor_si64(m, v.sign), v.sign);
}

KV_MMX inline void ForwardButterflyMmx(__m64* x)
{
  const __m64 s07 = _mm_add_pi16(x[0], x[7]), s12 = _mm_add_pi16(x[1], x[2]);
  const __m64 s34 = _mm_add_pi16(x[3], x[4]), s56 = _mm_add_pi16(x[5], x[6]);
  const __m64 d07 = _mm_sub_pi16(x[0], x[7]), d12 = _mm_sub_pi16(x[1], x[2]);
  const __m64 d34 = _mm_sub_pi16(x[3], x[4]), d56 = _mm_sub_pi16(x[5], x[6]);
  const __m64 s0734 = _mm_add_pi16(s07, s34), s1256 = _mm_add_pi16(s12, s56);
  const __m64 p1 = MulTruncate(SplitSign(_mm_sub_pi16(s12, s56)), kC4);
  const __m64 p2 = MulTruncate(SplitSign(_mm_add_pi16(d12, d56)), kC4);
  const MagnitudeSign even = SplitSign(_mm_sub_pi16(s07, s34)), odd = SplitSign(_mm_sub_pi16(d12, d56));
  x[0] = MulTruncate(SplitSign(_mm_add_pi16(s0734, s1256)), kC4);
  x[4] = MulTruncate(SplitSign(_mm_sub_pi16(s0734, s1256)), kC4);
  x[2] = _mm_add_pi16(MulTruncate(even, kC2), MulTruncate(odd, kC6));
  x[6] = _mm_sub_pi16(MulTruncate(even, kC6), MulTruncate(odd, kC2));
  const MagnitudeSign a = SplitSign(_mm_add_pi16(d07, p1));
  const MagnitudeSign b = SplitSign(_mm_sub_pi16(_mm_setzero_si64(), _mm_add_pi16(d34, p2)));
  x[1] = _mm_sub_pi16(MulTruncate(a, kC1), MulTruncate(b, kC7));
  x[7] = _mm_add_pi16(MulTruncate(b, kC1), MulTruncate(a, kC7));
  const MagnitudeSign c = SplitSign(_mm_sub_pi16(d07, p1)), e = SplitSign(_mm_sub_pi16(d34, p2));
  x[3] = _mm_sub_pi16(MulTruncate(c, kC3), MulTruncate(e, kC5));
  x[5] = _mm_add_pi16(MulTruncate(e, kC3), MulTruncate(c, kC5));
}

KV_MMX inline void Transpose4(__m64* r)
{
  const __m64 t0 = _mm_unpacklo_pi16(r[0], r[1]), t1 = _mm_unpackhi_pi16(r[0], r[1]);
  const __m64 t2 = _mm_unpacklo_pi16(r[2], r[3]), t3 = _mm_unpackhi_pi16(r[2], r[3]);
  r[0] = _mm_unpacklo_pi32(t0, t2);
  r[1] = _mm_unpackhi_pi32(t0, t2);
  r[2] = _mm_unpacklo_pi32(t1, t3);
  r[3] = _mm_unpackhi_pi32(t1, t3);
}

// Rows (then columns) four at a time, one per lane: a block's quarter is transposed so that
// each register holds one position of four rows.
KV_MMX void ForwardDctMmx(int16_t* input, int16_t* output)
{
  __m64 rows[8][2];  // [coefficient][row group]: lanes are the group's rows
  for (int g = 0; g < 2; ++g) {
    __m64 x[8];
    for (int h = 0; h < 2; ++h) {
      for (int i = 0; i < 4; ++i) {
        __m64 v;
        __builtin_memcpy(&v, input + (4 * g + i) * 8 + 4 * h, 8);
        x[4 * h + i] = _mm_slli_pi16(v, 1);
      }
      Transpose4(x + 4 * h);
    }
    ForwardButterflyMmx(x);
    for (int k = 0; k < 8; ++k)
      rows[k][g] = x[k];
  }
  for (int h = 0; h < 2; ++h) {  // coefficients 4h .. 4h + 3 in the lanes
    __m64 x[8];
    for (int g = 0; g < 2; ++g) {
      for (int j = 0; j < 4; ++j)
        x[4 * g + j] = rows[4 * h + j][g];
      Transpose4(x + 4 * g);
    }
    ForwardButterflyMmx(x);
    for (int r = 0; r < 8; ++r) {
      const __m64 halved = _mm_srai_pi16(_mm_sub_pi16(x[r], _mm_srai_pi16(x[r], 15)), 1);
      __builtin_memcpy(output + r * 8 + 4 * h, &halved, 8);
    }
  }
  _mm_empty();
}

// The inverse transform in two 32-bit lanes with the portable member's exact floor(x c /
// 65536) for any 32-bit x: x = 65536 h + l gives h c + floor(l c / 65536). The first product
// is pmaddwd against (0, c) word pairs (with c of 32768 and more read as c - 65536, so x's
// high half times 65536 is added back); the second the unsigned high half of l x c, taken
// from the signed one by adding each factor where the other is negative, against (c, 0)
// pairs so the upper word stays 0. The pairs come from the constant vectors and the lane
// masks.
KV_MMX inline __m64 Vector(const int16_t* words)
{
  __m64 v;
  __builtin_memcpy(&v, words, 8);
  return v;
}

struct MmxConstant {
  __m64 high, low;  // (0, c) and (c, 0) word pairs
  bool wide;        // c >= 32768
};

KV_MMX inline MmxConstant ConstantPair(int index)
{
  const __m64 c = Vector(g_Vp6MmxTransformConstants[index]);
  const __m64 even = _mm_or_si64(Vector(g_Vp6MmxLaneMasks[0]), Vector(g_Vp6MmxLaneMasks[2]));
  return {_mm_andnot_si64(even, c), _mm_and_si64(even, c), g_Vp6MmxTransformConstants[index][0] < 0};
}

KV_MMX inline __m64 MulFloor(__m64 x, const MmxConstant& c)
{
  __m64 r = _mm_madd_pi16(x, c.high);
  const __m64 signed_high = _mm_mulhi_pi16(x, c.low);
  const __m64 fix = _mm_add_pi16(_mm_and_si64(_mm_srai_pi16(x, 15), c.low), _mm_and_si64(_mm_srai_pi16(c.low, 15), x));
  const __m64 evenWords = _mm_or_si64(Vector(g_Vp6MmxLaneMasks[0]), Vector(g_Vp6MmxLaneMasks[2]));
  r = _mm_add_pi32(r, _mm_and_si64(_mm_add_pi16(signed_high, fix), evenWords));
  if (c.wide)
    r = _mm_add_pi32(r, _mm_andnot_si64(evenWords, x));
  return r;
}

struct InverseConstants {
  MmxConstant c1, c2, c3, c4, c5, c6, c7;
};

KV_MMX inline InverseConstants LoadInverseConstants()
{
  return {ConstantPair(0), ConstantPair(1), ConstantPair(2), ConstantPair(3),
          ConstantPair(4), ConstantPair(5), ConstantPair(6)};
}

// One eight-point pass over two lanes; `round` before the final butterflies, then `shift`.
KV_MMX inline void InverseTransformMmx(const __m64* x, __m64* y, const InverseConstants& k, __m64 round, int shift)
{
  const __m64 A = _mm_add_pi32(MulFloor(x[1], k.c1), MulFloor(x[7], k.c7));
  const __m64 B = _mm_sub_pi32(MulFloor(x[1], k.c7), MulFloor(x[7], k.c1));
  const __m64 C = _mm_add_pi32(MulFloor(x[3], k.c3), MulFloor(x[5], k.c5));
  const __m64 D = _mm_sub_pi32(MulFloor(x[5], k.c3), MulFloor(x[3], k.c5));
  const __m64 Ad = MulFloor(_mm_sub_pi32(A, C), k.c4);
  const __m64 Bd = MulFloor(_mm_sub_pi32(B, D), k.c4);
  const __m64 Cd = _mm_add_pi32(A, C);
  const __m64 Dd = _mm_add_pi32(B, D);
  const __m64 E = MulFloor(_mm_add_pi32(x[0], x[4]), k.c4);
  const __m64 F = MulFloor(_mm_sub_pi32(x[0], x[4]), k.c4);
  const __m64 G = _mm_add_pi32(MulFloor(x[2], k.c2), MulFloor(x[6], k.c6));
  const __m64 H = _mm_sub_pi32(MulFloor(x[2], k.c6), MulFloor(x[6], k.c2));
  const __m64 Ed = _mm_add_pi32(_mm_sub_pi32(E, G), round);
  const __m64 Gd = _mm_add_pi32(_mm_add_pi32(E, G), round);
  const __m64 Add = _mm_add_pi32(_mm_add_pi32(F, Ad), round);
  const __m64 Bdd = _mm_sub_pi32(Bd, H);
  const __m64 Fd = _mm_add_pi32(_mm_sub_pi32(F, Ad), round);
  const __m64 Hd = _mm_add_pi32(Bd, H);
  y[0] = _mm_srai_pi32(_mm_add_pi32(Gd, Cd), shift);
  y[7] = _mm_srai_pi32(_mm_sub_pi32(Gd, Cd), shift);
  y[1] = _mm_srai_pi32(_mm_add_pi32(Add, Hd), shift);
  y[2] = _mm_srai_pi32(_mm_sub_pi32(Add, Hd), shift);
  y[3] = _mm_srai_pi32(_mm_add_pi32(Ed, Dd), shift);
  y[4] = _mm_srai_pi32(_mm_sub_pi32(Ed, Dd), shift);
  y[5] = _mm_srai_pi32(_mm_add_pi32(Fd, Bdd), shift);
  y[6] = _mm_srai_pi32(_mm_sub_pi32(Fd, Bdd), shift);
}

// 32-bit lanes cut to 16 bits and sign-extended again, as the row pass's outputs are.
KV_MMX inline __m64 Cut16(__m64 v)
{
  return _mm_srai_pi32(_mm_slli_pi32(v, 16), 16);
}

KV_MMX void InverseDctMmx(const int16_t* coeffs, const int16_t* dequant, int16_t* residual, int positions, int rows)
{
  // Dequantised coefficients by column, so one load takes a position of two rows.
  alignas(8) int32_t byColumn[64] = {};
  byColumn[0] = coeffs[0] * dequant[0];
  for (int i = 1; i < positions; ++i) {
    const int at = Vp6ZigZag[i];
    byColumn[(at & 7) * 8 + (at >> 3)] = coeffs[i] * dequant[1];
  }
  const InverseConstants k = LoadInverseConstants();
  alignas(8) int32_t rowPass[64] = {};
  for (int r = 0; r < rows; r += 2) {
    __m64 x[8], y[8];
    for (int c = 0; c < 8; ++c)
      __builtin_memcpy(&x[c], byColumn + c * 8 + r, 8);
    InverseTransformMmx(x, y, k, _mm_setzero_si64(), 0);
    for (int c = 0; c < 8; ++c) {
      const __m64 v = Cut16(y[c]);
      rowPass[r * 8 + c] = _mm_cvtsi64_si32(v);
      rowPass[(r + 1) * 8 + c] = _mm_cvtsi64_si32(_mm_srli_si64(v, 32));
    }
  }
  const __m64 round = _mm_and_si64(Vector(g_Vp6MmxRounding),
                                   _mm_or_si64(Vector(g_Vp6MmxLaneMasks[0]), Vector(g_Vp6MmxLaneMasks[2])));
  for (int c = 0; c < 8; c += 2) {
    __m64 x[8], y[8];
    for (int r = 0; r < 8; ++r)
      __builtin_memcpy(&x[r], rowPass + r * 8 + c, 8);
    InverseTransformMmx(x, y, k, round, 4);
    for (int r = 0; r < 8; ++r) {
      residual[r * 8 + c] = static_cast<int16_t>(_mm_cvtsi64_si32(y[r]));
      residual[r * 8 + c + 1] = static_cast<int16_t>(_mm_cvtsi64_si32(_mm_srli_si64(y[r], 32)));
    }
  }
  _mm_empty();
}

KV_MMX void InverseDctPartialMmx(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  if (Vp6InverseDcOnlyShortcut(coeffs, dequant, residual))
    return;
  InverseDctMmx(coeffs, dequant, residual, 10, 4);
}

KV_MMX void InverseDctFullMmx(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  InverseDctMmx(coeffs, dequant, residual, 64, 8);
}

// The SSE class's quantiser: as the SSE2 member, one pass finds the last scan position
// whose coefficient may leave the narrowest zero bin (four lanes a step, pmaxsw on MMX
// registers), and the portable body quantises up to there.
KV_SSE int LastOutsideSse(const Vp6Quantizer* q, const int16_t* coeffs)
{
  const int16_t* scan = Vp6ScanPositions();
  const int32_t least = q->acZeroBinLeast;
  if (least <= 0)
    return 63;
  const int16_t bin = int16_t(least > 32767 ? 32767 : least);
  const __m64 above = _mm_set1_pi16(int16_t(bin - 1)), below = _mm_set1_pi16(int16_t(1 - bin));
  __m64 last = _mm_setzero_si64();
  for (int k = 0; k < 16; ++k) {
    const __m64 v = Vector(coeffs + 4 * k);
    const __m64 outside = _mm_or_si64(_mm_cmpgt_pi16(v, above), _mm_cmpgt_pi16(below, v));
    last = _mm_max_pi16(last, _mm_and_si64(outside, Vector(scan + 4 * k)));
  }
  last = _mm_max_pi16(last, _mm_srli_si64(last, 32));
  last = _mm_max_pi16(last, _mm_srli_si64(last, 16));
  const int result = _mm_cvtsi64_si32(last) & 0xFFFF;
  _mm_empty();
  return result;
}

KV_SSE void QuantizeBlockSse(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                             uint16_t* zeroCounts)
{
  Vp6QuantizeBlockUpTo(q, coeffs, levels, block, zeroCounts, LastOutsideSse(q, coeffs));
}

// The interpolating predictor. Bilinear sums fit a word (255 x 128 + 64); four-tap sums may
// not, so each pair of taps goes through pmaddwd into 32-bit lanes: (p[c-1], p[c]) and
// (p[c+1], p[c+2]) of two neighbouring outputs are interleaved from the row's words.
KV_MMX inline __m64 TapPair(int16_t t0, int16_t t1)
{
  return _mm_set_pi16(t1, t0, t1, t0);
}

// Four outputs (columns c .. c + 3) of a four-tap pass over words w, taps as two pairs:
// clamped to 0 .. 255.
KV_MMX inline __m64 FourTap4(const int16_t* w, int step, __m64 t01, __m64 t23)
{
  const __m64 round = _mm_set1_pi32(64);
  __m64 sums[2];
  for (int half = 0; half < 2; ++half) {
    const int16_t* q = w + 2 * half;
    // (q[-s], q[0], q[1 - s], q[1]) and (q[s], q[2s], q[1 + s], q[1 + 2s])
    const __m64 before = _mm_unpacklo_pi16(_mm_set_pi16(0, 0, q[1 - step], q[-step]), _mm_set_pi16(0, 0, q[1], q[0]));
    const __m64 after =
        _mm_unpacklo_pi16(_mm_set_pi16(0, 0, q[1 + step], q[step]), _mm_set_pi16(0, 0, q[1 + 2 * step], q[2 * step]));
    sums[half] = _mm_srai_pi32(_mm_add_pi32(_mm_add_pi32(_mm_madd_pi16(before, t01), _mm_madd_pi16(after, t23)), round), 7);
  }
  const __m64 words = _mm_packs_pi32(sums[0], sums[1]);
  return _mm_unpacklo_pi8(_mm_packs_pu16(words, words), _mm_setzero_si64());
}

KV_MMX inline void WidenRows(const uint8_t* src, int32_t stride, int rows, int first, int16_t* out, int width)
{
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c)
      out[r * width + c] = src[(r + first) * stride + c];
}

KV_MMX void PredictBlockMmx(const uint8_t* a, const uint8_t* b, int16_t* prediction, int32_t stride, int xFraction,
                            int yFraction, int fourTap, int filterSet)
{
  const ptrdiff_t d = b > a ? b - a : a - b;
  const uint8_t* p = b > a ? a : b;
  const int16_t* xTaps = Vp6FourTapFilters[filterSet][xFraction];
  const int16_t* yTaps = Vp6FourTapFilters[filterSet][yFraction];
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(64);
  if (!fourTap) {
    // Bilinear: one pass toward the neighbour, or across then down over nine rows.
    const bool across = d != stride, down = d != 1;
    if (across && down && d == stride - 1)
      p -= 1;
    const __m64 x0 = _mm_set1_pi16(Vp6BilinearTaps[xFraction][0]), x1 = _mm_set1_pi16(Vp6BilinearTaps[xFraction][1]);
    const __m64 y0 = _mm_set1_pi16(Vp6BilinearTaps[yFraction][0]), y1 = _mm_set1_pi16(Vp6BilinearTaps[yFraction][1]);
    __m64 rows[9][2];
    const int count = down && across ? 9 : 8;
    for (int r = 0; r < count; ++r) {
      const uint8_t* q = p + r * stride;
      const __m64 s = Load8(q), n = Load8(q + (across ? 1 : stride));
      const __m64 t0 = across ? x0 : y0, t1 = across ? x1 : y1;
      rows[r][0] = _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(s, zero), t0),
                                                           _mm_mullo_pi16(_mm_unpacklo_pi8(n, zero), t1)), round), 7);
      rows[r][1] = _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(s, zero), t0),
                                                           _mm_mullo_pi16(_mm_unpackhi_pi8(n, zero), t1)), round), 7);
    }
    for (int r = 0; r < 8; ++r)
      for (int h = 0; h < 2; ++h) {
        __m64 v = rows[r][h];
        if (across && down)
          v = _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(rows[r][h], y0), _mm_mullo_pi16(rows[r + 1][h], y1)), round), 7);
        Store(prediction + r * 8 + 4 * h, v);
      }
    _mm_empty();
    return;
  }
  const __m64 x01 = TapPair(xTaps[0], xTaps[1]), x23 = TapPair(xTaps[2], xTaps[3]);
  const __m64 y01 = TapPair(yTaps[0], yTaps[1]), y23 = TapPair(yTaps[2], yTaps[3]);
  if (d == 1) {
    int16_t row[11];
    for (int r = 0; r < 8; ++r) {
      WidenRows(p + r * stride - 1, stride, 1, 0, row, 11);
      for (int c = 0; c < 8; c += 4)
        Store(prediction + r * 8 + c, FourTap4(row + 1 + c, 1, x01, x23));
    }
  } else if (d == stride) {
    int16_t column[11 * 8];
    WidenRows(p - stride, stride, 11, 0, column, 8);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; c += 4)
        Store(prediction + r * 8 + c, FourTap4(column + (r + 1) * 8 + c, 8, y01, y23));
  } else {
    if (d == stride - 1)
      p -= 1;
    // Across over eleven rows (one above, two below), then down.
    int16_t row[11], across[11 * 8];
    for (int r = 0; r < 11; ++r) {
      WidenRows(p + (r - 1) * stride - 1, stride, 1, 0, row, 11);
      for (int c = 0; c < 8; c += 4)
        Store(across + r * 8 + c, FourTap4(row + 1 + c, 1, x01, x23));
    }
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; c += 4)
        Store(prediction + r * 8 + c, FourTap4(across + (r + 1) * 8 + c, 8, y01, y23));
  }
  _mm_empty();
}

KV_SSE2 void FetchIntraBlockSse2(const uint8_t* src, int16_t* residual, int32_t stride)
{
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * stride)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * 8), _mm_sub_epi16(s, bias));
  }
}

KV_SSE2 uint32_t VerticalActivitySse2(const uint8_t* src, int32_t stride, int distance)
{
  const __m128i zero = _mm_setzero_si128();
  __m128i energy = zero;
  for (int r = 0; r < 14; ++r) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (r + distance) * stride));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    energy = _mm_add_epi32(energy, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  energy = _mm_add_epi32(energy, _mm_srli_si128(energy, 8));
  energy = _mm_add_epi32(energy, _mm_srli_si128(energy, 4));
  return uint32_t(_mm_cvtsi128_si32(energy));
}

KV_SSE2 uint32_t FrameVerticalActivitySse2(const uint8_t* src, int32_t stride)
{
  return VerticalActivitySse2(src, stride, 1);
}

KV_SSE2 uint32_t FieldVerticalActivitySse2(const uint8_t* src, int32_t stride)
{
  return VerticalActivitySse2(src, stride, 2);
}

KV_MMX void ClearMmxState()
{
  _mm_empty();
}

}  // namespace

bool Vp6FillMmxKernels(Vp6KernelTable* k, bool sse)
{
  k->clearCpuState = ClearMmxState;
  k->sad8 = sse ? Sad8Sse : Sad8Mmx;
  k->differenceVariance = DifferenceVarianceMmx;
  k->subtractBlock = SubtractBlockMmx;
  k->fetchIntraBlock = FetchIntraBlockMmx;
  k->frameVerticalActivity = FrameVerticalActivityMmx;
  k->fieldVerticalActivity = FieldVerticalActivityMmx;
  k->subtractPrediction16 = SubtractPrediction16Mmx;
  k->reconstructFromReference = ReconstructFromReferenceMmx;
  k->reconstructIntra = ReconstructIntraMmx;
  k->fetchBlock = FetchBlockMmx;
  k->predictBlock = PredictBlockMmx;
  k->filterRowEdge = FilterRowEdgeMmx;
  k->filterColumnEdge = FilterColumnEdgeMmx;
  k->subpelFilter = SubpelFilterMmx;
  k->forwardDct = ForwardDctMmx;
  for (int n = 2; n <= 64; ++n)
    k->inverseDct[n] = n <= 10 ? InverseDctPartialMmx : InverseDctFullMmx;
  if (sse) {
    k->subpelSad8 = SubpelSad8Sse;
    k->quantizeBlock = QuantizeBlockSse;
  }
  return true;
}

void Vp6FillSse2BlockFetch(Vp6KernelTable* k)
{
  k->clearCpuState = ClearMmxState;
  k->fetchIntraBlock = FetchIntraBlockSse2;
  k->frameVerticalActivity = FrameVerticalActivitySse2;
  k->fieldVerticalActivity = FieldVerticalActivitySse2;
}

#else

bool Vp6FillMmxKernels(Vp6KernelTable*, bool)
{
  return false;
}

void Vp6FillSse2BlockFetch(Vp6KernelTable*) {}

#endif
