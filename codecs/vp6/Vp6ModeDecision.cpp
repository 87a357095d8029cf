// The rate-distortion decision over a frame: intra, the fixed-vector modes of both references,
// new vectors where the error warrants a search, and four vectors, each trial-coded.
#include "codecs/vp6/Vp6ModeDecision.h"

#include "codecs/vp6/Vp6FrameAnalysis.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6Macroblock.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6MotionSearch.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace {

// Rate credit by speed index, subtracted from the bits of a searched vector in TrySearch; low
// indices favour new vectors most.
const uint8_t kSpeedRateOffset[10] = {36, 15, 12, 4, 3, 2, 1, 0, 0, 0};
const uint8_t kDivisorTail[4] = {2, 1, 2, 4};  // Q 60..63
// Starting cost and value in ChooseBlockMode, high enough for an ordinary first candidate to
// replace it.
const uint32_t kUnset = 1u << 28;

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// The DC-prediction state one macroblock reads and leaves.
struct DcState {
  Vp6DcContext left[4];
  Vp6DcContext above[4];  // the column's two luma entries, U, V
  int16_t lastDc[3][3];
};

// The index mapping turns 0, 1, 2, 3 into blocks 0, 1, 4, 5: the two luma columns, then U and V.
// RestoreDc has to use the same mapping.
void SaveDc(Vp6Encoder* e, int col, DcState* s)
{
  for (int i = 0; i < 4; ++i) {
    s->left[i] = e->left[i];
    s->above[i] = Vp6AboveDcContext(e, col, i < 2 ? i : i + 2);
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r)
      s->lastDc[p][r] = e->lastDc[p][r];
}

void RestoreDc(Vp6Encoder* e, int col, const DcState& s)
{
  for (int i = 0; i < 4; ++i) {
    e->left[i] = s.left[i];
    Vp6AboveDcContext(e, col, i < 2 ? i : i + 2) = s.above[i];
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r)
      e->lastDc[p][r] = s.lastDc[p][r];
}

// Trial-codes one block with `mode` (its reference and residual form) and vector `v`,
// updating the DC-prediction state as the coding pass would.
void TrialCodeBlock(Vp6Encoder* e, int row, int col, int b, int mode, Vp6Vector v, uint32_t* rate,
                    uint32_t* distortion)
{
  const Vp6KernelTable& k = Vp6Kernels();
  const Vp6BlockPosition p = Vp6BlockAt(e, row, col, b);
  const int reference = Vp6ModeReference[mode];
  int16_t coeffs[64];
  Vp6TransformBlock(e, p, mode, v, coeffs);
  Vp6DcContext& left = Vp6LeftDcContext(e, b);
  Vp6DcContext& above = Vp6AboveDcContext(e, col, b);
  const int16_t predicted = Vp6PredictDc(e, p.plane, left, above, reference);
  // The prediction is in quantised units, so it is scaled by the DC step before subtraction. With
  // a step of 40, a DC of 1000 and a prediction of 20, 200 is left to quantise; if that gives
  // level 5, the DC stored below is 25.
  coeffs[0] = static_cast<int16_t>(coeffs[0] - predicted * e->quantizer.dequant[0]);
  int16_t levels[64];
  k.quantizeBlockAlt(&e->quantizer, coeffs, levels, static_cast<uint8_t>(b));
  // Vp6EstimateBlockBits indexes the token table with level + 2048, so this range keeps the index
  // within 0..4095.
  for (int16_t& level : levels)
    level = level > 2047 ? 2047 : (level < -2048 ? -2048 : level);
  Vp6EstimateBlockBits(e, levels, b < 4 ? 0 : 1, rate);
  uint32_t error = 0;
  // Distortion is measured on the coefficients against the dequantised levels, so a trial needs no
  // inverse transform or reconstruction.
  k.quantizationError(coeffs, levels, e->quantizer.dequant, &error);
  *distortion += error;
  const int16_t dc = static_cast<int16_t>(levels[0] + predicted);
  e->lastDc[p.plane][reference] = dc;
  // Later blocks predict their DC from these contexts, which is why the blocks of a macroblock are
  // tried in order.
  left = above = Vp6DcContext{static_cast<uint8_t>(levels[0] != 0), static_cast<uint8_t>(reference), dc};
}

