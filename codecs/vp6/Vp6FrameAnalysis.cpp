// The fast mode decision: for each macroblock, intra against the fixed-vector modes of both
// references, new vectors where the best cost warrants a search, and four vectors.
#include "codecs/vp6/Vp6FrameAnalysis.h"

#include <cstring>

#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6ModeDecision.h"
#include "codecs/vp6/Vp6MotionSearch.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace {

// Indexed by the quantiser index. The weights fall from 300 to 1, so a mode bit weighs most
// against the prediction error at low indices.
const uint16_t kModeCostWeight[64] = {300, 250, 200, 180, 170, 160, 150, 145, 140, 130, 120, 114, 110, 102, 98, 95,
                                      90,  85,  80,  78,  76,  74,  72,  70,  68,  64,  62,  58,  56,  54,  52, 50,
                                      49,  48,  47,  46,  45,  44,  43,  42,  41,  40,  39,  38,  37,  36,  35, 34,
                                      33,  33,  32,  31,  30,  27,  24,  19,  17,  15,  12,  9,   7,   4,   2,  1};
const uint16_t kFourVectorBase[8] = {250, 225, 210, 200, 195, 180, 165, 150};
const uint8_t kIntraBias[64] = {47, 46, 45, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 25, 24, 24,
                                23, 23, 22, 21, 21, 20, 19, 19, 18, 18, 17, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12,
                                12, 11, 11, 10, 9,  9,  9,  7,  6,  6,  5,  4,  4,  3,  3,  2,  1,  0,  0,  0};
// Covers indices 38 to 63 only; Vp6IntraScale subtracts 38 before the lookup, so an index above 63
// would read past the end.
const uint8_t kIntraScaleTail[26] = {126, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100,
                                     98,  94,  90,  88,  84,  80,  76,  72,  64,  56,  48,  32,  32};
// Indexed by coded vectors per ten counted macroblocks. It serves as a divisor, so many vectors in
// the last frame make vectors dearer in the next.
const uint16_t kVectorRate[12] = {650, 500, 400, 300, 250, 200, 150, 100, 75, 50, 14, 14};
const uint8_t kSpeedLambda[10] = {120, 125, 130, 140, 150, 165, 180, 195, 200, 220};
const uint16_t kQLambda[64] = {700, 650, 600, 550, 450, 450, 400, 375, 350, 325, 300, 275, 250, 225, 200, 190,
                               180, 170, 160, 151, 142, 134, 126, 119, 112, 106, 100, 95,  90,  85,  80,  75,
                               70,  66,  62,  58,  54,  50,  47,  44,  41,  38,  35,  33,  31,  29,  27,  25,
                               23,  21,  19,  17,  15,  13,  11,  9,   7,   5,   3,   2,   3,   1,   1,   1};
// Given to a search threshold to switch that search off: the comparison still runs, but only a
// cost above 2^28 would pass it.
const uint32_t kOff = 268435456;

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

int ClampSpeed(int speed, int top)
{
  return speed < 0 ? 0 : (speed > top ? top : speed);
}

// Adapts the real-time search level to the time left after the last macroblock pass.
void AdaptSearchLevel(Vp6Encoder* e)
{
  const uint32_t budget = Vp6AnalysisBudget(e);
  // Leaving here also keeps the unsigned subtraction below from wrapping.
  if (e->lastCodingTime >= budget) {
    e->searchLevel = 16;
    return;
  }
  const uint32_t rest = budget - e->lastCodingTime;
  const uint32_t avg = e->analysisTimeAverage;
  // A zero average means that no analysis time was noted since the level last changed, so the
  // level starts again from 4.
  if (avg == 0) {
    e->searchLevel = 4;
  } else if (rest < avg) {
    e->searchLevel += 3;
    // Times measured at the old level say nothing about the new one, so the average starts afresh.
    e->analysisTimeAverage = 0;
  } else if (uint64_t(rest) * 100 > uint64_t(avg) * 130) {
    // With an average of 10000 the level drops only when more than 13000 is left; from 10000 to
    // 13000 it stays. Raising by three and lowering by one makes the search speed up faster than
    // it slows down.
    e->searchLevel -= 1;
    e->analysisTimeAverage = 0;
  }
  e->searchLevel = e->searchLevel < 4 ? 4 : (e->searchLevel > 16 ? 16 : e->searchLevel);
}

