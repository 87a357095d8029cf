/*
 * Codes motion vectors as differences from a base vector and keeps the probabilities used for
 * that. For each macroblock and reference, the candidate search must run first, since it stores
 * the nearest vector from which the base is taken. The model writers turn the encoder's difference
 * counts into new probabilities and send them in a fixed order, changing the encoder's models
 * along with the stream. The cost table is computed by the same routine that writes vectors, so it
 * matches the real coding for the models in force when it was built.
 */
#include "codecs/vp6/Vp6VectorCoding.h"

#include <cstring>

#include "codecs/vp6/Vp6Tables.h"

namespace {

// New probabilities of one component with the 0 and 1 counts behind them, in update order:
// is-long, sign, short tree (7), long bits (8).
struct VectorStats {
  uint8_t q[17];
  uint32_t n0[17];
  uint32_t n1[17];
  bool valid[17];
};

void SetNode(VectorStats* s, int node, uint32_t zeros, uint32_t ones)
{
  s->n0[node] = zeros;
  s->n1[node] = ones;
  const uint32_t total = zeros + ones;
  s->valid[node] = total != 0;
  if (total) {
    // The share of zeros on a scale of 255, made even because seven bits are sent, and at least 1.
    // Three zeros and a single one give 765 / 4 = 191, then 190, sent as 95.
    uint32_t q = (zeros * 255 / total) & ~1u;
    s->q[node] = static_cast<uint8_t>(q < 1 ? 1 : q);
  }
}

void GatherVectorStats(const Vp6Encoder* e, int component, VectorStats* s)
{
  std::memset(s, 0, sizeof(*s));
  uint32_t shortCounts[8] = {};
  uint32_t bitCounts[8][2] = {};
  uint32_t shortTotal = 0, longTotal = 0, positive = 0, negative = 0;
  for (int i = 0; i < 510; ++i) {
    const uint32_t n = e->vectorDeltaCounts[component][i];
    if (!n)
      continue;
    const int d = i - 255;
    const int m = d < 0 ? -d : d;
    // A zero difference joins neither count, as it is written without a sign.
    if (d > 0)
      positive += n;
    else if (d < 0)
      negative += n;
    if (m < 8) {
      shortTotal += n;
      shortCounts[m] += n;
    } else {
      longTotal += n;
      for (int bit = 0; bit < 8; ++bit)
        bitCounts[bit][(m >> bit) & 1] += n;
    }
  }
  const uint32_t* h = shortCounts;
  SetNode(s, 0, shortTotal, longTotal);
  SetNode(s, 1, positive, negative);
  // Nodes 2 to 8 are the writer's tree[0] to tree[6]. A magnitude of 5 counts as a one at node 2,
  // a zero at node 6 and a one at node 7, the same decisions the writer makes for it.
  SetNode(s, 2, h[0] + h[1] + h[2] + h[3], h[4] + h[5] + h[6] + h[7]);
  SetNode(s, 3, h[0] + h[1], h[2] + h[3]);
  SetNode(s, 4, h[0], h[1]);
  SetNode(s, 5, h[2], h[3]);
  SetNode(s, 6, h[4] + h[5], h[6] + h[7]);
  SetNode(s, 7, h[4], h[5]);
  SetNode(s, 8, h[6], h[7]);
  for (int bit = 0; bit < 8; ++bit)
    SetNode(s, 9 + bit, bitCounts[bit][0], bitCounts[bit][1]);
}

uint8_t* ModelEntry(Vp6Encoder* e, int component, int node)
{
  if (node == 0)
    return &e->vectorIsLong[component];
  if (node == 1)
    return &e->vectorSign[component];
  if (node < 9)
    return &e->vectorShortTree[component][node - 2];
  return &e->vectorLongBits[component][node - 9];
}

void UpdateEntry(Vp6Encoder* e, const VectorStats& s, int component, int node)
{
  Vp6BoolCoder* coder = &e->coder1;
  uint8_t* current = ModelEntry(e, component, node);
  const int u = Vp6VectorUpdateProbs[component][node];
  bool update = false;
  if (s.valid[node]) {
    const int p = *current, q = s.q[node];
    const int64_t n0 = s.n0[node], n1 = s.n1[node];
    // The old cost of the counted decisions minus their new cost, brought from 1/256 bit to whole
    // bits. The products are 64-bit because large counts times a cost could overflow 32 bits.
    const int64_t savings = ((n0 * Vp6BitCostTable[p]) >> 8) - ((n0 * Vp6BitCostTable[q]) >> 8) -
                            ((n1 * Vp6BitCostTable[255 - q]) >> 8) + ((n1 * Vp6BitCostTable[255 - p]) >> 8);
    // What flagging an update costs over flagging none, plus a fixed 6. A saving equal to the
    // price keeps the old value.
    const int64_t price =
        static_cast<int64_t>((Vp6BitCostTable[255 - u] + 128) >> 8) - ((Vp6BitCostTable[u] + 128) >> 8) + 6;
    update = price < savings;
  }
  Vp6BoolEncode(coder, update, u);
  if (update) {
    // The model changes only together with a value in the stream; otherwise later vectors would be
    // coded with probabilities the stream does not carry.
    Vp6WriteLiteral(coder, s.q[node] >> 1, 7);
    *current = s.q[node];
  }
}

}  // namespace