// Zeroes both totals and sums the six blocks. The DC state is left as the last block made it, so
// the caller has to save or restore it.
void TrialCodeKeepingState(Vp6Encoder* e, int row, int col, const Vp6MacroblockRecord& mb, uint32_t* rate,
                           uint32_t* distortion)
{
  Vp6Vector vectors[6];
  Vp6MacroblockVectors(mb, vectors);
  *rate = *distortion = 0;
  for (int b = 0; b < 6; ++b)
    TrialCodeBlock(e, row, col, b, mb.mode, vectors[b], rate, distortion);
}

// Decides one macroblock. The constructor records the DC state its neighbours left, Decide seeds
// the best candidate with intra, and the Try methods trial-code alternatives from that same
// starting state and pass them to Offer. The winner's record and DC state are kept together, so
// that the state can be reinstated at the end without coding it again.
class CMacroblockDecision {
public:
  CMacroblockDecision(Vp6Encoder* e, int row, int col, int q, int previous)
      : m_e(e), m_row(row), m_col(col), m_q(q), m_previous(previous)
  {
    m_lambda = Vp6RateDistortionLambda(e, q);
    m_divisor = Vp6QLambdaDivisor(q);
    m_stride = e->source.yStride;
    // One offset, computed with the source stride, serves the source and both references, so the
    // three luma planes must share that stride.
    const int32_t offset = row * 16 * m_stride + col * 16;
    m_src = e->source.yPlane + offset;
    m_last = e->lastFrame.yPlane + offset;
    m_golden = e->goldenFrame.yPlane + offset;
    SaveDc(e, col, &m_start);
  }

  // Runs the decision; answers the inter error the macroblock adds.
  uint32_t Decide(uint32_t* intraErrorSum, int* previous);

private:
  // Has the side effect of looking up the candidates of reference 1 again.
  uint32_t Bits(int mode) { return Vp6MacroblockModeCost(m_e, m_row, m_col, mode); }
  // The product is formed in 64 bits before dividing. With lambda 100, divisor 2, rate 640 and
  // distortion 5000 the cost is 32000 + 5000 = 37000.
  uint64_t Cost(uint64_t rate, uint32_t distortion) const { return m_lambda * rate / m_divisor + distortion; }
  // Trial-codes `mb` from the macroblock's starting DC state; the state it leaves is in `after`.
  void Trial(const Vp6MacroblockRecord& mb, uint32_t* rate, uint32_t* distortion, DcState* after)
  {
    // Without this a candidate would predict its DC from the blocks of the candidate tried before
    // it.
    RestoreDc(m_e, m_col, m_start);
    TrialCodeKeepingState(m_e, m_row, m_col, mb, rate, distortion);
    SaveDc(m_e, m_col, after);
  }
  void Offer(const Vp6MacroblockRecord& mb, uint32_t error, uint64_t cost, uint32_t distortion, const DcState& after,
             bool costOnly);
  void TryFixed(int mode, Vp6Vector v, const uint8_t* ref, uint32_t errors[4]);
  // Trial-codes one mode with one vector; `extraRate` (mode and vector bits) joins its rate.
  void TryOneVector(int mode, Vp6Vector v, uint32_t error, int64_t extraRate);
  void TrySearch(int mode, int reference, bool exhaustiveAllowed);
  void TryFourVectors(bool hasNearest, bool hasNear, Vp6Vector nearest, Vp6Vector near);
  // One luma block of the four-vector candidate: mode, vector and the winner's distortion.
  uint32_t ChooseBlockMode(int b, bool hasNearest, bool hasNear, Vp6Vector nearest, Vp6Vector near,
                           uint8_t* blockMode, Vp6Vector* blockVector);

