// Token-bit estimate, reorder, recode loop and the frame body.
#include "codecs/vp6/Vp6FrameBody.h"

#include <utility>

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Macroblock.h"
#include "codecs/vp6/Vp6RateModel.h"
#include "codecs/vp6/Vp6Tables.h"

// Indexed by token. These are whole bits, so GroupBits adds them without scaling.
const uint8_t Vp6TokenExtraBits[12] = {0, 1, 1, 1, 1, 2, 3, 4, 5, 6, 12, 0};

namespace {

// The last rank in each band: rank 1 alone forms band 0, ranks 2 to 4 form band 1. The final 63
// ends the band search in Vp6ComputeReorder.
const uint8_t kBandBounds[16] = {1, 4, 10, 12, 15, 19, 21, 26, 28, 34, 36, 42, 48, 53, 57, 63};
const int kMaxPasses = 16;

// Bits of one group of token counts; stores each token's cost (1/64 bit, at least 1) in
// `costs`, or `empty` for every token of an empty group.
uint64_t GroupBits(const uint32_t* counts, int n, int highest, bool extra, uint16_t* costs, uint16_t empty)
{
  uint64_t total = 0;
  for (int i = 0; i < n; ++i)
    total += counts[i];
  // Also keeps the division below from a zero total.
  if (total == 0) {
    for (int i = 0; i < n; ++i)
      costs[i] = empty;
    return 0;
  }
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t p = uint64_t(counts[i]) * 255 / total;
    // A token that is rare or absent still gets a finite cost: 3 of 1000 scales to 0 and is raised
    // to 1.
    p = p < 1 ? 1 : (p > uint64_t(highest) ? uint64_t(highest) : p);
    const uint32_t cost = Vp6BitCostTable[p] / 4;
    costs[i] = static_cast<uint16_t>(cost < 1 ? 1 : cost);
    // The table counts in 1/256 bit, so the shift gives whole bits, while the division by 4 above
    // gives the stored 1/64 bit.
    bits += (uint64_t(counts[i]) * Vp6BitCostTable[p]) >> 8;
    if (extra)
      bits += uint64_t(counts[i]) * Vp6TokenExtraBits[i];
  }
  return bits;
}

}  // namespace

void Vp6ResetTokenCosts(Vp6Encoder* e)
{
  for (auto& plane : e->dcTokenCost)
    for (uint16_t& c : plane)
      c = 256;
  for (auto& plane : e->acTokenCost)
    for (auto& context : plane)
      for (auto& band : context)
        for (uint16_t& c : band)
          c = 256;
  for (auto& group : e->runTokenCost)
    for (uint16_t& c : group)
      c = 192;
}

uint32_t Vp6EstimateTokenBits(Vp6Encoder* e)
{
  uint64_t bits = 0;
  for (int plane = 0; plane < 2; ++plane) {
    // Each call also overwrites the token costs, so those from the pass just counted are in place
    // before another begins.
    bits += GroupBits(e->dcCounts[plane], 12, 254, true, e->dcTokenCost[plane], 256);
    for (int context = 0; context < 3; ++context)
      for (int band = 0; band < 6; ++band)
        bits += GroupBits(e->acCounts[plane][context][band], 12, 254, true, e->acTokenCost[plane][context][band], 256);
    // Zero runs are counted by position group (before or after scan index 6).
    bits += GroupBits(e->runCounts[plane], 64, 255, false, e->runTokenCost[plane], 192);
  }
  return bits > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bits);
}

void Vp6ComputeReorder(const Vp6Encoder* e, uint8_t reorder[64])
{
  const uint32_t blocks = static_cast<uint32_t>(e->mbRows * e->mbCols * 6);
  uint32_t score[64] = {};
  uint8_t order[63];
  for (int i = 1; i < 64; ++i) {
    // Zero counts are kept by raster position; the reorder table is by zig-zag index.
    const uint32_t counted = e->zeroCounts[Vp6ZigZag[i]];
    // The cap keeps the unsigned subtraction below from wrapping.
    const uint32_t zeros = counted < blocks ? counted : blocks;
    // The share of blocks with a nonzero value here, scaled to 255: 450 zeros in 600 blocks give
    // 63.
    score[i] = blocks ? (blocks - zeros) * 255 / blocks : 0;
    order[i - 1] = static_cast<uint8_t>(i);
  }
  // Stable insertion sort, highest score first.
  for (int a = 1; a < 63; ++a)
    for (int b = a; b > 0 && score[order[b]] > score[order[b - 1]]; --b) {
      const uint8_t t = order[b];
      order[b] = order[b - 1];
      order[b - 1] = t;
    }
  reorder[0] = 0;
  int band = 0;
  for (int rank = 1; rank <= 63; ++rank) {
    while (rank > kBandBounds[band])
      ++band;
    // Stores the band, not the rank: the coefficient ranked fifth gets band 2.
    reorder[order[rank - 1]] = static_cast<uint8_t>(band);
  }
}