struct Analysis {
  Vp6Encoder* e;
  int q;
  uint32_t interSum = 0;
  uint32_t intraSum = 0;
  // Mode of the macroblock decided just before in raster order, carried across row ends.
  // Vp6CountWinner updates it.
  int previous = 0;
};

void CountDelta(Vp6Encoder* e, Vp6Vector v, Vp6Vector base)
{
  // The offset of 255 maps a difference of -255 to index 0, so differences must not be smaller
  // than that.
  ++e->vectorDeltaCounts[0][v.x - base.x + 255];
  ++e->vectorDeltaCounts[1][v.y - base.y + 255];
  e->headerBitsEstimate += Vp6VectorCost(e, v, base);
}

void CountVector(Vp6Encoder* e, Vp6Vector v)
{
  auto& s = e->vectorStats;
  ++s.count;
  s.sumAbsX += v.x < 0 ? -v.x : v.x;
  s.sumAbsY += v.y < 0 ? -v.y : v.y;
  s.sumX += v.x;
  s.sumY += v.y;
  s.sumX2 += v.x * v.x;
  s.sumY2 += v.y * v.y;
}

// Candidates compete through `best`, which only falls: intra sets it, then come the fixed vectors,
// the searched vectors and four vectors. Each comparison is strict, so on a tie the earlier and
// cheaper candidate stays.
void DecideMacroblock(Analysis& a, int row, int col)
{
  Vp6Encoder* e = a.e;
  const int32_t stride = e->source.yStride;
  const int32_t offset = row * 16 * stride + col * 16;
  const uint8_t* src = e->source.yPlane + offset;
  const uint8_t* last = e->lastFrame.yPlane + offset;
  const uint8_t* golden = e->goldenFrame.yPlane + offset;
  const uint32_t lambda = e->modeCostWeight;
  const bool recovery = e->recoveryFrame != 0;

  const uint32_t variance = Vp6Kernels().sourceVariance16(src, stride);
  a.intraSum += Clamp(variance >> 8, 100, 20000);
  Vp6FindVectorCandidates(e, row, col, 2);
  // Reference 1 comes second because its return value is the context that selects the usable
  // candidates and the row of the mode statistics.
  const int context = Vp6FindVectorCandidates(e, row, col, 1);
  const Vp6Vector nearest1 = e->nearestVector[1], near1 = e->nearVector[1];
  const int nearestIndex1 = e->nearestIndex[1];
  // The candidates found above stand for the whole decision, so mode costs need only the
  // mode coded before this macroblock.
  const int previousCoded = Vp6PreviousCodedMode(e, row, col);
  auto bits = [&](int mode) { return Vp6ModeCostAfter(e, mode, previousCoded); };

  const uint32_t intraError = variance + lambda * bits(Vp6Intra);
  // At index 50 the scale is 100 and the bias 36864, so an intra error of 128000 becomes 1000 *
  // 100 + 36864 = 136864, or 118432 after an intra macroblock. The halved bias favours runs of
  // intra macroblocks. Shifting before multiplying keeps the product small.
  uint32_t best = (intraError >> 7) * Vp6IntraScale(a.q) + (a.previous == Vp6Intra ? e->intraBias / 2 : e->intraBias);
  Vp6MacroblockRecord chosen = {};
  chosen.mode = Vp6Intra;
  uint32_t errors[4];

  auto tryFixed = [&](int mode, Vp6Vector v, const uint8_t* ref) {
    const uint32_t modeCost = lambda * bits(mode);
    // Besides saving the error sum, this keeps best - modeCost from wrapping below zero.
    if (modeCost > best)
      return;
    // Only an error below best - modeCost wins, so the blocks after a larger sum are left out.
    const uint32_t cost = modeCost + Vp6SelectedFourBlockErrorBelow(e, src, ref, stride, v, best - modeCost);
    if (cost < best) {
      best = cost;
      chosen = Vp6MacroblockRecord();
      chosen.mode = static_cast<uint8_t>(mode);
      chosen.vector = v;
    }
  };
  // Context 1 offers no candidate vector, context 0 offers both, and any other value offers the
  // nearest one only.
  const bool hasNearest1 = context != 1, hasNear1 = context == 0;
  const Vp6Vector zero = {0, 0};
  // A recovery frame must not predict from the last frame, so only intra and the golden modes
  // compete; the search and four-vector steps below test the same flag.
  if (!recovery) {
    tryFixed(Vp6InterNoVector, zero, last);
    if (hasNearest1)
      tryFixed(Vp6InterNearest, nearest1, last);
    if (hasNear1)
      tryFixed(Vp6InterNear, near1, last);
  }
  const Vp6Vector nearest2 = e->nearestVector[2], near2 = e->nearVector[2];
  const bool hasNearest2 = e->nearestIndex[2] < 12;
  // A zero near vector would only repeat the prediction of the golden mode without a vector.
  const bool hasNear2 = hasNearest2 && (near2.x != 0 || near2.y != 0);
  tryFixed(Vp6GoldenNoVector, zero, golden);
  if (hasNearest2)
    tryFixed(Vp6GoldenNearest, nearest2, golden);
  if (hasNear2)
    tryFixed(Vp6GoldenNear, near2, golden);

  // Counts the cost before any search, in buckets of 131072, with bucket 128 taking all larger
  // ones; a cost of 300000 goes to bucket 2. In the real-time preset the next frame derives its
  // search threshold from these counts.
  ++e->costHistogram[(best >> 17) > 127 ? 128 : (best >> 17)];

  auto trySearch = [&](int mode, int reference) {
    Vp6Vector v;
    e->nearestIndex[1] = nearestIndex1;  // the mode-cost lookups refresh reference 1
    const uint32_t error = Vp6SearchMacroblock(e, row, col, reference, Vp6SearchStepThenExhaustive, &v, errors);
    const Vp6Vector base = Vp6VectorBase(e, reference);
    // The price of a vector grows with the error that remains: an error of 81920 adds 10 to the
    // weight.
    const uint32_t cost = error + lambda * bits(mode) + Vp6VectorCost(e, v, base) * (e->vectorCostWeight + (error >> 13));
    if (cost < best) {
      best = cost;
      chosen = Vp6MacroblockRecord();
      chosen.mode = static_cast<uint8_t>(mode);
      chosen.vector = v;
    }
  };
  if (!recovery && best > e->interSearchThreshold)
    trySearch(Vp6InterDelta, 1);
  // Tests `best` after the search in the last frame, so a good vector found there can spare the
  // golden search.
  if (best > e->goldenSearchThreshold)
    trySearch(Vp6GoldenDelta, 2);  // the golden candidates found above still stand

  const uint32_t fourBits = lambda * bits(Vp6InterFourVectors);
  if (!recovery && e->fourVectorThreshold + fourBits < best) {
    Vp6MacroblockRecord four = {};
    four.mode = Vp6InterFourVectors;
    // Four vectors win only while the block costs stay below `room`; once the blocks done
    // reach it, the others (and their searches) cannot change the outcome.
    const uint32_t room = best - e->fourVectorThreshold - fourBits;
    uint32_t sum = 0;
    for (int b = 0; b < 4 && sum < room; ++b) {
      const int32_t o = (b >> 1) * 8 * stride + (b & 1) * 8;
      uint32_t blockBest = Vp6BlockErrorAt(src + o, last + o, stride, zero);
      uint8_t blockMode = Vp6InterNoVector;
      Vp6Vector blockVector = zero;
      auto tryBlock = [&](uint8_t mode, Vp6Vector v) {
        const uint32_t err = Vp6BlockErrorAt(src + o, last + o, stride, v);
        if (err < blockBest) {
          blockBest = err;
          blockMode = mode;
          blockVector = v;
        }
      };
      if (hasNearest1)
        tryBlock(Vp6InterNearest, nearest1);
      if (hasNear1)
        tryBlock(Vp6InterNear, near1);
      if (blockBest > e->blockSearchThreshold) {
        // The block search and its vector base must start from this macroblock's own candidates
        // for reference 1, so both are put back first.
        e->nearestVector[1] = nearest1;
        e->nearestIndex[1] = nearestIndex1;
        Vp6Vector v;
        const uint32_t err = Vp6SearchBlock(e, row, col, b, blockBest <= e->fullBlockSearchThreshold, &v);
        const uint32_t cost = err + Vp6VectorCost(e, v, Vp6VectorBase(e, 1)) * (e->vectorCostWeight + (err >> 13));
        if (cost < blockBest) {
          blockBest = cost;
          blockMode = Vp6InterDelta;
          blockVector = v;
        }
      }
      four.blockModes[b] = blockMode;
      four.blockVectors[b] = blockVector;
      sum += blockBest;
    }
    // The record's own vector is that of the fourth block, so code that reads only `vector` sees
    // that one.
    four.vector = four.blockVectors[3];
    // When the loop above stopped early, `sum` has already reached `room`, so a record with
    // undecided blocks is never chosen.
    if (sum < room) {
      best = e->fourVectorThreshold + fourBits + sum;
      chosen = four;
    }
  }

  // For intra, `best` holds the scaled error plus the bias; the statistics need the plain error
  // with its mode bits.
  const uint32_t measure = chosen.mode == Vp6Intra ? intraError : best;
  a.interSum += Vp6CountWinner(e, row, col, chosen, context, measure, best, intraError, variance, &a.previous);
}

}  // namespace