  Vp6Encoder* m_e;
  int m_row, m_col, m_q, m_previous;
  uint32_t m_lambda, m_divisor;
  int32_t m_stride;
  const uint8_t *m_src, *m_last, *m_golden;
  DcState m_start, m_bestDc;
  Vp6MacroblockRecord m_best = {};
  uint32_t m_bestError = 0;
  uint64_t m_bestCost = 0;
  uint32_t m_bestDistortion = 0;
  uint32_t m_fixedErrors[3][4] = {};  // block errors of InterNoVector, InterNearest, InterNear
};

// A candidate wins by lower cost or, unless costOnly is set, by less than half the error and less
// than half the distortion. Against cost 9000, error 8000 and distortion 6000, a candidate with
// 9500, 3900 and 2900 wins, and 9500 becomes the cost to beat. Ties keep the earlier candidate.
void CMacroblockDecision::Offer(const Vp6MacroblockRecord& mb, uint32_t error, uint64_t cost, uint32_t distortion,
                                const DcState& after, bool costOnly)
{
  const bool wins = cost < m_bestCost ||
                    (!costOnly && error < m_bestError / 2 && distortion < m_bestDistortion / 2);
  if (!wins)
    return;
  m_best = mb;
  m_bestError = error;
  m_bestCost = cost;
  m_bestDistortion = distortion;
  m_bestDc = after;
}

void CMacroblockDecision::TryFixed(int mode, Vp6Vector v, const uint8_t* ref, uint32_t errors[4])
{
  const uint32_t m = Bits(mode);
  // The per-block errors are left in `errors`, from which the four-vector trial later takes its
  // fixed-vector candidates.
  const uint32_t error = m_e->modeCostWeight * m + Vp6SelectedFourBlockError(m_e, m_src, ref, m_stride, v, errors);
  TryOneVector(mode, v, error, m);
}

void CMacroblockDecision::TryOneVector(int mode, Vp6Vector v, uint32_t error, int64_t extraRate)
{
  Vp6MacroblockRecord mb = {};
  mb.mode = static_cast<uint8_t>(mode);
  mb.vector = v;
  uint32_t rate, distortion;
  DcState after;
  Trial(mb, &rate, &distortion, &after);
  // The sum is signed because the speed credit can exceed the vector and mode bits; a negative
  // total counts as zero instead of wrapping to a huge rate.
  const int64_t total = int64_t(rate) + extraRate;
  Offer(mb, error, Cost(uint64_t(total < 0 ? 0 : total), distortion), distortion, after, false);
}

void CMacroblockDecision::TrySearch(int mode, int reference, bool exhaustiveAllowed)
{
  Vp6Encoder* e = m_e;
  const uint32_t m = Bits(mode);
  // Comes after Bits, whose own lookup is for reference 1, so that the latest lookup is for the
  // reference about to be searched.
  Vp6FindVectorCandidates(e, m_row, m_col, reference);
  uint32_t errors[4];
  Vp6Vector v;
  uint32_t searchError = Vp6SearchMacroblock(e, m_row, m_col, reference, Vp6SearchStep, &v, errors);
  // The exhaustive search runs only when both the step search and the best candidate so far are
  // above the threshold, and its vector is taken only if it lowers the error.
  if (exhaustiveAllowed && searchError > e->fullSearchThreshold && m_bestError > e->fullSearchThreshold) {
    Vp6Vector full;
    const uint32_t fullError = Vp6SearchMacroblock(e, m_row, m_col, reference, Vp6SearchExhaustive, &full, errors);
    if (fullError < searchError) {
      searchError = fullError;
      v = full;
    }
  }
  const uint32_t c = Vp6VectorCost(e, v, Vp6VectorBase(e, reference));
  // The weight of the vector bits grows with the error: a search error of 40960 adds 5 to
  // vectorCostWeight.
  const uint32_t error = e->modeCostWeight * m + searchError + (e->vectorCostWeight + (searchError >> 13)) * c;
  TryOneVector(mode, v, error, int64_t(c) + m - kSpeedRateOffset[Vp6SpeedIndex(e)]);
}

