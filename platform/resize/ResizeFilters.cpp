/*
 * Turns a resize factor for one axis into lookup tables, so that the pixel loops need no floating
 * point. BuildFilterBank computes real-valued weights for each destination sample with FillKernel
 * or FillArea, and Quantise makes them fixed point. The reach beyond the source, the interior run
 * and the shortcut flags are then derived from the finished table, so they must come after the
 * loop. NearestIndices stands apart, since nearest sampling needs an index but no weights. No
 * state is shared between calls.
 */
#include "platform/resize/ResizeFilters.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace resize {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Piecewise cubic in the distance from the sample position. Halfway between two samples the taps
// at distances 1.5, 0.5, 0.5 and 1.5 weigh -1/16, 9/16, 9/16 and -1/16; the negative ones are why
// results can overshoot.
double CatmullRom(double x) {
  const double a = -0.5;
  x = std::fabs(x);
  if (x <= 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
  return 0.0;
}

double Sinc(double x) {
  // The limit at zero; the division below would give 0 / 0.
  if (x == 0.0) return 1.0;
  const double px = kPi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) {
  if (std::fabs(x) >= 3.0) return 0.0;
  return Sinc(x) * Sinc(x / 3.0);
}

// Source position of destination sample i with pixel centres at integer + 0.5.
double SourcePosition(int i, double factor) { return (i + 0.5) / factor - 0.5; }

// Rounds one destination sample's weights to fixed point so that they sum to exactly one; the
// rounding error goes to the heaviest tap, which keeps constant pictures constant.
void Quantise(const double* w, int taps, int16_t* out) {
  // Raw weights need not sum to one: area weights sum to about 1 / factor and Lanczos weights only
  // come near one. Dividing by the sum normalises them all, so it must not be zero.
  double sum = 0.0;
  for (int k = 0; k < taps; ++k) sum += w[k];
  int total = 0;
  int heaviest = 0;
  for (int k = 0; k < taps; ++k) {
    const int q = static_cast<int>(std::lround(w[k] / sum * kWeightOne));
    out[k] = static_cast<int16_t>(q);
    total += q;
    if (w[k] > w[heaviest]) heaviest = k;
  }
  // Three equal taps round to 5461 each, 16383 in total, so the first of them becomes 5462.
  out[heaviest] = static_cast<int16_t>(out[heaviest] + (kWeightOne - total));
}

void FillKernel(AxisFilter filter, int i, double factor, int* first, double* w) {
  const double pos = SourcePosition(i, factor);
  // floor, not truncation, keeps t in [0, 1) left of the first centre. At factor 2, sample 0 sits
  // at -0.25: base is -1, t is 0.75 and the linear weights are 0.25 and 0.75.
  const double base = std::floor(pos);
  const double t = pos - base;
  const int b = static_cast<int>(base);
  switch (filter) {
    case AxisFilter::Linear:
      *first = b;
      w[0] = 1.0 - t;
      w[1] = t;
      break;
    case AxisFilter::Cubic:
      *first = b - 1;
      // Tap 1 is the base sample, so tap k lies k - 1 samples from it.
      for (int k = 0; k < 4; ++k) w[k] = CatmullRom(t - (k - 1));
      break;
    case AxisFilter::Lanczos:
      *first = b - 2;
      // Here tap 2 is the base sample.
      for (int k = 0; k < 6; ++k) w[k] = Lanczos3(t - (k - 2));
      break;
    // BuildFilterBank sends Area to FillArea instead.
    case AxisFilter::Area:
      break;
  }
}

// Area average over [i / factor, (i + 1) / factor) for factor < 1.
int AreaTaps(double factor) { return static_cast<int>(std::ceil(1.0 / factor)) + 1; }

// Each weight is the length of the overlap between a source sample and the interval. At factor
// 0.4, sample 1 covers [2.5, 5): from start 2 its four taps weigh 0.5, 1, 1 and 0.
void FillArea(int i, double factor, int srcLength, int taps, int* first, double* w) {
  const double lo = i / factor;
  // Keeps rounding in the division from giving weight to samples past the source end.
  const double hi = std::min((i + 1) / factor, static_cast<double>(srcLength));
  const int start = static_cast<int>(std::floor(lo));
  *first = start;
  for (int k = 0; k < taps; ++k) {
    const double a = std::max(lo, static_cast<double>(start + k));
    const double b = std::min(hi, static_cast<double>(start + k + 1));
    w[k] = b > a ? b - a : 0.0;
  }
  // An interval that starts at the source end (rounding) keeps the first tap.
  double sum = 0.0;
  for (int k = 0; k < taps; ++k) sum += w[k];
  // Without this Quantise would divide by zero.
  if (sum <= 0.0) w[0] = 1.0;
}

}  // namespace

