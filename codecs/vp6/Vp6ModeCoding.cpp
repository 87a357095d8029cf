/*
 * Keeps, for three contexts, a weight per mode for repeating the previous mode and one for
 * changing to the mode through a tree. Once a frame's modes are counted, Vp6WriteModeModels
 * chooses and signals the weights and derives the probabilities from them, so it has to run before
 * the modes themselves are written. Writing and costing a mode share one routine, and the cost
 * table is built by running that routine with a counting coder.
 */
#include "codecs/vp6/Vp6ModeCoding.h"

#include <cstring>

#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace {

// Row order of the weight arrays. The predefined sets store the pair the other way round, same
// first, so they are copied element by element.
enum { Tree = 0, Same = 1 };

// Adding 128 before the shift rounds to nearest: a table entry of 384 gives 2.
inline uint32_t WeightCost(int weight)
{
  return (Vp6BitCostTable[weight] + 128) >> 8;
}

// Cost of a context's counts under the given weights ([tree, same][mode]).
uint32_t CountsCost(const Vp6Encoder* e, int context, const uint8_t weights[2][10])
{
  uint32_t cost = 0;
  for (int mode = 0; mode < 10; ++mode)
    cost += WeightCost(weights[Same][mode]) * e->modeSameCount[context][mode] +
            WeightCost(weights[Tree][mode]) * e->modeTreeCount[context][mode];
  return cost;
}

// Price of one delta in the model decision, by the magnitude classes that Vp6WriteModeDelta
// distinguishes; 518 stands for the escape with its seven-bit literal.
uint32_t ModeDeltaCost(int delta)
{
  const int m = delta < 0 ? -delta : delta;
  if (m == 0)
    return 0;
  if (m == 4)
    return 68;
  if (m <= 12)
    return 69;
  if (m == 16)
    return 70;
  if (m <= 24)
    return 71;
  return 518;
}

// Change toward a target weight, a multiple of 4 toward zero, kept so the weight stays a byte.
int WeightChange(int current, int target)
{
  // Division truncates toward zero: from 10 toward 3 the change is -4, giving 6. From 0 toward 256
  // it starts at 256 and is cut to 252, since 256 would wrap to 0 in a byte.
  int change = (target - current) / 4 * 4;
  while (current + change > 255)
    change -= 4;
  while (current + change < 0)
    change += 4;
  return change;
}

void CodeMode(Vp6Encoder* e, Vp6BoolCoder* coder, int previousMode, int mode, int context, bool count)
{
  auto put = [&](int bit, int probability) {
    count ? Vp6BoolCost(coder, bit, probability) : Vp6BoolEncode(coder, bit, probability);
  };
  // A repeat costs just this flag. Otherwise the tree is walked with the probabilities of the
  // previous mode, in which that mode has no weight because the flag has already ruled it out.
  if (mode == previousMode) {
    put(1, e->modeSameProb[context][previousMode]);
    return;
  }
  put(0, e->modeSameProb[context][previousMode]);
  // path[0] is the number of steps; each step packs the tree node in its upper bits and the branch
  // to take in bit 0.
  const uint8_t* path = Vp6ModeTreePath[mode];
  for (int i = 1; i <= path[0]; ++i)
    put(path[i] & 1, e->modeTreeProb[context][previousMode][path[i] >> 1]);
}

}  // namespace

void Vp6ResetPredictionModels(Vp6Encoder* e)
{
  Vp6ResetVectorModels(e);
  std::memcpy(e->modeStats, Vp6DefaultModeStats, sizeof(e->modeStats));
  // Flat probabilities hold only until Vp6ModeStatsToProbs replaces them with ones derived from
  // the weights.
  std::memset(e->modeSameProb, 128, sizeof(e->modeSameProb));
  std::memset(e->modeTreeProb, 128, sizeof(e->modeTreeProb));
  for (int i = 0; i < e->gridCols * e->gridRows; ++i) {
    e->macroblocks[i] = Vp6MacroblockRecord();
    e->macroblocks[i].mode = Vp6Intra;
  }
}