uint32_t Vp6CountWinner(Vp6Encoder* e, int row, int col, const Vp6MacroblockRecord& chosen, int context,
                        uint32_t measure, uint32_t best, uint32_t intraError, uint32_t variance, int* previous)
{
  const uint32_t lambda = e->modeCostWeight;
  const int mode = chosen.mode;
  const uint32_t winnerBits = Vp6ModeCostAfter(e, mode, Vp6PreviousCodedMode(e, row, col));
  // Takes off the mode bits alone, so `measure` must include them or the unsigned difference
  // wraps. The cost of a searched vector stays in the result.
  const uint32_t inter = Clamp((measure - lambda * winnerBits) >> 8, 100, 20000);
  if (mode != Vp6InterNoVector && mode != Vp6Intra && mode != Vp6GoldenNoVector) {
    e->rawErrorSum += Clamp(variance >> 8, 100, 20000);
    e->clampedErrorSum += inter;
  }
  e->headerBitsEstimate += winnerBits;
  // Must run before *previous changes, since it separates a repeated mode from a changed one.
  ++(mode == *previous ? e->modeSameCount : e->modeTreeCount)[context][mode];
  *previous = mode;
  // The band leaves out the top and bottom rows: with 36 grid rows the bounds are 8 and 32, which
  // selects rows 5 to 28.
  const int bandTop = e->gridRows / 6 + 2, bandBottom = e->gridRows * 5 / 6 + 2;
  const bool inBand = row + 3 >= bandTop && row + 3 < bandBottom;
  // An inter macroblock also counts when its cost is high and intra would come within 2.5 times of
  // it: 40000 against an intra error of 90000 counts, since 180000 is below 200000. The products
  // are 64-bit because doubling could overflow.
  if (inBand && (mode == Vp6Intra || (best > 20480 && uint64_t(intraError) * 2 < uint64_t(best) * 5)))
    ++e->bandIntraCount;
  if (mode == Vp6InterDelta || mode == Vp6GoldenDelta) {
    // The vector base depends on the reference, so its candidates are looked up again before the
    // difference is counted.
    Vp6FindVectorCandidates(e, row, col, Vp6ModeReference[mode]);
    CountDelta(e, chosen.vector, Vp6VectorBase(e, Vp6ModeReference[mode]));
    ++e->vectorsCoded;
  }
  // Golden vectors are left out, so these sums describe motion against the last frame only.
  if (mode == Vp6InterDelta || mode == Vp6InterNearest || mode == Vp6InterNear)
    CountVector(e, chosen.vector);
  if (mode == Vp6InterFourVectors) {
    Vp6FindVectorCandidates(e, row, col, 1);
    for (int b = 0; b < 4; ++b)
      if (chosen.blockModes[b] == Vp6InterDelta) {
        CountDelta(e, chosen.blockVectors[b], Vp6VectorBase(e, 1));
        CountVector(e, chosen.blockVectors[b]);
        ++e->vectorsCoded;
      }
    // A flat 8 bits for the four block modes, in the 1/64 bit units that Vp6RecodeFrame divides
    // out.
    e->headerBitsEstimate += 512;
    // Counting four here matches the four vectors such a macroblock can add to vectorsCoded.
    e->macroblocksCoded += 4;
  } else {
    ++e->macroblocksCoded;
  }
  ++e->modeCounts[mode];
  // Stored for every mode, so that macroblocks decided later find the record in the grid.
  e->macroblocks[Vp6GridIndex(e, row, col)] = chosen;
  return inter;
}