std::vector<int> NearestIndices(int srcLength, int dstCount, double factor) {
  std::vector<int> index(static_cast<size_t>(dstCount));
  for (int i = 0; i < dstCount; ++i) {
    // The half subtracted for the source centre and the half added for rounding cancel out. At
    // factor 0.5 samples 0 and 1 read source 1 and 3, so ties go right.
    const int x = static_cast<int>(std::floor((i + 0.5) / factor));
    index[static_cast<size_t>(i)] = std::min(std::max(x, 0), srcLength - 1);
  }
  return index;
}

FilterBank BuildFilterBank(AxisFilter filter, int srcLength, int dstCount, double factor) {
  // Must precede the tap count, which depends on the filter actually used.
  if (filter == AxisFilter::Area && factor >= 1.0) filter = AxisFilter::Linear;
  FilterBank bank;
  switch (filter) {
    case AxisFilter::Linear: bank.taps = 2; break;
    case AxisFilter::Cubic: bank.taps = 4; break;
    case AxisFilter::Lanczos: bank.taps = 6; break;
    case AxisFilter::Area: bank.taps = AreaTaps(factor); break;
  }
  // Only Area can be odd here: factor 0.5 gives 3 taps, made 4 with a zero weight.
  bank.taps += bank.taps & 1;
  const size_t taps = static_cast<size_t>(bank.taps);
  bank.first.resize(static_cast<size_t>(dstCount));
  bank.weights.assign(static_cast<size_t>(dstCount) * taps, 0);
  std::vector<double> w(taps);
  bank.identity = dstCount <= srcLength;
  // Starting from the source's own ends keeps both reaches from going negative.
  int lowest = 0;
  int highest = srcLength - 1;
  for (int i = 0; i < dstCount; ++i) {
    std::fill(w.begin(), w.end(), 0.0);
    int first = 0;
    if (filter == AxisFilter::Area)
      FillArea(i, factor, srcLength, bank.taps, &first, w.data());
    else
      FillKernel(filter, i, factor, &first, w.data());
    int16_t* q = &bank.weights[static_cast<size_t>(i) * taps];
    Quantise(w.data(), bank.taps, q);
    bank.first[static_cast<size_t>(i)] = first;
    lowest = std::min(lowest, first);
    highest = std::max(highest, first + bank.taps - 1);
    // Identity needs the whole weight on source sample i itself, whichever tap that is: tap 0 for
    // Linear, tap 1 for Cubic.
    const int at = i - first;
    if (at < 0 || at >= bank.taps || q[at] != kWeightOne) bank.identity = false;
  }
  bank.reachBefore = -lowest;
  bank.reachAfter = highest - (srcLength - 1);
  // Weights a, b, c, d become a b a b a b a b, then c d c d c d c d.
  bank.pairs.resize(bank.weights.size() * 4);
  for (size_t pair = 0; pair < bank.weights.size() / 2; ++pair)
    for (size_t lane = 0; lane < 8; ++lane)
      bank.pairs[pair * 8 + lane] = bank.weights[pair * 2 + (lane & 1)];
  // first[] never decreases, so the samples whose taps stay inside form one run.
  int begin = 0;
  while (begin < dstCount && bank.first[static_cast<size_t>(begin)] < 0) ++begin;
  // The strict comparison below leaves out the last source sample: with length 10 and 2 taps,
  // first stops at 7 and the last read is sample 8.
  int end = begin;
  while (end < dstCount && bank.first[static_cast<size_t>(end)] + bank.taps < srcLength) ++end;
  bank.interiorBegin = begin;
  bank.interiorEnd = end;
  bank.halves = HalvesExactly(bank, srcLength);
  bank.nonNegative = WeightsNonNegative(bank);
  bank.quarters = TwoTapsInQuarters(bank);
  return bank;
}

// Linear and Area both qualify at factor 0.5: Linear lands at 2i + 0.5, and Area covers two whole
// samples and pads with zeros.
bool HalvesExactly(const FilterBank& bank, int srcLength) {
  if (bank.taps < 2) return false;
  const size_t taps = static_cast<size_t>(bank.taps);
  for (size_t i = 0; i < bank.first.size(); ++i) {
    // The halving kernels read both samples directly, with no edge repetition, so the second must
    // exist.
    if (bank.first[i] != static_cast<int>(2 * i) || bank.first[i] + 1 >= srcLength) return false;
    const int16_t* w = &bank.weights[i * taps];
    if (w[0] != kWeightOne / 2 || w[1] != kWeightOne / 2) return false;
    for (size_t k = 2; k < taps; ++k)
      if (w[k] != 0) return false;
  }
  return true;
}

// Cubic and Lanczos banks usually fail this, as their outer taps can be negative.
bool WeightsNonNegative(const FilterBank& bank) {
  return std::all_of(bank.weights.begin(), bank.weights.end(), [](int16_t w) { return w >= 0; });
}

bool TwoTapsInQuarters(const FilterBank& bank) {
  // As weights sum to 16384, the two are q and 4 - q quarters; doubling gives 4096 and 12288.
  return bank.taps == 2 && std::all_of(bank.weights.begin(), bank.weights.end(), [](int16_t w) {
           return w >= 0 && w % (kWeightOne / 4) == 0;
         });
}

}  // namespace resize
}  // namespace kv