// Turns weights into the probability of a 0 bit at the repeat flag and at the nine tree nodes. The
// groupings below have to agree with the paths in Vp6ModeTreePath, or modes would be coded with
// the wrong odds.
void Vp6ModeStatsToProbs(Vp6Encoder* e)
{
  for (int c = 0; c < 3; ++c) {
    for (int t = 0; t < 10; ++t) {
      uint32_t w[10];
      for (int k = 0; k < 10; ++k)
        w[k] = k == t ? 0 : 100u * e->modeStats[c][Tree][k];
      const uint32_t same = e->modeStats[c][Same][t];
      // A 0 bit means the mode changes, so the repeat share is subtracted: weights 49 for same and
      // 50 for tree give 255 - 12495 / 100 = 131.
      e->modeSameProb[c][t] = static_cast<uint8_t>(255 - (255 * same) / (1 + e->modeStats[c][Tree][t] + same));
      // The 1 added to the denominator avoids division by zero and keeps the result within 1..255.
      // Weights of 3 and 1, scaled to 300 and 100, give 1 + 76500 / 401 = 191.
      auto node = [](uint32_t num, uint32_t den) { return static_cast<uint8_t>(1 + 255 * num / (1 + den)); };
      const uint32_t s0234 = w[0] + w[2] + w[3] + w[4];
      const uint32_t s156789 = w[1] + w[5] + w[6] + w[7] + w[8] + w[9];
      uint8_t* p = e->modeTreeProb[c][t];
      p[0] = node(s0234, s0234 + s156789);
      p[1] = node(w[0] + w[2], s0234);
      p[2] = node(w[1] + w[7], s156789);
      p[3] = node(w[0], w[0] + w[2]);
      p[4] = node(w[3], w[3] + w[4]);
      p[5] = node(w[1], w[1] + w[7]);
      p[6] = node(w[5] + w[6], w[5] + w[6] + w[8] + w[9]);
      p[7] = node(w[5], w[5] + w[6]);
      p[8] = node(w[8], w[8] + w[9]);
    }
  }
}

// Expects a multiple of 4, as WeightChange produces: the escape for magnitudes above 24 sends the
// magnitude divided by 4, so 28 goes out as 7.
void Vp6WriteModeDelta(Vp6BoolCoder* coder, int delta)
{
  if (delta == 0) {
    Vp6BoolEncode(coder, 0, 205);
    return;
  }
  Vp6BoolEncode(coder, 1, 205);
  Vp6BoolEncode(coder, delta < 0, 128);
  const int m = delta < 0 ? -delta : delta;
  switch (m) {
  case 4:
    Vp6BoolEncode(coder, 0, 171);
    Vp6BoolEncode(coder, 1, 83);
    return;
  case 8:
    Vp6BoolEncode(coder, 0, 171);
    Vp6BoolEncode(coder, 0, 83);
    return;
  case 12:
    Vp6BoolEncode(coder, 1, 171);
    Vp6BoolEncode(coder, 0, 199);
    Vp6BoolEncode(coder, 1, 140);
    return;
  case 16:
  case 20:
  case 24:
    Vp6BoolEncode(coder, 1, 171);
    Vp6BoolEncode(coder, 0, 199);
    Vp6BoolEncode(coder, 0, 140);
    Vp6BoolEncode(coder, m == 16, 125);
    if (m != 16)
      Vp6BoolEncode(coder, m == 20, 104);
    return;
  default:
    Vp6BoolEncode(coder, 1, 171);
    Vp6BoolEncode(coder, 1, 199);
    Vp6WriteLiteral(coder, static_cast<uint32_t>(m >> 2), 7);
    return;
  }
}

