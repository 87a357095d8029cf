/*
 * Plain C++ versions of the resize loops, which define the bytes the other variants must match.
 * The general path runs in two passes: the horizontal one turns bytes into int16 samples in 1/64,
 * and the vertical one weighs several such rows into bytes. The halving and quarter-weight loops
 * replace those passes for exact ratios with identical results. Callers reach them all through the
 * table from PortableKernels.
 */
#include "platform/resize/ResizeKernels.h"

#include <algorithm>
#include <cstring>

namespace kv {
namespace resize {
namespace {

inline int16_t SaturateInt16(int v) {
  return static_cast<int16_t>(std::min(std::max(v, -32768), 32767));
}

// Negative taps can push a sum below 0 or above 255, where a bare cast would wrap.
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

// Half of each shift's divisor, 128 and 2^19, so that the shifts round to nearest.
constexpr int kHorizontalRound = 1 << (kHorizontalShift - 1);
constexpr int kVerticalRound = 1 << (kVerticalShift - 1);

// Tap count fixed at compile time (N > 0) for the common filters, or taken at run time (N == 0).
template <int C, int N>
void Horizontal(const uint8_t* row, const FilterBank& bank, int begin, int end, int16_t* out) {
  // A constant n lets the compiler unroll the tap loop; the result is the same either way.
  const int n = N > 0 ? N : bank.taps;
  for (int i = begin; i < end; ++i) {
    const uint8_t* p = row + bank.first[static_cast<size_t>(i)] * C;
    const int16_t* w = &bank.weights[static_cast<size_t>(i) * n];
    int sum[C] = {};
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < C; ++c) sum[c] += p[k * C + c] * w[k];
    for (int c = 0; c < C; ++c)
      out[i * C + c] = SaturateInt16((sum[c] + kHorizontalRound) >> kHorizontalShift);
  }
}

template <int C>
void HorizontalAny(const uint8_t* row, const FilterBank& bank, int begin, int end, int16_t* out) {
  // The tap count travels in the type of n, so it can serve as a template argument.
  WithTapCount(bank.taps, [&](auto n) { Horizontal<C, decltype(n)::value>(row, bank, begin, end, out); });
}

// Takes no channel count, since count is in samples, not pixels. Full white stays exact: 16320 *
// 16384 is 255 * 2^20.
template <int N>
void Vertical(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
              int count) {
  const int n = N > 0 ? N : taps;
  for (int x = 0; x < count; ++x) {
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += rows[k][x] * weights[k];
    dst[x] = ClampByte((sum + kVerticalRound) >> kVerticalShift);
  }
}

void VerticalAny(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                 int count) {
  WithTapCount(taps, [&](auto n) { Vertical<decltype(n)::value>(rows, weights, taps, dst, count); });
}

template <int C>
void Halve(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count) {
  for (int i = 0; i < count * C; ++i) {
    // Maps a destination byte to its channel in the left source pixel: for C = 3, i = 4 is pixel
    // 1, channel 1, so it reads bytes 7 and 10 of each row.
    const int at = (i / C) * 2 * C + i % C;
    // One rounding suffices: the horizontal pass would give (a + b) * 32 exactly, leaving only the
    // vertical pass to round.
    dst[i] = static_cast<uint8_t>((top[at] + top[at + C] + bottom[at] + bottom[at + C] + 2) >> 2);
  }
}

void QuarterVertical(const int16_t* r0, const int16_t* r1, int q0, uint8_t* dst, int count) {
  const int q1 = 4 - q0;
  // No clamp is needed while inputs stay within 0..16320: the largest sum, 65280 + 128, shifts
  // down to 255.
  for (int x = 0; x < count; ++x) dst[x] = static_cast<uint8_t>((r0[x] * q0 + r1[x] * q1 + 128) >> 8);
}

template <int C>
void HalveNearest(const uint8_t* src, uint8_t* dst, int count) {
  // The odd pixel is the one NearestIndices picks at factor 0.5, as ties go right.
  for (int i = 0; i < count; ++i) std::memcpy(dst + i * C, src + (2 * i + 1) * C, C);
}

}  // namespace

const KernelTable& PortableKernels() {
  // Entries are positional and must follow the field order of KernelTable.
  static const KernelTable table = {HorizontalAny<3>, HorizontalAny<4>, VerticalAny,
                                    Halve<3>,         Halve<4>,         QuarterVertical,
                                    HalveNearest<3>,  HalveNearest<4>};
  return table;
}

}  // namespace resize
}  // namespace kv