void Vp6ResetVectorModels(Vp6Encoder* e)
{
  std::memcpy(e->vectorIsLong, Vp6DefaultVectorIsLong, sizeof(e->vectorIsLong));
  std::memcpy(e->vectorSign, Vp6DefaultVectorSign, sizeof(e->vectorSign));
  std::memcpy(e->vectorShortTree, Vp6DefaultVectorShortTree, sizeof(e->vectorShortTree));
  std::memcpy(e->vectorLongBits, Vp6DefaultVectorLongBits, sizeof(e->vectorLongBits));
}

int Vp6FindVectorCandidates(Vp6Encoder* e, int row, int col, int reference)
{
  // Which of the twelve neighbours qualify (the reference, a vector other than zero), as a
  // mask built without branches; the nearest is the first, the near one the first after it
  // with another vector.
  const Vp6MacroblockRecord* here = &e->macroblocks[Vp6GridIndex(e, row, col)];
  uint32_t qualifying = 0;
  for (int i = 0; i < 12; ++i) {
    const Vp6MacroblockRecord& mb = here[e->candidateRecordOffsets[i]];
    // The OR is zero only when both parts are zero.
    const bool moved = (mb.vector.x | mb.vector.y) != 0;
    qualifying |= uint32_t(Vp6ModeReference[mb.mode] == reference && moved) << i;
  }
  Vp6Vector nearest = {0, 0}, nearV = {0, 0};
  // 12 stands for no neighbour found, which also makes Vp6VectorBase return zero.
  int nearestIndex = 12;
  int found = 0;
  if (qualifying) {
    nearestIndex = __builtin_ctz(qualifying);
    nearest = here[e->candidateRecordOffsets[nearestIndex]].vector;
    found = 1;
    // Clearing the lowest set bit drops the nearest neighbour; the loop then visits the others in
    // order and skips repeats of its vector.
    for (uint32_t rest = qualifying & (qualifying - 1); rest; rest &= rest - 1) {
      const Vp6Vector v = here[e->candidateRecordOffsets[__builtin_ctz(rest)]].vector;
      if (v.x != nearest.x || v.y != nearest.y) {
        nearV = v;
        found = 2;
        break;
      }
    }
  }
  e->nearestVector[reference] = nearest;
  e->nearVector[reference] = nearV;
  e->nearestIndex[reference] = nearestIndex;
  // The result is 1 when no neighbour qualified, 2 when there is just a nearest vector and 0 when
  // there is also a near one.
  return found == 0 ? 1 : (found == 1 ? 2 : 0);
}

Vp6Vector Vp6VectorBase(const Vp6Encoder* e, int reference)
{
  // The nearest vector serves as base only when it came from one of the first two neighbours; one
  // found at index 2 or later leaves the base at zero.
  if (e->nearestIndex[reference] < 2)
    return e->nearestVector[reference];
  return Vp6Vector{0, 0};
}