// Tries the zero, nearest, near and newly searched vectors for one luma block. The block starts
// from the DC state the previous block's winner left, and leaves its own winner's state for the
// next, so calls must go in block order.
uint32_t CMacroblockDecision::ChooseBlockMode(int b, bool hasNearest, bool hasNear, Vp6Vector nearest,
                                              Vp6Vector near, uint8_t* blockMode, Vp6Vector* blockVector)
{
  Vp6Encoder* e = m_e;
  uint64_t bestCost = kUnset;
  uint32_t bestValue = kUnset;
  DcState before, bestAfter;
  SaveDc(e, m_col, &before);
  bestAfter = before;
  *blockMode = Vp6InterNoVector;
  *blockVector = Vp6Vector{0, 0};
  const uint32_t modeBits = 128;  // the block's two-bit mode
  auto offer = [&](uint8_t mode, Vp6Vector v, uint32_t error, uint32_t extraRate) {
    RestoreDc(e, m_col, before);
    uint32_t rate = 0, distortion = 0;
    // Nearest and near are trial-coded as InterDelta with their vector passed in; the block's
    // chosen mode still records which of them it was, and only a new vector is charged vector
    // bits.
    TrialCodeBlock(e, m_row, m_col, b, mode == Vp6InterNoVector ? Vp6InterNoVector : Vp6InterDelta, v, &rate,
                   &distortion);
    const uint64_t cost = Cost(uint64_t(rate) + extraRate + modeBits, distortion);
    if (cost < bestCost || error < bestValue / 2) {
      bestCost = cost;
      bestValue = distortion;
      *blockMode = mode;
      *blockVector = v;
      SaveDc(e, m_col, &bestAfter);
    }
  };
  const uint32_t weightedBits = e->modeCostWeight * modeBits;
  offer(Vp6InterNoVector, Vp6Vector{0, 0}, m_fixedErrors[0][b] + weightedBits, 0);
  if (hasNearest)
    offer(Vp6InterNearest, nearest, m_fixedErrors[1][b] + weightedBits, 0);
  if (hasNear)
    offer(Vp6InterNear, near, m_fixedErrors[2][b] + weightedBits, 0);
  Vp6FindVectorCandidates(e, m_row, m_col, 1);
  Vp6Vector v;
  // The fixed vectors were tried first so that their best result can decide whether an exhaustive
  // search is worth its time.
  const int strategy = bestValue > e->fullBlockSearchThreshold ? Vp6SearchExhaustive : Vp6SearchStep;
  const uint32_t searchError = Vp6SearchBlock(e, m_row, m_col, b, strategy, &v);
  const uint32_t c = Vp6VectorCost(e, v, Vp6VectorBase(e, 1));
  uint32_t error = weightedBits + searchError;
  error += (e->vectorCostWeight + (error >> 13)) * c;
  offer(Vp6InterDelta, v, error, c);
  RestoreDc(e, m_col, bestAfter);
  return bestValue;
}

void CMacroblockDecision::TryFourVectors(bool hasNearest, bool hasNear, Vp6Vector nearest, Vp6Vector near)
{
  Vp6Encoder* e = m_e;
  const uint32_t m = Bits(Vp6InterFourVectors);
  const uint32_t m7 = e->modeCostWeight * m;
  // Skips the costly block searches when the best error is already no higher than the threshold
  // plus this mode's weighted bits.
  if (!(e->fourVectorThreshold + m7 < m_bestError))
    return;
  // The earlier trials left their own DC state behind, and block 0 must start from the neighbours'
  // state.
  RestoreDc(e, m_col, m_start);
  Vp6MacroblockRecord mb = {};
  mb.mode = Vp6InterFourVectors;
  uint32_t sum = 0;
  for (int b = 0; b < 4; ++b)
    sum += ChooseBlockMode(b, hasNearest, hasNear, nearest, near, &mb.blockModes[b], &mb.blockVectors[b]);
  mb.vector = mb.blockVectors[3];
  uint32_t rate, distortion;
  DcState after;
  // The block choices covered luma alone, so the whole macroblock is coded once more to include
  // chroma with its averaged vector.
  Trial(mb, &rate, &distortion, &after);
  Vp6FindVectorCandidates(e, m_row, m_col, 1);
  const Vp6Vector base = Vp6VectorBase(e, 1);
  // Adds the mode's bits and two bits for each of the four block modes, 512 in units of 1/64 bit.
  // Vector bits are added only for blocks with a new vector.
  uint64_t rate7 = uint64_t(rate) + m + 4 * 128;
  for (int b = 0; b < 4; ++b)
    if (mb.blockModes[b] == Vp6InterDelta)
      rate7 += Vp6VectorCost(e, mb.blockVectors[b], base);
  // `sum` holds block distortions, not search errors as for the other candidates, so this one can
  // win on cost alone.
  Offer(mb, m7 + sum, Cost(rate7, distortion), distortion, after, true);
}

