// SSSE3 members: the SSE2 table with the three-channel kernels that byte shuffles make shorter
// replaced. Each must give the portable member's bytes exactly.
#include "platform/resize/ResizeKernels.h"

#include <tmmintrin.h>

#include <cstring>

namespace kv {
namespace resize {
namespace {

// Block sums of two destination pixels (6 int16 lanes, the last two zero) from the 12 bytes of
// one row at mask's positions: each pixel's channel beside the same channel of the next pixel,
// added by the multiply-add.
inline __m128i PairSums(__m128i row, __m128i mask, __m128i ones) {
  return _mm_maddubs_epi16(_mm_shuffle_epi8(row, mask), ones);
}

// Four destination pixels per step from 24 bytes of each row, read as bytes 0-15 and 8-23.
void Halve3(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count) {
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i first = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
  const __m128i second = _mm_setr_epi8(4, 7, 5, 8, 6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1);
  const __m128i gather = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t* t = top + i * 6;
    const uint8_t* b = bottom + i * 6;
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
    __m128i s0 = _mm_add_epi16(PairSums(t0, first, ones), PairSums(b0, first, ones));
    __m128i s1 = _mm_add_epi16(PairSums(t1, second, ones), PairSums(b1, second, ones));
    s0 = _mm_srli_epi16(_mm_add_epi16(s0, two), 2);
    s1 = _mm_srli_epi16(_mm_add_epi16(s1, two), 2);
    const __m128i out = _mm_shuffle_epi8(_mm_packus_epi16(s0, s1), gather);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * 3), out);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(out, 8));
    std::memcpy(dst + i * 3 + 8, &last, sizeof last);
  }
  // The rest through the SSE2 member, which finishes any count.
  if (i < count) Sse2Kernels()->halve3(top + i * 6, bottom + i * 6, dst + i * 3, count - i);
}

// One pair of taps of one 3-channel pixel: the pair's six bytes from one 8-byte load, spread
// to int16 as a0 b0 a1 b1 a2 b2 0 0, times the pair's weights.
inline __m128i TapPair3(const uint8_t* p, const int16_t* pair, __m128i spread) {
  const __m128i ab = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), spread);
  return _mm_madd_epi16(ab, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)));
}

// As the SSE2 member, with one load and one shuffle per tap pair. The load reaches 2 bytes past
// the pair, which the interior (a pixel to spare) and the padded row (slack at its end) allow.
template <int N>
void Horizontal3(const uint8_t* row, const FilterBank& bank, int begin, int end, int16_t* out) {
  const int taps = N > 0 ? N : bank.taps;
  const __m128i spread = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m128i round = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const int* first = bank.first.data();
  const int16_t* pairs = bank.pairs.data();
  int i = begin;
  // The first pixel's fourth lane is overwritten by the second's store.
  for (; i + 2 <= end; i += 2) {
    const uint8_t* p0 = row + first[i] * 3;
    const uint8_t* p1 = row + first[i + 1] * 3;
    const int16_t* w0 = pairs + static_cast<size_t>(i) * taps * 4;
    const int16_t* w1 = w0 + taps * 4;
    __m128i acc0 = round, acc1 = round;
    for (int k = 0; k < taps; k += 2) {
      acc0 = _mm_add_epi32(acc0, TapPair3(p0 + k * 3, w0 + k * 4, spread));
      acc1 = _mm_add_epi32(acc1, TapPair3(p1 + k * 3, w1 + k * 4, spread));
    }
    const __m128i both = _mm_packs_epi32(_mm_srai_epi32(acc0, kHorizontalShift),
                                         _mm_srai_epi32(acc1, kHorizontalShift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 3), both);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + (i + 1) * 3), _mm_castsi128_ps(both));
  }
  for (; i < end; ++i) {
    const uint8_t* p = row + first[i] * 3;
    const int16_t* w = pairs + static_cast<size_t>(i) * taps * 4;
    __m128i acc = round;
    for (int k = 0; k < taps; k += 2) acc = _mm_add_epi32(acc, TapPair3(p + k * 3, w + k * 4, spread));
    acc = _mm_srai_epi32(acc, kHorizontalShift);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 3), _mm_packs_epi32(acc, acc));
  }
}

void Horizontal3Any(const uint8_t* row, const FilterBank& bank, int begin, int end, int16_t* out) {
  WithTapCount(bank.taps, [&](auto n) { Horizontal3<decltype(n)::value>(row, bank, begin, end, out); });
}

}  // namespace

const KernelTable* Ssse3Kernels() {
  static const KernelTable table = [] {
    KernelTable t = *Sse2Kernels();
    t.horizontal3 = Horizontal3Any;
    t.halve3 = Halve3;
    return t;
  }();
  return &table;
}

}  // namespace resize
}  // namespace kv
