// Per-axis resampling tables: which source samples each destination sample reads, and with
// which fixed-point weights.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {
namespace resize {

constexpr int kWeightBits = 14;                 // weights in 1/16384, summing to exactly 16384
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kInterBits = 6;                   // horizontal results kept in 1/64
constexpr int kHorizontalShift = kWeightBits - kInterBits;
constexpr int kVerticalShift = kWeightBits + kInterBits;

enum class AxisFilter { Linear, Cubic, Lanczos, Area };

struct FilterBank {
  int taps = 0;                  // always even, so kernels can take taps in pairs
  std::vector<int> first;        // first source index per destination sample; may lie outside
  std::vector<int16_t> weights;  // taps weights per destination sample
  // The same weights as pairs repeated across 8 int16 lanes (taps / 2 groups of 8 per
  // destination sample), ready for multiply-add on interleaved samples.
  std::vector<int16_t> pairs;
  // Destination samples [interiorBegin, interiorEnd) read only source samples 0..length-2, so
  // they can be read from the source itself, with a byte to spare after their last tap.
  int interiorBegin = 0;
  int interiorEnd = 0;
  int reachBefore = 0;           // how many samples before index 0 the taps reach
  int reachAfter = 0;            // how many samples past the last source sample they reach
  bool identity = false;         // destination sample i is source sample i
  // Which exact-ratio shortcuts the weights allow (see the functions below).
  bool halves = false;
  bool nonNegative = false;
  bool quarters = false;
};

// Source index of each destination sample for nearest-neighbour sampling, clamped to the
// source length.
std::vector<int> NearestIndices(int srcLength, int dstCount, double factor);

// Whether destination sample i is the plain mean of source samples 2i and 2i + 1 (weights of
// one half each, any further taps zero) for every i, all of them inside the source.
bool HalvesExactly(const FilterBank& bank, int srcLength);

// Whether no weight is negative: horizontal results then lie in [0, 255 << kInterBits].
bool WeightsNonNegative(const FilterBank& bank);

// Whether the bank has two taps whose weights are whole quarters (multiples of
// kWeightOne / 4), as at an exact doubling.
bool TwoTapsInQuarters(const FilterBank& bank);

// Table for dstCount destination samples of a source of srcLength samples at this factor.
// Area falls back to Linear when factor >= 1.
FilterBank BuildFilterBank(AxisFilter filter, int srcLength, int dstCount, double factor);

}  // namespace resize
}  // namespace kv
