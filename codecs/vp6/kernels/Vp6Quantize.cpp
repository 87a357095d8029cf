// Quantiser record set-up and the portable quantisers.
#include <cstring>

#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/Vp6Tables.h"

// Turns a quantiser index into ready-made constants and uses them to quantise 8x8 coefficient
// blocks, with helpers for scan positions, non-zero masks and squared error. Vp6UpdateQuantizer
// rebuilds the record when its index has changed, and has to run after an index change and before
// the next block is quantised. The entry points share one templated body, which walks the
// coefficients in zigzag order and adjusts the AC zero bin by the current run of zeros. Levels
// come out in scan order or in coefficient order depending on the entry point.
void Vp6BuildQuantizer(Vp6Quantizer* q)
{
  const int i = q->quantIndex;
  // The multiplier is the rounded 16-bit fixed-point reciprocal of four times the step, so
  // quantising needs no division. A step of 10 gives 65536 / 40 = 1638.
  q->dcMultiplier = static_cast<int32_t>(1.0 / (4.0 * Vp6DcStep[i]) * 65536.0 + 0.5);
  q->acMultiplier = static_cast<int32_t>(1.0 / (4.0 * Vp6AcStep[i]) * 65536.0 + 0.5);
  q->dcRounding = Vp6DcRounding[i];
  q->acRoundingLuma = Vp6AcRounding[i];
  q->acRoundingChroma = Vp6AcRounding[i];
  q->dcZeroBin = Vp6DcZeroBin[i];
  q->acZeroBin = Vp6AcZeroBin[i];
  // Tracks the narrowest AC zero bin over all run lengths. LastOutside skips trailing coefficients
  // on the strength of it, so a value that is too large would drop levels that should be non-zero.
  q->acZeroBinLeast = q->acZeroBin;
  for (int k = 0; k < 64; ++k) {
    q->zeroRunBoost[k] = 4 * Vp6AcStep[i] * Vp6RunBoostPercent[k] / 100;
    if (q->acZeroBin + q->zeroRunBoost[k] < q->acZeroBinLeast)
      q->acZeroBinLeast = q->acZeroBin + q->zeroRunBoost[k];
  }
  for (int k = 0; k < 8; ++k) {
    q->acRounding16[k] = static_cast<int16_t>(q->acRoundingLuma);
    q->acMultiplier16[k] = static_cast<int16_t>(q->acMultiplier);
  }
}

void Vp6BuildDequant(Vp6Quantizer* q)
{
  // Uses the same four-times-step factor whose reciprocal the multipliers hold, so both have to be
  // built from the same index.
  q->dequant[0] = static_cast<int16_t>(4 * Vp6DcStep[q->quantIndex]);
  for (int k = 1; k < 64; ++k)
    q->dequant[k] = static_cast<int16_t>(4 * Vp6AcStep[q->quantIndex]);
}

void Vp6UpdateQuantizer(Vp6Quantizer* q)
{
  // A record whose builtIndex already equals quantIndex is left untouched, so a fresh record needs
  // a builtIndex that differs.
  if (q->quantIndex == q->builtIndex)
    return;
  q->builtIndex = q->quantIndex;
  Vp6BuildQuantizer(q);
  Vp6BuildDequant(q);
}

namespace {

// Quantises one value against a zero bin; `inside` reports a value that fell inside it.
inline int16_t Quantize(int32_t x, int32_t zeroBin, int32_t rounding, int32_t multiplier, bool* inside)
{
  *inside = false;
  if (x >= zeroBin)
    return static_cast<int16_t>(((x + rounding) * multiplier) >> 16);
  if (x > -zeroBin) {
    *inside = true;
    return 0;
  }
  // Adding 65535 before the shift rounds toward zero, mirroring the positive side. With rounding
  // 15 and multiplier 1638, x = 100 gives 2, and x = -100 gives (-188370 + 65535) >> 16 = -2
  // instead of -3.
  return static_cast<int16_t>(((x - rounding) * multiplier + 65535) >> 16);
}

template <bool ScanOrder>
void QuantizeBlock(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                   uint16_t* zeroCounts, int last)
{
  const int32_t rounding = block < 4 ? q->acRoundingLuma : q->acRoundingChroma;
  std::memset(levels, 0, 64 * sizeof(int16_t));
  // Every AC position counts as zero, and each non-zero level below takes its count back:
  // the positions after `last` need no visit of their own.
  if (ScanOrder)
    for (int p = 1; p < 64; ++p)
      ++zeroCounts[p];
  bool inside;
  // The DC value is quantised whatever `last` is, and a DC inside its bin already starts the zero
  // run at 1.
  levels[0] = Quantize(coeffs[0], q->dcZeroBin, q->dcRounding, q->dcMultiplier, &inside);
  int run = inside ? 1 : 0;
  for (int i = 1; i <= last; ++i) {
    const int p = Vp6ZigZag[i];
    const int16_t level = Quantize(coeffs[p], q->acZeroBin + q->zeroRunBoost[run], rounding, q->acMultiplier, &inside);
    // Only a value inside its bin extends the run; one that clears the bin resets it even if its
    // level comes out as 0. The cap keeps the index within the 64 boosts.
    run = inside ? (run < 63 ? run + 1 : 63) : 0;
    if (level != 0) {
      // With ScanOrder the level goes to its scan index, while the counts stay indexed by
      // coefficient position.
      levels[ScanOrder ? i : p] = level;
      if (ScanOrder)
        --zeroCounts[p];
    }
  }
}

}  // namespace

// `last` is a scan index, and levels after it stay zero without being examined, so it must not
// precede a coefficient that could leave its bin. A null zeroCounts also switches the output to
// coefficient order.
void Vp6QuantizeBlockUpTo(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                          uint16_t* zeroCounts, int last)
{
  if (zeroCounts)
    QuantizeBlock<true>(q, coeffs, levels, block, zeroCounts, last);
  else
    QuantizeBlock<false>(q, coeffs, levels, block, nullptr, last);
}

void Vp6QuantizeBlockAltC(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block)
{
  QuantizeBlock<false>(q, coeffs, levels, block, nullptr, 63);
}

void Vp6QuantizeBlockC(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                       uint16_t* zeroCounts)
{
  QuantizeBlock<true>(q, coeffs, levels, block, zeroCounts, 63);
}

const int16_t* Vp6ScanPositions()
{
  struct Table {
    // LastOutside reads this table with aligned 16-byte loads, which fault on an unaligned
    // address.
    alignas(16) int16_t of[64];
    Table()
    {
      // Inverts the zigzag table: the entry at a coefficient position is that position's scan
      // index.
      for (int i = 0; i < 64; ++i)
        of[Vp6ZigZag[i]] = int16_t(i);
    }
  };
  static const Table table;
  return table.of;
}

uint64_t Vp6NonZeroMaskC(const int16_t* levels)
{
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    mask |= uint64_t(levels[i] != 0) << i;
  return mask;
}

// Levels and coefficients are compared at equal indices, so the levels have to be in coefficient
// order, as Vp6QuantizeBlockAltC leaves them.
void Vp6QuantizationErrorC(const int16_t* coeffs, const int16_t* levels, const int16_t* dequant, uint32_t* error)
{
  uint32_t e = 0;
  int32_t d = levels[0] * dequant[0] - coeffs[0];
  e += static_cast<uint32_t>(d * d);
  for (int p = 1; p < 64; ++p) {
    // dequant[1] serves every AC position because Vp6BuildDequant gives them all the same value.
    d = levels[p] * dequant[1] - coeffs[p];
    e += static_cast<uint32_t>(d * d);
  }
  *error = 4 * e;
}