void Vp6WriteModeModels(Vp6Encoder* e)
{
  Vp6BoolCoder* coder = &e->coder1;
  for (int c = 0; c < 3; ++c) {
    int bestSet = 0;
    uint32_t bestCost = 0;
    for (int set = 0; set < 16; ++set) {
      uint8_t weights[2][10];
      for (int mode = 0; mode < 10; ++mode) {
        weights[Same][mode] = Vp6PredefinedModeStats[c][set][mode][0];
        weights[Tree][mode] = Vp6PredefinedModeStats[c][set][mode][1];
      }
      const uint32_t cost = CountsCost(e, c, weights);
      if (set == 0 || cost < bestCost) {
        bestCost = cost;
        bestSet = set;
      }
    }
    uint32_t referenceCost = bestCost;
    const uint32_t currentCost = CountsCost(e, c, e->modeStats[c]);
    // The carried-over weights stay unless the best predefined set is clearly cheaper, by more
    // than about four steps of 64. Error-resilient coding always sends a set, so the model does
    // not rest on weights from earlier frames.
    if (!e->errorResilient && (currentCost >> 6) <= ((bestCost + 2) >> 6) + 4) {
      Vp6BoolEncode(coder, 0, 174);
      referenceCost = currentCost;
    } else {
      Vp6BoolEncode(coder, 1, 174);
      Vp6WriteLiteral(coder, static_cast<uint32_t>(bestSet), 4);
      for (int mode = 0; mode < 10; ++mode) {
        e->modeStats[c][Same][mode] = Vp6PredefinedModeStats[c][bestSet][mode][0];
        e->modeStats[c][Tree][mode] = Vp6PredefinedModeStats[c][bestSet][mode][1];
      }
    }

    // Starting at 1 keeps the divisions below defined when nothing was counted. With 99 modes
    // counted, 50 of one kind aim at (12800 + 50) / 100 = 128.
    uint32_t total = 1;
    for (int mode = 0; mode < 10; ++mode)
      total += e->modeSameCount[c][mode] + e->modeTreeCount[c][mode];
    int change[2][10];
    uint8_t proposed[2][10];
    uint32_t signalling = 0;
    for (int mode = 0; mode < 10; ++mode) {
      const int sameTarget = static_cast<int>((e->modeSameCount[c][mode] * 256 + total / 2) / total);
      const int treeTarget = static_cast<int>((e->modeTreeCount[c][mode] * 256 + total / 2) / total);
      change[Same][mode] = WeightChange(e->modeStats[c][Same][mode], sameTarget);
      change[Tree][mode] = WeightChange(e->modeStats[c][Tree][mode], treeTarget);
      for (int kind = 0; kind < 2; ++kind) {
        proposed[kind][mode] = static_cast<uint8_t>(e->modeStats[c][kind][mode] + change[kind][mode]);
        signalling += ModeDeltaCost(change[kind][mode]);
      }
    }
    const uint32_t newCost = CountsCost(e, c, proposed);
    // Both sides are rounded down to multiples of 64, so a gain within one step is ignored: 700
    // against 703 compares 640 with 640 and sends no deltas.
    if (((8 + signalling + newCost) & ~63u) < (referenceCost & ~63u)) {
      Vp6BoolEncode(coder, 1, 254);
      for (int mode = 0; mode < 10; ++mode) {
        Vp6WriteModeDelta(coder, change[Same][mode]);
        Vp6WriteModeDelta(coder, change[Tree][mode]);
      }
      // The stored weights must follow what was signalled, because the next frame's deltas start
      // from them.
      std::memcpy(e->modeStats[c], proposed, sizeof(proposed));
    } else {
      Vp6BoolEncode(coder, 0, 254);
    }
  }
  Vp6ModeStatsToProbs(e);
}

void Vp6WriteMode(Vp6Encoder* e, Vp6BoolCoder* coder, int previousMode, int mode, int context)
{
  CodeMode(e, coder, previousMode, mode, context, false);
}

void Vp6ModeCost(Vp6Encoder* e, Vp6BoolCoder* coder, int previousMode, int mode, int context)
{
  CodeMode(e, coder, previousMode, mode, context, true);
}

void Vp6BuildModeCostTable(Vp6Encoder* e)
{
  Vp6BoolCoder counter = {};
  for (int mode = 0; mode < 10; ++mode) {
    counter.cost = 0;
    Vp6ModeCost(e, &counter, mode, mode, 0);
    e->modeCost[mode][0] = counter.cost / 4;
    counter.cost = 0;
    Vp6ModeCost(e, &counter, mode == 0 ? 1 : 0, mode, 0);
    e->modeCost[mode][1] = counter.cost / 4;
  }
}

int Vp6PreviousCodedMode(const Vp6Encoder* e, int row, int col)
{
  if (col > 0)
    return e->macroblocks[Vp6GridIndex(e, row, col - 1)].mode;
  if (row > 0)
    return e->macroblocks[Vp6GridIndex(e, row - 1, e->mbCols - 1)].mode;
  return 0;
}

uint32_t Vp6MacroblockModeCost(Vp6Encoder* e, int row, int col, int mode)
{
  // Callers that need candidates of another reference must look them up after this call.
  Vp6FindVectorCandidates(e, row, col, 1);
  return Vp6ModeCostAfter(e, mode, Vp6PreviousCodedMode(e, row, col));
}