// Writes the difference from base, or with a counting coder just adds up its cost. Magnitudes
// below 8 take the short tree, others the eight-bit form, so the difference must stay within 255
// either way.
void Vp6WriteVectorComponent(Vp6Encoder* e, Vp6BoolCoder* coder, int component, int value, int base)
{
  const bool count = coder->countOnly != 0;
  auto put = [&](int bit, int probability) {
    count ? Vp6BoolCost(coder, bit, probability) : Vp6BoolEncode(coder, bit, probability);
  };
  const int d = value - base;
  const int m = d < 0 ? -d : d;
  const uint8_t* tree = e->vectorShortTree[component];
  const uint8_t* bits = e->vectorLongBits[component];
  if (m < 8) {
    put(0, e->vectorIsLong[component]);
    put(m >> 2, tree[0]);
    if (m < 4) {
      put((m >> 1) & 1, tree[1]);
      put(m & 1, tree[m < 2 ? 2 : 3]);
    } else {
      put((m >> 1) & 1, tree[4]);
      put(m & 1, tree[m < 6 ? 5 : 6]);
    }
    if (m == 0)
      return;
  } else {
    put(1, e->vectorIsLong[component]);
    // Bit 3 comes last because it can be implied. If bits 4 to 7 are all 0, the long form already
    // means 8 to 15, so bit 3 is 1 and is left out. For 10 it is not sent; for 20 it follows as 0.
    static const int order[7] = {0, 1, 2, 7, 6, 5, 4};
    for (int bit : order)
      put((m >> bit) & 1, bits[bit]);
    if (m > 15)
      put((m >> 3) & 1, bits[3]);
  }
  put(d < 0, e->vectorSign[component]);
}

void Vp6WriteVector(Vp6Encoder* e, Vp6BoolCoder* coder, int x, int y, int mode)
{
  // Relies on Vp6FindVectorCandidates having run for this macroblock and this mode's reference;
  // otherwise the base belongs to another one.
  const Vp6Vector base = Vp6VectorBase(e, Vp6ModeReference[mode]);
  Vp6WriteVectorComponent(e, coder, 0, x, base.x);
  Vp6WriteVectorComponent(e, coder, 1, y, base.y);
}

void Vp6WriteVectorModels(Vp6Encoder* e)
{
  VectorStats stats[2];
  GatherVectorStats(e, 0, &stats[0]);
  GatherVectorStats(e, 1, &stats[1]);
  // The order is part of the stream: is-long and sign for both components, then both short trees,
  // then both sets of long bits.
  for (int component = 0; component < 2; ++component)
    for (int node = 0; node < 2; ++node)
      UpdateEntry(e, stats[component], component, node);
  for (int component = 0; component < 2; ++component)
    for (int node = 2; node < 9; ++node)
      UpdateEntry(e, stats[component], component, node);
  for (int component = 0; component < 2; ++component)
    for (int node = 9; node < 17; ++node)
      UpdateEntry(e, stats[component], component, node);
}

void Vp6WriteVectorModelsResilient(Vp6Encoder* e)
{
  VectorStats stats[2];
  GatherVectorStats(e, 0, &stats[0]);
  GatherVectorStats(e, 1, &stats[1]);
  Vp6BoolCoder* coder = &e->coder1;
  for (int component = 0; component < 2; ++component)
    for (int node = 0; node < 2; ++node) {
      uint8_t* current = ModelEntry(e, component, node);
      // Without any counted vectors the present value is sent again, so these four probabilities
      // are written in full every time.
      if (stats[component].valid[node])
        *current = stats[component].q[node];
      Vp6BoolEncode(coder, 1, Vp6VectorUpdateProbs[component][node]);
      Vp6WriteLiteral(coder, *current >> 1, 7);
    }
  // The remaining nodes are flagged as unchanged, and their models stay as they are.
  for (int component = 0; component < 2; ++component)
    for (int node = 2; node < 17; ++node)
      Vp6BoolEncode(coder, 0, Vp6VectorUpdateProbs[component][node]);
}

// Build again after the vector models change. Costs are for plain differences, with base 0, and
// stored at difference + 255 in quarters of the counter's unit.
void Vp6BuildVectorCostTable(Vp6Encoder* e)
{
  Vp6BoolCoder counter = {};
  counter.countOnly = 1;
  for (int component = 0; component < 2; ++component)
    for (int value = -255; value <= 255; ++value) {
      counter.cost = 0;
      Vp6WriteVectorComponent(e, &counter, component, value, 0);
      e->vectorCost[component][value + 255] = counter.cost / 4;
    }
}