uint32_t Vp6IntraScale(int q)
{
  return q <= 37 ? 128 : kIntraScaleTail[q - 38];
}

bool Vp6FullModeDecision(const Vp6Encoder* e)
{
  return e->speedPreset == 0 || e->speedPreset == 3;
}

int Vp6SpeedIndex(const Vp6Encoder* e)
{
  return e->speedPreset == 2 ? ClampSpeed(e->speed, 9) : 0;
}

uint32_t Vp6RateDistortionLambda(const Vp6Encoder* e, int q)
{
  // Index 0 at speed 0 gives 120 * 700 >> 7 = 656. At the highest indices the shift can leave
  // zero, which the next line raises to 1.
  const uint32_t lambda = (kSpeedLambda[Vp6SpeedIndex(e)] * kQLambda[q & 63]) >> 7;
  return lambda < 1 ? 1 : lambda;
}

uint32_t Vp6AnalysisBudget(const Vp6Encoder* e)
{
  const uint32_t rate = e->frameRate < 1 ? 1 : static_cast<uint32_t>(e->frameRate);
  // At 30 frames per second and speed 4 this is 33333 * 12 / 16, or 24999. Holding the speed at 15
  // or below leaves at least one sixteenth of the frame time.
  return ((1000000 / rate) * static_cast<uint32_t>(16 - ClampSpeed(e->speed, 15))) >> 4;
}