uint32_t CMacroblockDecision::Decide(uint32_t* intraErrorSum, int* previous)
{
  Vp6Encoder* e = m_e;
  const bool recovery = e->recoveryFrame != 0;
  // The golden candidates are copied before the lookup for reference 1, which also supplies the
  // context passed on with the winner.
  Vp6FindVectorCandidates(e, m_row, m_col, 2);
  const Vp6Vector nearest2 = e->nearestVector[2], near2 = e->nearVector[2];
  const bool hasNearest2 = e->nearestIndex[2] < 12;
  // A zero near vector would only repeat the golden candidate without a vector.
  const bool hasNear2 = hasNearest2 && (near2.x != 0 || near2.y != 0);
  const int context = Vp6FindVectorCandidates(e, m_row, m_col, 1);
  const Vp6Vector nearest1 = e->nearestVector[1], near1 = e->nearVector[1];
  // Context 1 means no candidate and 0 means both; other values leave just the nearest.
  const bool hasNearest1 = context != 1, hasNear1 = context == 0;

  const uint32_t variance = Vp6Kernels().sourceVariance16(m_src, m_stride);
  *intraErrorSum += Clamp(variance >> 8, 100, 20000);
  const uint32_t intraBits = Bits(Vp6Intra);
  const uint32_t intraError = variance + e->modeCostWeight * intraBits;
  // Seeds the error the other candidates must beat. The bias is halved after an intra macroblock,
  // which makes staying intra easier.
  m_bestError = (intraError >> 7) * Vp6IntraScale(m_q) + (m_previous == Vp6Intra ? e->intraBias / 2 : e->intraBias);
  m_best = Vp6MacroblockRecord();
  m_best.mode = Vp6Intra;
  uint32_t rate, distortion;
  Trial(m_best, &rate, &distortion, &m_bestDc);
  m_bestCost = Cost(uint64_t(rate) + intraBits, distortion);
  m_bestDistortion = distortion;

  const Vp6Vector zero = {0, 0};
  uint32_t unused[4];
  // On a recovery frame the previous-frame modes are left out here and below, so only intra and
  // golden prediction remain.
  if (!recovery) {
    TryFixed(Vp6InterNoVector, zero, m_last, m_fixedErrors[0]);
    if (hasNearest1)
      TryFixed(Vp6InterNearest, nearest1, m_last, m_fixedErrors[1]);
    if (hasNear1)
      TryFixed(Vp6InterNear, near1, m_last, m_fixedErrors[2]);
  }
  TryFixed(Vp6GoldenNoVector, zero, m_golden, unused);
  if (hasNearest2)
    TryFixed(Vp6GoldenNearest, nearest2, m_golden, unused);
  if (hasNear2)
    TryFixed(Vp6GoldenNear, near2, m_golden, unused);

  // Buckets are 131072 wide, so an error of 300000 falls in bucket 2, and errors past bucket 127
  // share bucket 128. The count is taken before the searches and thus reflects the fixed
  // candidates.
  ++e->costHistogram[(m_bestError >> 17) > 127 ? 128 : (m_bestError >> 17)];

  if (!recovery && m_bestError > e->interSearchThreshold)
    TrySearch(Vp6InterDelta, 1, true);
  // An inter search that lowered the best error can make this one unnecessary, so the order
  // matters.
  if (m_bestError > e->goldenSearchThreshold)
    TrySearch(Vp6GoldenDelta, 2, false);
  if (!recovery)
    TryFourVectors(hasNearest1, hasNear1, nearest1, near1);

  // The last trial may have been a loser; the next macroblock has to predict from the winner's DC
  // values.
  RestoreDc(e, m_col, m_bestDc);
  return Vp6CountWinner(e, m_row, m_col, m_best, context, m_bestError, m_bestError, intraError, variance, previous);
}

}  // namespace

