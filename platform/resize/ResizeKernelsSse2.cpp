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

inline __m128i Widen(__m128i v, __m128i zero, bool high) {
  return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
}

inline uint8_t HalveSample(const uint8_t* top, const uint8_t* bottom, int at, int c) {
  return static_cast<uint8_t>((top[at] + top[at + c] + bottom[at] + bottom[at + c] + 2) >> 2);
}

// Gathers four 3-byte pixels, three at bytes 0, 6 and 12 of one register and the fourth at
// byte 2 of another, into 12 bytes at dst.
class CGather3 {
 public:
  CGather3()
      : m_pixel0(_mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)),
        m_pixel1(_mm_slli_si128(m_pixel0, 3)),
        m_pixel2(_mm_slli_si128(m_pixel0, 6)),
        m_pixel3(_mm_slli_si128(m_pixel0, 9)) {}

  void Store(__m128i p012, __m128i p3, uint8_t* dst) const {
    __m128i out = _mm_and_si128(p012, m_pixel0);
    out = _mm_or_si128(out, _mm_and_si128(_mm_srli_si128(p012, 3), m_pixel1));
    out = _mm_or_si128(out, _mm_and_si128(_mm_srli_si128(p012, 6), m_pixel2));
    out = _mm_or_si128(out, _mm_and_si128(_mm_slli_si128(p3, 7), m_pixel3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(out, 8));
    std::memcpy(dst + 8, &last, sizeof last);
  }

 private:
  __m128i m_pixel0, m_pixel1, m_pixel2, m_pixel3;
};

// Four destination pixels per step from 24 bytes of each row. In the 16-bit sums s of the two
// rows, s[k] + s[k + 3] is the block sum of the pixel starting at byte k, so after packing
// destination pixel p sits at byte 6p.
void Halve3(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  const CGather3 gather;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t* t = top + i * 6;
    const uint8_t* b = bottom + i * 6;
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i t1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + 16));
    const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 16));
    const __m128i s0 = _mm_add_epi16(Widen(t0, zero, false), Widen(b0, zero, false));
    const __m128i s1 = _mm_add_epi16(Widen(t0, zero, true), Widen(b0, zero, true));
    const __m128i s2 = _mm_add_epi16(Widen(t1, zero, false), Widen(b1, zero, false));
    __m128i h0 = _mm_add_epi16(s0, _mm_or_si128(_mm_srli_si128(s0, 6), _mm_slli_si128(s1, 10)));
    __m128i h1 = _mm_add_epi16(s1, _mm_or_si128(_mm_srli_si128(s1, 6), _mm_slli_si128(s2, 10)));
    __m128i h2 = _mm_add_epi16(s2, _mm_srli_si128(s2, 6));
    h0 = _mm_srli_epi16(_mm_add_epi16(h0, two), 2);
    h1 = _mm_srli_epi16(_mm_add_epi16(h1, two), 2);
    h2 = _mm_srli_epi16(_mm_add_epi16(h2, two), 2);
    gather.Store(_mm_packus_epi16(h0, h1), _mm_packus_epi16(h2, h2), dst + i * 3);
  }
  for (int x = i * 3; x < count * 3; ++x) dst[x] = HalveSample(top, bottom, (x / 3) * 6 + x % 3, 3);
}

// Four destination pixels per step from 32 bytes of each row; a pixel is 4 int16 lanes, so
// the two pixels of a pair are the two halves of one register.
void Halve4(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i * 8 + half * 16));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i * 8 + half * 16));
      const __m128i lo = _mm_add_epi16(Widen(t, zero, false), Widen(b, zero, false));
      const __m128i hi = _mm_add_epi16(Widen(t, zero, true), Widen(b, zero, true));
      const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      sums[half] = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_packus_epi16(sums[0], sums[1]));
  }
  for (int x = i * 4; x < count * 4; ++x) dst[x] = HalveSample(top, bottom, (x / 4) * 8 + x % 4, 4);
}

// Products stay below 2^16 for samples in [0, 255 << kInterBits], so 16-bit lanes suffice.
void QuarterVertical(const int16_t* r0, const int16_t* r1, int q0, uint8_t* dst, int count) {
  const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(q0));
  const __m128i w1 = _mm_set1_epi16(static_cast<int16_t>(4 - q0));
  const __m128i round = _mm_set1_epi16(128);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i v[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x + half * 8));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x + half * 8));
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, w1));
      v[half] = _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(v[0], v[1]));
  }
  for (; x < count; ++x) dst[x] = static_cast<uint8_t>((r0[x] * q0 + r1[x] * (4 - q0) + 128) >> 8);
}

// Four destination pixels per step from the 24 bytes of source pixels 2i .. 2i + 7, whose odd
// pixels start at bytes 3, 9, 15 and 21.
void HalveNearest3(const uint8_t* src, uint8_t* dst, int count) {
  const CGather3 gather;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 6));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * 6 + 16));
    gather.Store(_mm_or_si128(_mm_srli_si128(a, 3), _mm_slli_si128(b, 13)), _mm_srli_si128(b, 3),
                 dst + i * 3);
  }
  for (; i < count; ++i) std::memcpy(dst + i * 3, src + (2 * i + 1) * 3, 3);
}

void HalveNearest4(const uint8_t* src, uint8_t* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(src + i * 8));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(src + i * 8 + 16));
    _mm_storeu_ps(reinterpret_cast<float*>(dst + i * 4), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (; i < count; ++i) std::memcpy(dst + i * 4, src + (2 * i + 1) * 4, 4);
}

}  // namespace

const KernelTable* Sse2Kernels() {
  static const KernelTable table = {HorizontalAny<3>, HorizontalAny<4>, Vertical,
                                    Halve3,           Halve4,           QuarterVertical,
                                    HalveNearest3,    HalveNearest4};
  return &table;
}

}  // namespace resize
}  // namespace kv