void Vp6SetAnalysisParameters(Vp6Encoder* e)
{
  const int q = e->quantizer.quantIndex & 63;
  // Reads the counts left by the previous frame, so it must come before they are cleared below.
  // Without counts the vector rate is 650.
  const uint32_t k = e->macroblocksCoded ? (e->vectorsCoded * 10) / e->macroblocksCoded : 0;
  const uint32_t vectorRate = e->macroblocksCoded ? kVectorRate[k > 11 ? 11 : k] : 650;
  e->vectorsCoded = e->macroblocksCoded = 0;
  e->modeCostWeight = kModeCostWeight[q] < 1 ? 1 : kModeCostWeight[q];
  // With 50 vectors over 100 macroblocks k is 5 and the rate 200; at index 20 the weight is then
  // 76 * 256 / 200 = 97.
  e->vectorCostWeight = (uint32_t(kModeCostWeight[q]) << 8) / vectorRate;
  e->intraBias = uint32_t(kIntraBias[q]) << 12;
  e->fourVectorThreshold = uint32_t(q < 8 ? kFourVectorBase[q] : kModeCostWeight[q]) << 12;
  e->wholePelStrategy = 0;
  e->halfPelRefine = 1;
  e->quarterPelRefine = 1;
  switch (e->speedPreset) {
  case 0:
    e->interSearchThreshold = 102400;
    e->goldenSearchThreshold = 102400;
    e->fullSearchThreshold = 1228800;
    e->blockSearchThreshold = 81920;
    e->fullBlockSearchThreshold = 163840;
    break;
  case 2: {
    AdaptSearchLevel(e);
    // The level is between 4 and 16 here, so golden and block searches are off in this preset, and
    // half-pel refinement ends at level 14.
    const int level = e->searchLevel;
    e->interSearchThreshold = 102400;
    e->goldenSearchThreshold = level > 2 ? kOff : 163840;
    e->fullSearchThreshold = 4096000;
    e->blockSearchThreshold = level > 3 ? kOff : 204800;
    e->fullBlockSearchThreshold = kOff;
    e->wholePelStrategy = level > 0;
    e->quarterPelRefine = level < 2;
    e->halfPelRefine = level < 14;
    if (level > 4) {
      // Signed: at level 5 the share is negative and the first bucket already meets it.
      const int64_t need = int64_t(e->gridRows - 4) * (e->gridCols - 4) * (level - 6);
      int64_t running = 0;
      uint32_t i = 0;
      for (; i < 128; ++i) {
        running += e->costHistogram[i];
        if (running * 10 > need)
          break;
      }
      // The upper edge of the bucket found, so costs within it are not searched. If the walk finds
      // no bucket, i is 128 and the threshold is 129 * 131072.
      e->interSearchThreshold = (i + 1) * 131072;
      e->fullSearchThreshold = level > 11 ? kOff : (i + 1) * 8388608;
    }
    break;
  }
  default:
    e->interSearchThreshold = 102400;
    e->goldenSearchThreshold = 102400;
    e->fullSearchThreshold = 4096000;
    e->blockSearchThreshold = 204800;
    e->fullBlockSearchThreshold = kOff;
    break;
  }
  // Cleared only now, after the real-time branch has read the previous frame's costs.
  std::memset(e->costHistogram, 0, sizeof(e->costHistogram));
  Vp6SelectFourBlockError(e);
}