namespace {

// Acceptable bits and the quantiser indices still open. Vp6RecodeFrame narrows the index range
// after each rejected pass.
struct RecodeBounds {
  int64_t low, high;
  int lowest, highest;
};

RecodeBounds Bounds(const Vp6Encoder* e)
{
  const int64_t target = e->frameTarget;
  RecodeBounds b;
  // Where `low` stays zero, as for key frames, a frame is never coded again for being too small.
  b.low = 0;
  if (e->keyFrame) {
    b.high = e->bufferModelOn && e->cappedBufferLevel >= e->optimalLevel ? target * 14 / 8 : target * 10 / 8;
    b.lowest = e->minQ > 20 ? e->minQ : 20;
  } else {
    b.lowest = e->minQ;
    if (!e->bufferModelOn || e->secondPass) {
      b.high = target * 14 / 8;
    } else {
      const bool belowOptimal = e->cappedBufferLevel < e->optimalLevel;
      const int64_t larger = target > e->frameBitsAverage ? target : e->frameBitsAverage;
      const int64_t allowed = e->maxAllowedDatarate > (belowOptimal ? 125 : 150) ? e->maxAllowedDatarate
                                                                                 : (belowOptimal ? 125 : 150);
      // For a target of 40000 below the optimal level, with an allowed rate of 100 and endUsage
      // other than 1, `high` is 50000 and `low` 15000.
      b.high = e->endUsage == 1 ? 2 * larger : target * allowed / 100;
      if (belowOptimal)
        b.low = target * 3 / 8;
      else
        b.low = e->endUsage == 1 ? target * 4 / 8 : target * 5 / 8;
    }
  }
  b.highest = e->maxQ < 60 ? e->maxQ : 60;
  return b;
}

// Number of started 6 % steps by which `bits` exceeds `high`.
int StartedSteps(int64_t bits, int64_t high)
{
  // 64 steps exceed the whole index range, so the minimum drops straight to baseQ.
  if (high <= 0)
    return 64;
  const int64_t over = (bits - high) * 100;
  const int64_t step = high * 6;
  // Rounds up: 11300 bits against 10000 are 13 % over, which makes 3 steps.
  return static_cast<int>((over + step - 1) / step);
}

}  // namespace

int Vp6RecodeFrame(Vp6Encoder* e, uint32_t* bitsOut)
{
  RecodeBounds b = Bounds(e);
  // A reference, so the count in the encoder stays current; Vp6EncodeFrameBody adds one more for
  // its token pass.
  int& passes = e->codingPasses;
  passes = 0;
  for (;;) {
    Vp6CodeFrameMacroblocks(e);
    ++passes;
    if (e->speedPreset == 2 && e->bufferModelOn) {
      // Real time with a buffer: one pass, no estimate; the lowest acceptable bits stand in.
      *bitsOut = static_cast<uint32_t>(b.low);
      return passes;
    }
    const int64_t bits = int64_t(Vp6EstimateTokenBits(e)) + e->headerBitsEstimate / 64;
    *bitsOut = bits > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(bits);
    const int q0 = e->quantizer.quantIndex;
    // A fixed quantiser (the first pass among them) is kept as it is.
    if (passes >= kMaxPasses || e->fixedQ >= 0)
      break;
    if (q0 == e->minQ && e->minQ > e->baseQ && bits > b.high) {
      // A frame stuck at the minimum index against a tight bound may lower the minimum.
      const int steps = StartedSteps(bits, b.high);
      const int lowered = e->minQ - steps < e->baseQ ? e->baseQ : e->minQ - steps;
      b.lowest -= e->minQ - lowered;
      b.lowest = b.lowest < 0 ? 0 : b.lowest;
      e->minQ = lowered;
    }
    // Accepts the frame when its size fits, or when the index can move no further in the direction
    // needed.
    if (!(bits > b.high && q0 > b.lowest) && (bits >= b.low || q0 >= b.highest))
      break;
    // The correction takes in the measured bits first, so that the search on the next line can use
    // it.
    Vp6UpdateCorrection(e, bits);
    int q = Vp6FindQuantiser(e, static_cast<int32_t>(e->keyFrame ? b.high : e->frameTarget));
    if (bits > b.high) {
      // A lower index spends fewer bits. The new index lies between the midpoint and q0 - 1: with
      // q0 at 40 and `lowest` at 20, that is 30 to 39. Halving the range guards against a poor
      // estimate.
      const int mid = (q0 + b.lowest) / 2;
      b.highest = q0 > 0 ? q0 - 1 : 0;
      q = q < mid ? mid : (q > b.highest ? b.highest : q);
    } else {
      // The mirror case: with q0 at 40 and `highest` at 60 the new index lies between 41 and 50.
      const int mid = (q0 + b.highest + 1) / 2;
      b.lowest = q0 < 63 ? q0 + 1 : 63;
      q = q < b.lowest ? b.lowest : (q > mid ? mid : q);
    }
    // Another pass at the same index would gain nothing.
    if (q == q0)
      break;
    e->quantizer.quantIndex = q;
    Vp6UpdateQuantizer(&e->quantizer);
  }
  return passes;
}

int Vp6EncodeFrameBody(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size)
{
  uint32_t bits = 0;
  Vp6RecodeFrame(e, &bits);
  // Must follow the recode loop, since the order is derived from the zero counts of the coded
  // frame.
  if (e->reorderAllowed && !e->errorResilient && e->speedPreset != 2) {
    Vp6ComputeReorder(e, e->proposedReorder);
    e->reorderThisFrame = 1;
    // The tokens were made with the previous order, so they are produced again to match the new
    // one.
    Vp6RetokeniseFrame(e);
    ++e->codingPasses;
  }
  // Other profiles keep the useHuffman setting they came with.
  if (e->profile == 0)
    e->useHuffman = bits > 72000;
  // On failure the function returns before the swap, so the last and golden frames stay as they
  // were.
  const int packed = Vp6PackBitstream(e, out, capacity, size);
  if (packed != 0)
    return packed;
  std::swap(e->lastFrame, e->newFrame);
  Vp6ExtendFrameBorders(&e->lastFrame);
  // Follows the swap because the golden frame has to take the picture just coded, which is now in
  // lastFrame.
  if (e->keyFrame || e->goldenRefresh)
    Vp6CopyFrame(&e->lastFrame, &e->goldenFrame);
  return 0;
}
