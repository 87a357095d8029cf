// SSE2 members of the forward and inverse transforms.
//
// Forward: eight 16-bit lanes, one row (then one column) per lane. Every intermediate of the
// portable member fits 16 bits for residuals within +-255 (all the encoder makes), and the
// products are formed exactly as the unsigned high half of magnitude times constant, truncated
// toward zero as there; within that range the two give the same coefficients.
//
// Inverse: four 32-bit lanes with exact floor(x * c / 65536), so the result equals the
// portable member's for every input.
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include "codecs/vp6/Vp6Tables.h"

#define KV_SSE2 __attribute__((target("sse2")))

namespace {

const int C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

KV_SSE2 inline void Transpose8x16(__m128i* r)
{
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// A 16-bit value as magnitude and sign mask: v * c / 65536 rounded toward zero is the
// unsigned high half of |v| * c with the sign put back, and one split serves every constant
// the value is multiplied by.
struct Split16 {
  __m128i magnitude, sign;
};

KV_SSE2 inline Split16 Split(__m128i v)
{
  const __m128i sign = _mm_srai_epi16(v, 15);
  return {_mm_sub_epi16(_mm_xor_si128(v, sign), sign), sign};  // -32768 becomes 32768 unsigned
}

KV_SSE2 inline __m128i MulTruncate(const Split16& v, int c)
{
  const __m128i m = _mm_mulhi_epu16(v.magnitude, _mm_set1_epi16(static_cast<int16_t>(c)));
  return _mm_sub_epi16(_mm_xor_si128(m, v.sign), v.sign);
}

KV_SSE2 void ForwardButterfly(__m128i* x)
{
  const __m128i s07 = _mm_add_epi16(x[0], x[7]), s12 = _mm_add_epi16(x[1], x[2]);
  const __m128i s34 = _mm_add_epi16(x[3], x[4]), s56 = _mm_add_epi16(x[5], x[6]);
  const __m128i d07 = _mm_sub_epi16(x[0], x[7]), d12 = _mm_sub_epi16(x[1], x[2]);
  const __m128i d34 = _mm_sub_epi16(x[3], x[4]), d56 = _mm_sub_epi16(x[5], x[6]);
  const __m128i s0734 = _mm_add_epi16(s07, s34), s1256 = _mm_add_epi16(s12, s56);
  const __m128i p1 = MulTruncate(Split(_mm_sub_epi16(s12, s56)), C4);
  const __m128i p2 = MulTruncate(Split(_mm_add_epi16(d12, d56)), C4);
  const Split16 even = Split(_mm_sub_epi16(s07, s34)), odd = Split(_mm_sub_epi16(d12, d56));
  x[0] = MulTruncate(Split(_mm_add_epi16(s0734, s1256)), C4);
  x[4] = MulTruncate(Split(_mm_sub_epi16(s0734, s1256)), C4);
  x[2] = _mm_add_epi16(MulTruncate(even, C2), MulTruncate(odd, C6));
  x[6] = _mm_sub_epi16(MulTruncate(even, C6), MulTruncate(odd, C2));
  const Split16 a = Split(_mm_add_epi16(d07, p1));
  const Split16 b = Split(_mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(d34, p2)));
  x[1] = _mm_sub_epi16(MulTruncate(a, C1), MulTruncate(b, C7));
  x[7] = _mm_add_epi16(MulTruncate(b, C1), MulTruncate(a, C7));
  const Split16 c = Split(_mm_sub_epi16(d07, p1)), e = Split(_mm_sub_epi16(d34, p2));
  x[3] = _mm_sub_epi16(MulTruncate(c, C3), MulTruncate(e, C5));
  x[5] = _mm_add_epi16(MulTruncate(e, C3), MulTruncate(c, C5));
}

KV_SSE2 void ForwardDctSse2(int16_t* input, int16_t* output)
{
  __m128i v[8];
  for (int r = 0; r < 8; ++r)
    v[r] = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input + r * 8)), 1);
  Transpose8x16(v);
  ForwardButterfly(v);
  Transpose8x16(v);
  ForwardButterfly(v);
  for (int r = 0; r < 8; ++r) {
    const __m128i halved = _mm_srai_epi16(_mm_sub_epi16(v[r], _mm_srai_epi16(v[r], 15)), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + r * 8), halved);
  }
}