uint32_t Vp6IntraMeasure(Vp6Encoder* e)
{
  // A key frame has no inter costs to count, so an even fill stands in for them when the next
  // real-time frame looks for its threshold.
  for (int i = 0; i < 128; ++i)
    e->costHistogram[i] = e->blockCount / 4;
  e->headerBitsEstimate = 0;
  uint32_t sum = 0;
  for (int row = 0; row < e->mbRows; ++row)
    for (int col = 0; col < e->mbCols; ++col) {
      // A fresh record also clears old vectors, so none from an earlier frame remains in the grid.
      e->macroblocks[Vp6GridIndex(e, row, col)] = Vp6MacroblockRecord();
      e->macroblocks[Vp6GridIndex(e, row, col)].mode = Vp6Intra;
      const uint8_t* src = e->source.yPlane + row * 16 * e->source.yStride + col * 16;
      sum += Clamp(Vp6Kernels().sourceVariance16(src, e->source.yStride) >> 8, 100, 20000);
    }
  return sum;
}

void Vp6AnalyseFrame(Vp6Encoder* e, uint32_t* interError, uint32_t* intraError)
{
  // Goes first because it uses up the counts of the previous frame and sets the weights that the
  // decisions below read.
  Vp6SetAnalysisParameters(e);
  std::memset(e->modeSameCount, 0, sizeof(e->modeSameCount));
  std::memset(e->modeTreeCount, 0, sizeof(e->modeTreeCount));
  std::memset(e->vectorDeltaCounts, 0, sizeof(e->vectorDeltaCounts));
  std::memset(e->modeCounts, 0, sizeof(e->modeCounts));
  std::memset(&e->vectorStats, 0, sizeof(e->vectorStats));
  e->headerBitsEstimate = 0;
  e->bandIntraCount = 0;
  e->rawErrorSum = e->clampedErrorSum = 0;
  // Mode and vector costs are looked up throughout the decision, so both tables are built before
  // either path starts.
  Vp6BuildModeCostTable(e);
  Vp6BuildVectorCostTable(e);
  if (Vp6FullModeDecision(e)) {
    Vp6AnalyseFrameModes(e, interError, intraError);
    return;
  }
  Analysis a;
  a.e = e;
  a.q = e->quantizer.quantIndex & 63;
  // Raster order matters: each decision uses the mode before it and the records already stored in
  // the grid.
  for (int row = 0; row < e->mbRows; ++row)
    for (int col = 0; col < e->mbCols; ++col)
      DecideMacroblock(a, row, col);
  *interError = a.interSum;
  *intraError = a.intraSum;
}

void Vp6NoteAnalysisTime(Vp6Encoder* e, uint32_t elapsed)
{
  // Each new time has a weight of one eighth: 8000 followed by 16000 gives 9000. After a reset to
  // zero the first time is taken whole.
  e->analysisTimeAverage = e->analysisTimeAverage ? (e->analysisTimeAverage * 7 + elapsed) >> 3 : elapsed;
}
