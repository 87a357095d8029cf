// SSE2 members of the resize kernels; each must give the portable member's bytes exactly.
#include "platform/resize/ResizeKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace kv {
namespace resize {
namespace {

inline __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}

// A pair of weights in every 32-bit lane, for _mm_madd_epi16 on interleaved rows.
inline __m128i WeightPair(const int16_t* w) {
  int32_t v;
  std::memcpy(&v, w, sizeof v);
  return _mm_set1_epi32(v);
}

// Channel c of taps k and k + 1 side by side as int16 (a0 b0 a1 b1 a2 b2 a3 b3), multiplied
// by that pair's weights and summed per channel.
template <int C>
inline __m128i TapPair(const uint8_t* p, int k, const int16_t* pair, __m128i zero) {
  const __m128i ab = _mm_unpacklo_epi8(LoadPixel(p + k * C), LoadPixel(p + (k + 1) * C));
  return _mm_madd_epi16(_mm_unpacklo_epi8(ab, zero),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)));
}

template <int C, int N>
void Horizontal(const uint8_t* row, const FilterBank& bank, int begin, int end,
                              int16_t* out) {
  const int taps = N > 0 ? N : bank.taps;
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const int* first = bank.first.data();
  const int16_t* pairs = bank.pairs.data();
  int i = begin;
  // Two destination pixels per step share one pack; the first pixel's fourth lane is
  // overwritten by the second's store (and the last one's by nothing that matters).
  for (; i + 2 <= end; i += 2) {
    const uint8_t* p0 = row + first[i] * C;
    const uint8_t* p1 = row + first[i + 1] * C;
    const int16_t* w0 = pairs + static_cast<size_t>(i) * taps * 4;
    const int16_t* w1 = w0 + taps * 4;
    __m128i acc0 = round, acc1 = round;
    for (int k = 0; k < taps; k += 2) {
      acc0 = _mm_add_epi32(acc0, TapPair<C>(p0, k, w0 + k * 4, zero));
      acc1 = _mm_add_epi32(acc1, TapPair<C>(p1, k, w1 + k * 4, zero));
    }
    const __m128i both = _mm_packs_epi32(_mm_srai_epi32(acc0, kHorizontalShift),
                                         _mm_srai_epi32(acc1, kHorizontalShift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * C), both);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + (i + 1) * C), _mm_castsi128_ps(both));
  }
  for (; i < end; ++i) {
    const uint8_t* p = row + first[i] * C;
    const int16_t* w = pairs + static_cast<size_t>(i) * taps * 4;
    __m128i acc = round;
    for (int k = 0; k < taps; k += 2) acc = _mm_add_epi32(acc, TapPair<C>(p, k, w + k * 4, zero));
    acc = _mm_srai_epi32(acc, kHorizontalShift);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * C), _mm_packs_epi32(acc, acc));
  }
}

template <int C>
void HorizontalAny(const uint8_t* row, const FilterBank& bank, int begin, int end, int16_t* out) {
  WithTapCount(bank.taps, [&](auto n) { Horizontal<C, decltype(n)::value>(row, bank, begin, end, out); });
}

void Vertical(const int16_t* const* rows, const int16_t* weights, int taps,
                            uint8_t* dst, int count) {
  const __m128i round = _mm_set1_epi32(1 << (kVerticalShift - 1));
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
    for (int k = 0; k < taps; k += 2) {
      const __m128i w = WeightPair(weights + k);
      const int16_t* ra = rows[k] + x;
      const int16_t* rb = rows[k + 1] + x;
      const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra));
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb));
      const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + 8));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 8));
      acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w));
      acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w));
      acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w));
      acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w));
    }
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(acc0, kVerticalShift),
                                       _mm_srai_epi32(acc1, kVerticalShift));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(acc2, kVerticalShift),
                                       _mm_srai_epi32(acc3, kVerticalShift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < count; ++x) {
    int sum = 1 << (kVerticalShift - 1);
    for (int k = 0; k < taps; ++k) sum += rows[k][x] * weights[k];
    dst[x] = static_cast<uint8_t>(std::min(std::max(sum >> kVerticalShift, 0), 255));
  }
}

}  // namespace

const KernelTable* Sse2Kernels() {
  static const KernelTable table = {HorizontalAny<3>, HorizontalAny<4>, Vertical};
  return &table;
}

}  // namespace resize
}  // namespace kv
