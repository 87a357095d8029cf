// Pixel kernels of the VP6 encoder: each family's portable member (the reference) and the
// kernel table through which the encoder reaches them. One const table per processor variant
// (portable, MMX, MMX with SSE, SSE2), the one in use chosen once from the processor's
// features; every member of every table gives its portable member's bytes.
#pragma once
#include <cstdint>

#include "codecs/vp6/Vp6Memory.h"
#include "codecs/vp6/kernels/Vp6Scaler.h"

struct Vp6Quantizer {
  int32_t dcMultiplier;
  int32_t acMultiplier;
  int32_t dcRounding;
  int32_t acRoundingLuma;
  int32_t acRoundingChroma;
  int32_t dcZeroBin;
  int32_t acZeroBin;
  int32_t zeroRunBoost[64];
  int16_t dequant[64];
  int32_t quantIndex;
  int32_t builtIndex;
  int16_t acRounding16[8];
  int16_t acMultiplier16[8];
  int32_t acZeroBinLeast;  // the narrowest AC zero bin over every run length
};

// Frame buffers (border extension and copy).
void Vp6ExtendFrameBorders(Vp6FrameBuffer* frame);
void Vp6CopyFrame(const Vp6FrameBuffer* src, Vp6FrameBuffer* dst);

// Forward transform and quantisation.
void Vp6ForwardDctC(int16_t* input, int16_t* output);
void Vp6QuantizeBlockAltC(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block);
void Vp6QuantizeBlockC(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                       uint16_t* zeroCounts);
// The quantisers' common body: scan positions after `last` are taken to lie inside the
// narrowest zero bin (the caller has checked it), so they are zero without the arithmetic.
// With zero counts the levels are in scan order, without them in raster order.
void Vp6QuantizeBlockUpTo(const Vp6Quantizer* q, const int16_t* coeffs, int16_t* levels, uint8_t block,
                          uint16_t* zeroCounts, int last);
void Vp6QuantizationErrorC(const int16_t* coeffs, const int16_t* levels, const int16_t* dequant, uint32_t* error);
// Bit i set where levels[i] is not zero, for the 64 levels of a block.
uint64_t Vp6NonZeroMaskC(const int16_t* levels);
void Vp6BuildQuantizer(Vp6Quantizer* q);
void Vp6BuildDequant(Vp6Quantizer* q);
void Vp6UpdateQuantizer(Vp6Quantizer* q);

// Inverse transform: coefficients in scan order, residual in raster order.
void Vp6InverseDctDcOnlyC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual);
void Vp6InverseDctPartialC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual);
void Vp6InverseDctFullC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual);
// What the partial and full forms give for every sample of a block whose only non-zero
// coefficient is its DC (dequantised `dc`): the row pass leaves C4 x dc in all of row 0
// (cut to 16 bits), and the column pass the same product of that, rounded by 16ths. Unlike
// the DC-only form this is the full arithmetic, so it can stand in for it exactly.
inline int16_t Vp6InverseDcValue(int32_t dc)
{
  const int64_t c4 = 46341;
  const int16_t row = static_cast<int16_t>((dc * c4) >> 16);
  return static_cast<int16_t>((((row * c4) >> 16) + 8) >> 4);
}

// The partial forms' shortcut for a block whose positions 1 to 9 are zero (most blocks of an
// inter frame): fills the residual with Vp6InverseDcValue and answers true; false otherwise.
inline bool Vp6InverseDcOnlyShortcut(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  for (int i = 1; i < 10; ++i)
    if (coeffs[i] != 0)
      return false;
  const int16_t v = Vp6InverseDcValue(coeffs[0] * dequant[0]);
  for (int i = 0; i < 64; ++i)
    residual[i] = v;
  return true;
}

// Scan position of each raster position (the inverse of Vp6ZigZag).
const int16_t* Vp6ScanPositions();

// Prediction.
void Vp6FetchBlockC(const uint8_t* source, int16_t* prediction, int32_t stride);
void Vp6PredictBlockC(const uint8_t* a, const uint8_t* b, int16_t* prediction, int32_t stride, int xFraction,
                      int yFraction, int fourTap, int filterSet);

// Loop filter across one block edge of a 12-line area.
void Vp6FilterColumnEdgeC(int quantIndex, uint8_t* p, int32_t stride);
void Vp6FilterRowEdgeC(int quantIndex, uint8_t* p, int32_t stride);

// Block difference and reconstruction.
void Vp6SubtractBlockC(const uint8_t* src, const uint8_t* pred, int16_t* residual, int32_t srcStride,
                       int32_t predStride);
void Vp6FetchIntraBlockC(const uint8_t* src, int16_t* residual, int32_t stride);
void Vp6SubtractPrediction16C(const uint8_t* src, const int16_t* pred, int16_t* residual, int32_t stride);
void Vp6ReconstructFromReferenceC(uint8_t* out, const uint8_t* pred, const int16_t* residual, int32_t stride);
void Vp6ReconstructIntraC(uint8_t* out, const int16_t* residual, int32_t stride);
void Vp6ReconstructInterC(const int16_t* a, const int16_t* b, uint8_t* out, int32_t stride);

// Block errors.
uint32_t Vp6Sad16C(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t start,
                   uint32_t threshold);
uint32_t Vp6Sad8C(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t start,
                  uint32_t threshold);