// floor(x * c / 65536) for any 32-bit x and c in 0..65535: the high half of x times c, plus
// the high half of its unsigned low half times c.
KV_SSE2 inline __m128i MulFloor(__m128i x, int c)
{
  const __m128i highTimes = _mm_madd_epi16(x, _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(c) << 16)));
  __m128i r = _mm_add_epi32(highTimes, _mm_mulhi_epu16(x, _mm_set1_epi32(c)));
  if (c >= 32768)  // the high half was multiplied by c - 65536
    r = _mm_add_epi32(r, _mm_and_si128(x, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))));
  return r;
}

// One eight-point inverse pass over four lanes; `round` before the final butterflies, then
// `shift`, as the portable member. With `Low`, inputs 4..7 are zero and left out (their
// products are zero).
template <int Round, int Shift, bool Low>
KV_SSE2 inline void InverseTransform(const __m128i* x, __m128i* y)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i x7C1 = Low ? zero : MulFloor(x[7], C1), x7C7 = Low ? zero : MulFloor(x[7], C7);
  const __m128i x5C3 = Low ? zero : MulFloor(x[5], C3), x5C5 = Low ? zero : MulFloor(x[5], C5);
  const __m128i x6C2 = Low ? zero : MulFloor(x[6], C2), x6C6 = Low ? zero : MulFloor(x[6], C6);
  const __m128i A = _mm_add_epi32(MulFloor(x[1], C1), x7C7);
  const __m128i B = _mm_sub_epi32(MulFloor(x[1], C7), x7C1);
  const __m128i C = _mm_add_epi32(MulFloor(x[3], C3), x5C5);
  const __m128i D = _mm_sub_epi32(x5C3, MulFloor(x[3], C5));
  const __m128i Ad = MulFloor(_mm_sub_epi32(A, C), C4);
  const __m128i Bd = MulFloor(_mm_sub_epi32(B, D), C4);
  const __m128i Cd = _mm_add_epi32(A, C);
  const __m128i Dd = _mm_add_epi32(B, D);
  const __m128i E = MulFloor(Low ? x[0] : _mm_add_epi32(x[0], x[4]), C4);
  const __m128i F = Low ? E : MulFloor(_mm_sub_epi32(x[0], x[4]), C4);
  const __m128i G = _mm_add_epi32(MulFloor(x[2], C2), x6C6);
  const __m128i H = _mm_sub_epi32(MulFloor(x[2], C6), x6C2);
  const __m128i round = _mm_set1_epi32(Round);
  const __m128i Ed = _mm_add_epi32(_mm_sub_epi32(E, G), round);
  const __m128i Gd = _mm_add_epi32(_mm_add_epi32(E, G), round);
  const __m128i Add = _mm_add_epi32(_mm_add_epi32(F, Ad), round);
  const __m128i Bdd = _mm_sub_epi32(Bd, H);
  const __m128i Fd = _mm_add_epi32(_mm_sub_epi32(F, Ad), round);
  const __m128i Hd = _mm_add_epi32(Bd, H);
  y[0] = _mm_srai_epi32(_mm_add_epi32(Gd, Cd), Shift);
  y[7] = _mm_srai_epi32(_mm_sub_epi32(Gd, Cd), Shift);
  y[1] = _mm_srai_epi32(_mm_add_epi32(Add, Hd), Shift);
  y[2] = _mm_srai_epi32(_mm_sub_epi32(Add, Hd), Shift);
  y[3] = _mm_srai_epi32(_mm_add_epi32(Ed, Dd), Shift);
  y[4] = _mm_srai_epi32(_mm_sub_epi32(Ed, Dd), Shift);
  y[5] = _mm_srai_epi32(_mm_add_epi32(Fd, Bdd), Shift);
  y[6] = _mm_srai_epi32(_mm_sub_epi32(Fd, Bdd), Shift);
}

