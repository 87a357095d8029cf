// The two inner loops of the separable resize, one table per processor variant. Every variant
// computes exactly what the portable member computes.
#pragma once

#include "platform/resize/ResizeFilters.h"

#include <cstdint>
#include <type_traits>

namespace kv {
namespace resize {

// Destination samples [begin, end) of one row across: out[i * C + c] = round(sum_k
// row[(first[i] + k) * C + c] * weights[i * taps + k] / 2^8), saturated to int16. row may be
// indexed before its pointer (first[i] < 0); it is read up to 2 bytes past the last tap's
// pixel. For C == 3 out is written one int16 past sample end - 1.
using HorizontalFn = void (*)(const uint8_t* row, const FilterBank& bank, int begin, int end,
                              int16_t* out);

// One row down: dst[x] = clamp(round(sum_k rows[k][x] * weights[k] / 2^20), 0, 255) for
// x < count. taps is even; each row holds at least count samples.
using VerticalFn = void (*)(const int16_t* const* rows, const int16_t* weights, int taps,
                            uint8_t* dst, int count);

// Exact-ratio shortcuts: each gives the bytes the two passes above give for its case.

// Both axes halved with weights of one half: dst = (a + b + c + d + 2) >> 2 per channel over
// the 2 x 2 block of pixels 2i and 2i + 1 of rows top and bottom, for count pixels.
using HalveFn = void (*)(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count);

// Two rows down with weights q0 and 4 - q0 quarters, from rows whose samples lie in
// [0, 255 << kInterBits]: dst[x] = (r0[x] * q0 + r1[x] * (4 - q0) + 128) >> 8.
using QuarterVerticalFn = void (*)(const int16_t* r0, const int16_t* r1, int q0, uint8_t* dst,
                                   int count);

// Nearest samples at an exact halving: dst pixel i is src pixel 2i + 1, for count pixels;
// reads src pixels 0 .. 2 count - 1 only.
using HalveNearestFn = void (*)(const uint8_t* src, uint8_t* dst, int count);

struct KernelTable {
  HorizontalFn horizontal3;
  HorizontalFn horizontal4;
  VerticalFn vertical;
  HalveFn halve3;
  HalveFn halve4;
  QuarterVerticalFn quarterVertical;
  HalveNearestFn halveNearest3;
  HalveNearestFn halveNearest4;
};

// Calls fn with the tap count as a compile-time constant for the common filters (2, 4, 6), or
// with 0 meaning "taken from the bank at run time".
template <typename Fn>
inline void WithTapCount(int taps, Fn fn) {
  switch (taps) {
    case 2: fn(std::integral_constant<int, 2>{}); break;
    case 4: fn(std::integral_constant<int, 4>{}); break;
    case 6: fn(std::integral_constant<int, 6>{}); break;
    default: fn(std::integral_constant<int, 0>{}); break;
  }
}

const KernelTable& PortableKernels();
// Null when this build has no SSE2 member.
const KernelTable* Sse2Kernels();
// Null when this build has no SSSE3 member.
const KernelTable* Ssse3Kernels();

}  // namespace resize
}  // namespace kv