uint32_t Vp6QLambdaDivisor(int q)
{
  // The divisor is 1 below 60, then 2, 1, 2 and 4 for 60 to 63, and larger values use the last
  // entry.
  return q < 60 ? 1 : kDivisorTail[(q > 63 ? 63 : q) - 60];
}

// Adds the estimated token bits of one block to *rate and answers the number of scan positions up
// to the last nonzero level, at least 1 for the DC. Needs analysisScan to be filled in.
int Vp6EstimateBlockBits(const Vp6Encoder* e, const int16_t* levels, int plane, uint32_t* rate)
{
  uint32_t r = 0;
  const Vp6TokenEntry& dc = Vp6TokenTable[levels[0] + 2048];
  r += e->dcTokenCost[plane][dc.token] + 64u * Vp6TokenExtraBits[dc.token];
  uint32_t context = Vp6NextContext(dc.token);
  int last = 0;
  for (int i = 63; i > 0; --i)
    if (levels[e->analysisScan[i]] != 0) {
      last = i;
      break;
    }
  int i = 1;
  while (i <= last) {
    const int16_t level = levels[e->analysisScan[i]];
    if (level == 0) {
      const int start = i;
      // Stops without a bounds check because position `last` holds a nonzero level.
      while (levels[e->analysisScan[i]] == 0)
        ++i;
      // A run is charged one zero token, in the band where it starts, plus a run-length cost from
      // one of two tables. Zeros at positions 3 to 5 are a run of 3 from the first table.
      r += e->acTokenCost[plane][context][Vp6CoeffBand[start]][Vp6ZeroToken] +
           e->runTokenCost[start > 5 ? 1 : 0][i - start];
      context = 0;
      continue;
    }
    const Vp6TokenEntry& entry = Vp6TokenTable[level + 2048];
    r += e->acTokenCost[plane][context][Vp6CoeffBand[i]][entry.token] + 64u * Vp6TokenExtraBits[entry.token];
    context = Vp6NextContext(entry.token);
    ++i;
  }
  // A block whose last position is nonzero needs no end token. With only a DC, the token is
  // charged at position 1.
  if (last < 63)
    r += e->acTokenCost[plane][context][Vp6CoeffBand[last + 1]][Vp6EobToken];
  *rate += r;
  return last + 1;
}

// Leaves the DC state as it found it, so it can be called without disturbing the prediction of
// what is coded next.
void Vp6TrialCodeMacroblock(Vp6Encoder* e, int row, int col, const Vp6MacroblockRecord& mb, uint32_t* rate,
                            uint32_t* distortion)
{
  DcState saved;
  SaveDc(e, col, &saved);
  TrialCodeKeepingState(e, row, col, mb, rate, distortion);
  RestoreDc(e, col, saved);
}

void Vp6AnalyseFrameModes(Vp6Encoder* e, uint32_t* errorSum, uint32_t* intraErrorSum)
{
  // Composes the scan with the zig-zag table once per frame, so that the estimator finds a level
  // with a single lookup.
  for (int i = 0; i < 64; ++i)
    e->analysisScan[i] = Vp6ZigZag[e->scan[i]];
  Vp6UpdateQuantizer(&e->quantizer);
  Vp6ResetDcContexts(e);
  const int q = e->quantizer.quantIndex & 63;
  uint32_t inter = 0, intra = 0;
  int previous = 0;
  for (int row = 0; row < e->mbRows; ++row) {
    Vp6ResetLeftDcContexts(e);
    // Raster order is required: a decision uses the mode, vectors and DC state that earlier
    // macroblocks left.
    for (int col = 0; col < e->mbCols; ++col) {
      CMacroblockDecision decision(e, row, col, q, previous);
      inter += decision.Decide(&intra, &previous);
    }
  }
  *errorSum = inter;
  *intraErrorSum = intra;
}