// Cuts two registers of 32-bit values to 16 bits (wrapping, as a cast does) and packs them.
KV_SSE2 inline __m128i Cut16(__m128i low, __m128i high)
{
  low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
  high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
  return _mm_packs_epi32(low, high);
}

// The column pass over the row pass's 16-bit rows, into the residual.
template <bool Low>
KV_SSE2 inline void InverseColumns(__m128i* rows, int16_t* residual)
{
  Transpose8x16(rows);  // rows[r] now holds row r's eight values
  __m128i left[8], right[8], y[8], z[8];
  for (int r = 0; r < 8; ++r) {
    left[r] = _mm_srai_epi32(_mm_unpacklo_epi16(rows[r], rows[r]), 16);
    right[r] = _mm_srai_epi32(_mm_unpackhi_epi16(rows[r], rows[r]), 16);
  }
  InverseTransform<8, 4, Low>(left, y);
  InverseTransform<8, 4, Low>(right, z);
  for (int r = 0; r < 8; ++r)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * 8), Cut16(y[r], z[r]));
}

KV_SSE2 void InverseDctFullSse2(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  // Transposed: element k of row r at k * 8 + r, so each lane of a load is one row.
  alignas(16) int32_t d[64] = {};
  d[0] = coeffs[0] * dequant[0];
  for (int i = 1; i < 64; ++i) {
    const int p = Vp6ZigZag[i];
    d[(p & 7) * 8 + (p >> 3)] = coeffs[i] * dequant[1];
  }
  __m128i x[8], upper[8], y[8], rows[8];
  for (int k = 0; k < 8; ++k) {
    x[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(d + k * 8));
    upper[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(d + k * 8 + 4));
  }
  InverseTransform<0, 0, false>(x, y);
  InverseTransform<0, 0, false>(upper, x);
  for (int k = 0; k < 8; ++k)
    rows[k] = Cut16(y[k], x[k]);
  InverseColumns<false>(rows, residual);
}

// Scan positions 0..9 lie in rows and columns 0..3: the row pass covers four rows, and both
// passes leave out inputs 4..7.
KV_SSE2 void InverseDctPartialSse2(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  // Scan positions 1..9 all zero: a flat block (see Vp6InverseDcValue).
  const __m128i ac1to7 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs)),
                                       _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  const __m128i ac8to9 = _mm_cvtsi32_si128(int32_t(uint16_t(coeffs[8])) | (int32_t(uint16_t(coeffs[9])) << 16));
  const __m128i any = _mm_or_si128(ac1to7, ac8to9);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF) {
    const __m128i v = _mm_set1_epi16(Vp6InverseDcValue(coeffs[0] * dequant[0]));
    for (int r = 0; r < 8; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * 8), v);
    return;
  }
  alignas(16) int32_t d[16] = {};
  d[0] = coeffs[0] * dequant[0];
  for (int i = 1; i < 10; ++i) {
    const int p = Vp6ZigZag[i];
    d[(p & 7) * 4 + (p >> 3)] = coeffs[i] * dequant[1];
  }
  __m128i x[8], y[8], rows[8];
  for (int k = 0; k < 4; ++k)
    x[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(d + k * 4));
  InverseTransform<0, 0, true>(x, y);
  for (int k = 0; k < 8; ++k)
    rows[k] = Cut16(y[k], _mm_setzero_si128());
  InverseColumns<true>(rows, residual);
}

}  // namespace

void Vp6FillSse2Transforms(Vp6KernelTable* k)
{
  k->forwardDct = ForwardDctSse2;
  for (int n = 2; n <= 64; ++n)
    k->inverseDct[n] = n <= 10 ? InverseDctPartialSse2 : InverseDctFullSse2;
}

#endif