uint32_t Vp6DifferenceVarianceC(const uint8_t* src, int32_t srcStride, const uint8_t* pred, int32_t predStride);
uint32_t Vp6SourceVariance16C(const uint8_t* src, int32_t stride);
uint32_t Vp6FrameVerticalActivityC(const uint8_t* src, int32_t stride);
uint32_t Vp6FieldVerticalActivityC(const uint8_t* src, int32_t stride);

// Two-tap prediction at a fractional position for the search (p2 is p1 moved toward the
// fraction), and its SAD against the source; fractions in eighths.
void Vp6SubpelFilterC(const uint8_t* p1, const uint8_t* p2, uint8_t* dst, int32_t stride, int fx, int fy);
uint32_t Vp6SubpelSad8C(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2, int32_t stride,
                        int fx, int fy, uint32_t threshold);
// The same over a 16x16 macroblock (its four 8x8 blocks' sums), without early exit.
uint32_t Vp6SubpelSad16C(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2, int32_t stride,
                         int fx, int fy);

// Processor features and clock.
void CpuFeatureFlags(int* mmx, int* sse, int* sse2);
uint32_t Vp6SnapCpuMhz(uint32_t measured);
uint32_t Vp6EstimateCpuMhz();               // 0 where there is no time-stamp counter
void Vp6ReadTimeStamp(uint32_t* value);     // low 32 bits of the time-stamp counter
extern uint32_t Vp6CpuMhz;

// The encoder's kernel table: every pixel kernel the encoder calls, one const table per
// variant.
typedef void (*Vp6ClearCpuStateFn)();
typedef void (*Vp6PredictBlockFn)(const uint8_t*, const uint8_t*, int16_t*, int32_t, int, int, int, int);
typedef void (*Vp6FilterEdgeFn)(int, uint8_t*, int32_t);
typedef void (*Vp6InverseDctFn)(const int16_t*, const int16_t*, int16_t*);
struct Vp6KernelTable {
  // Leaves the processor ready for floating point after the table's members (EMMS in the
  // SIMD tables); the encoder calls it before its floating-point passes.
  Vp6ClearCpuStateFn clearCpuState;
  void (*quantizeBlock)(const Vp6Quantizer*, const int16_t*, int16_t*, uint8_t, uint16_t*);
  void (*quantizeBlockAlt)(const Vp6Quantizer*, const int16_t*, int16_t*, uint8_t);
  void (*quantizationError)(const int16_t*, const int16_t*, const int16_t*, uint32_t*);
  uint64_t (*nonZeroMask)(const int16_t*);
  void (*forwardDct)(int16_t*, int16_t*);
  Vp6InverseDctFn inverseDct[65];
  void (*fetchIntraBlock)(const uint8_t*, int16_t*, int32_t);
  void (*subtractBlock)(const uint8_t*, const uint8_t*, int16_t*, int32_t, int32_t);
  void (*subtractPrediction16)(const uint8_t*, const int16_t*, int16_t*, int32_t);
  void (*reconstructInter)(const int16_t*, const int16_t*, uint8_t*, int32_t);
  void (*reconstructFromReference)(uint8_t*, const uint8_t*, const int16_t*, int32_t);
  void (*reconstructIntra)(uint8_t*, const int16_t*, int32_t);
  void (*fetchBlock)(const uint8_t*, int16_t*, int32_t);
  Vp6PredictBlockFn predictBlock;
  Vp6FilterEdgeFn filterColumnEdge;
  Vp6FilterEdgeFn filterRowEdge;
  uint32_t (*sad16)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint32_t, uint32_t);
  uint32_t (*sad8)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint32_t, uint32_t);
  uint32_t (*differenceVariance)(const uint8_t*, int32_t, const uint8_t*, int32_t);
  uint32_t (*sourceVariance16)(const uint8_t*, int32_t);
  uint32_t (*frameVerticalActivity)(const uint8_t*, int32_t);
  uint32_t (*fieldVerticalActivity)(const uint8_t*, int32_t);
  void (*subpelFilter)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int, int);
  uint32_t (*subpelSad8)(const uint8_t*, int32_t, const uint8_t*, const uint8_t*, int32_t, int, int, uint32_t);
  uint32_t (*subpelSad16)(const uint8_t*, int32_t, const uint8_t*, const uint8_t*, int32_t, int, int);
  Vp6ScalerKernels scaler;  // portable members in every table
};

// The tables, by the processor class they are for: MMX only; MMX and SSE (the MMX members
// with the SSE ones of the 8x8 SADs and the quantiser); SSE2.
enum class Vp6KernelVariant { Portable, Mmx, Sse, Sse2 };

// The variant's table, or null where this build has no such members or the processor cannot
// run them. The portable table is always there.
const Vp6KernelTable* Vp6KernelsFor(Vp6KernelVariant variant);
// The fastest variant this processor runs.
Vp6KernelVariant Vp6BestKernelVariant();
// The table in use: the portable one until Vp6GlobalInit (or a selection) chooses.
extern const Vp6KernelTable* g_Vp6ActiveKernels;
inline const Vp6KernelTable& Vp6Kernels()
{
  return *g_Vp6ActiveKernels;
}
// Chooses Vp6BestKernelVariant once per process (Vp6GlobalInit calls it).
void Vp6ChooseKernelsOnce();
// Puts the variant's table in use, after the one-time choice so that it stays; false
// (nothing changed) for a variant Vp6KernelsFor has no table for. For tests and benchmarks
// that compare the variants; no encoder may be running.
bool Vp6SelectKernels(Vp6KernelVariant variant);
Vp6KernelVariant Vp6ActiveKernelVariant();
const char* Vp6KernelVariantName(Vp6KernelVariant variant);
