// Coefficient-model updates at the start of the token data, in the normal and the
// error-resilient forms.
#include <cstring>

#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

// Turns the frame's token and run counts into branch probabilities, writes the changed ones to the
// bool coder and updates the encoder's own models to match. The counts first become a NodeStats: a
// proposed probability `q` per node, with the number of 0 and 1 decisions behind it.
// Vp6WriteCoeffModels then picks one of three writers, which all emit DC nodes, scan order, run
// nodes and AC nodes in that order, with a flag for every node whether it changes or not. The
// counts must be complete before the call, and the DC context probabilities are derived last, from
// the models just written.
struct NodeStats {
  uint8_t q[14];
  uint32_t n0[14];
  uint32_t n1[14];
};

inline uint32_t Cost(int p)
{
  return Vp6BitCostTable[p];
}

// Cost of the node's decisions under the current probability `p` minus their cost under `q`, so a
// positive result favours `q`. Probabilities are those of a 0, hence the `255 - p` for the ones.
// Each product is shifted down on its own, which makes the result a whole number.
int64_t Savings(int p, int q, uint32_t n0, uint32_t n1)
{
  const int64_t a = n0, b = n1;
  return ((a * Cost(p)) >> 8) - ((a * Cost(q)) >> 8) - ((b * Cost(255 - q)) >> 8) + ((b * Cost(255 - p)) >> 8);
}

// `part` of `whole` decisions took the 0 branch. An empty node keeps the `q` the caller preset.
// Rounding matters in the middle: 1 of 2 gives 127 truncated but 128 rounded.
void SetNode(NodeStats* s, int node, uint32_t part, uint32_t whole, bool rounded)
{
  s->n0[node] = part;
  s->n1[node] = whole - part;
  if (whole)
    s->q[node] = static_cast<uint8_t>(rounded ? (part * 255 + whole / 2) / whole : part * 255 / whole);
}

// Twelve token counts to eleven node probabilities and their 0/1 counts.
void TokenCountsToProbs(const uint32_t* c, NodeStats* s)
{
  std::memset(s, 0, sizeof(*s));
  std::memset(s->q, 128, sizeof(s->q));
  uint32_t total = 0;
  for (int t = 0; t < 12; ++t)
    total += c[t];
  // A context without tokens keeps 128 everywhere and zero counts, so its savings are zero and
  // UpdateNode leaves the model alone.
  if (total == 0)
    return;
  const uint32_t nonZero = total - c[Vp6ZeroToken] - c[Vp6EobToken];
  const uint32_t twoToFour = c[Vp6TwoToken] + c[Vp6ThreeToken] + c[Vp6FourToken];
  const uint32_t cats = nonZero - c[Vp6OneToken] - twoToFour;
  const uint32_t cat36 = cats - c[Vp6Cat1Token] - c[Vp6Cat2Token];
  SetNode(s, 0, c[Vp6ZeroToken] + c[Vp6EobToken], total, false);
  SetNode(s, 1, c[Vp6EobToken], c[Vp6EobToken] + c[Vp6ZeroToken], true);
  SetNode(s, 2, c[Vp6OneToken], nonZero, true);
  SetNode(s, 3, twoToFour, nonZero - c[Vp6OneToken], true);
  SetNode(s, 4, c[Vp6TwoToken], twoToFour, true);
  SetNode(s, 5, c[Vp6ThreeToken], c[Vp6ThreeToken] + c[Vp6FourToken], true);
  SetNode(s, 6, c[Vp6Cat1Token] + c[Vp6Cat2Token], cats, true);
  SetNode(s, 7, c[Vp6Cat1Token], c[Vp6Cat1Token] + c[Vp6Cat2Token], true);
  SetNode(s, 8, c[Vp6Cat3Token] + c[Vp6Cat4Token], cat36, true);
  SetNode(s, 9, c[Vp6Cat3Token], c[Vp6Cat3Token] + c[Vp6Cat4Token], true);
  SetNode(s, 10, c[Vp6Cat5Token], c[Vp6Cat5Token] + c[Vp6Cat6Token], true);
  for (int node = 0; node < 11; ++node) {
    // The bitstream carries a probability as its upper seven bits, so `q` is made even here, with
    // 1 in place of 0. For example 129 becomes 128 and is sent as 64, while 0 becomes 1 and is
    // sent as 0.
    int q = s->q[node];
    q = q == 0 ? 1 : (q == 255 ? 254 : q);
    q &= ~1;
    s->q[node] = static_cast<uint8_t>(q == 0 ? 1 : q);
  }
}

void RunCountsToProbs(const uint32_t* h, const uint8_t* current, NodeStats* s)
{
  std::memset(s, 0, sizeof(*s));
  // Nodes no run reaches keep their current probability, because SetNode skips them.
  std::memcpy(s->q, current, 14);
  uint32_t total = 0;
  for (int run = 1; run < 64; ++run)
    total += h[run];
  const uint32_t h12 = h[1] + h[2], h34 = h[3] + h[4], h56 = h[5] + h[6], h78 = h[7] + h[8];
  SetNode(s, 0, h12 + h34, total, false);
  SetNode(s, 1, h12, h12 + h34, false);
  SetNode(s, 2, h[1], h12, false);
  SetNode(s, 3, h[3], h34, false);
  SetNode(s, 4, h56 + h78, total - h12 - h34, false);
  SetNode(s, 5, h56, h56 + h78, false);
  SetNode(s, 6, h[5], h56, false);
  SetNode(s, 7, h[7], h78, false);
  for (int k = 0; k < 6; ++k) {
    uint32_t clear = 0, all = 0;
    // Runs of 9 and more are coded as the six bits of `run - 9`, one node per bit from the lowest.
    // A run of 14 gives 5, binary 101: it counts as a 1 in nodes 8 and 10 and as a 0 in nodes 9,
    // 11, 12 and 13.
    for (int run = 9; run < 64; ++run) {
      all += h[run];
      if (!(((run - 9) >> k) & 1))
        clear += h[run];
    }
    SetNode(s, 8 + k, clear, all, false);
  }
}

// Writes one node's update decision; answers whether it was updated.
bool UpdateNode(Vp6BoolCoder* coder, int p, const NodeStats& s, int node, int u, int margin)
{
  const int q = s.q[node];
  // The gain must exceed the price of a set flag plus the margin. As the comparison is strict and
  // in whole units, a margin of 6 asks for at least the 7 bits of the literal; the run nodes pass
  // 7 and so ask for one more. Storing the new value is left to the caller.
  const bool update = static_cast<int64_t>(Cost(255 - u) >> 8) + margin < Savings(p, q, s.n0[node], s.n1[node]);
  Vp6BoolEncode(coder, update, u);
  if (update)
    Vp6WriteLiteral(coder, static_cast<uint32_t>(q >> 1), 7);
  return update;
}

// Sends a node without weighing its cost. `value` has to be even or 1, since its lowest bit is not
// transmitted but the model stores it whole.
void SendNode(Vp6BoolCoder* coder, uint8_t* p, uint8_t value, int u)
{
  Vp6BoolEncode(coder, 1, u);
  Vp6WriteLiteral(coder, value >> 1, 7);
  *p = value;
}

void WriteScanOrder(Vp6Encoder* e, Vp6BoolCoder* coder)
{
  if (!e->reorderThisFrame || e->errorResilient) {
    Vp6BoolEncode(coder, 0, 128);
    return;
  }
  Vp6BoolEncode(coder, 1, 128);
  // Entry 0 belongs to the DC and is never sent. Only entries that differ from the current order
  // carry a value, in four bits, so a proposal must lie in 0..15. Each sent entry becomes the
  // baseline for later frames.
  for (int i = 1; i < 64; ++i) {
    if (e->proposedReorder[i] == e->scanReorder[i]) {
      Vp6BoolEncode(coder, 0, Vp6ReorderUpdateProbs[i]);
    } else {
      Vp6BoolEncode(coder, 1, Vp6ReorderUpdateProbs[i]);
      Vp6WriteLiteral(coder, e->proposedReorder[i], 4);
      e->scanReorder[i] = e->proposedReorder[i];
    }
  }
}

void WriteNormal(Vp6Encoder* e, Vp6BoolCoder* coder)
{
  uint8_t def[11];
  std::memset(def, 128, sizeof(def));
  NodeStats s;
  for (int plane = 0; plane < 2; ++plane) {
    if (e->keyFrame)
      std::memcpy(e->dcProbs[plane], def, 11);
    TokenCountsToProbs(e->dcCounts[plane], &s);
    // `def` chains the key-frame defaults: each update is also written there, so the next plane or
    // band starts from it. If luma node 2 is set to 90, chroma node 2 starts at 90 instead of 128
    // and costs only a 0 flag when that suits it. Inter frames start from the stored models and
    // don't read `def`.
    for (int node = 0; node < 11; ++node)
      if (UpdateNode(coder, e->dcProbs[plane][node], s, node, Vp6DcUpdateProbs[plane][node], 6))
        e->dcProbs[plane][node] = def[node] = s.q[node];
  }
  // The first frame's models are kept for WriteResilientKey, which restores them at later key
  // frames.
  if (e->errorResilient && e->framesCoded == 0)
    std::memcpy(e->savedDcProbs, e->dcProbs, sizeof(e->dcProbs));

  WriteScanOrder(e, coder);

  if (e->keyFrame)
    std::memcpy(e->runProbs, Vp6DefaultRunProbs, sizeof(e->runProbs));
  for (int group = 0; group < 2; ++group) {
    if (e->errorResilient) {
      for (int node = 0; node < 14; ++node)
        Vp6BoolEncode(coder, 0, Vp6RunUpdateProbs[group][node]);
      continue;
    }
    RunCountsToProbs(e->runCounts[group], e->runProbs[group], &s);
    for (int node = 0; node < 14; ++node)
      if (UpdateNode(coder, e->runProbs[group][node], s, node, Vp6RunUpdateProbs[group][node], 7)) {
        // RunCountsToProbs does not make its values even, so the bit lost in transmission is
        // cleared here before the model is stored.
        const int q = s.q[node] & ~1;
        e->runProbs[group][node] = static_cast<uint8_t>(q == 0 ? 1 : q);
      }
  }

  // The bitstream order is context, plane, band, while the models and counts are indexed plane
  // first. Only the update probabilities follow the bitstream order.
  for (int context = 0; context < 3; ++context)
    for (int plane = 0; plane < 2; ++plane)
      for (int band = 0; band < 6; ++band) {
        uint8_t* probs = e->acProbs[plane][context][band];
        TokenCountsToProbs(e->acCounts[plane][context][band], &s);
        if (e->keyFrame)
          std::memcpy(probs, def, 11);
        for (int node = 0; node < 11; ++node)
          if (UpdateNode(coder, probs[node], s, node, Vp6AcUpdateProbs[context][plane][band][node], 6))
            probs[node] = def[node] = s.q[node];
      }
  if (e->errorResilient && e->framesCoded == 0)
    std::memcpy(e->savedAcProbs, e->acProbs, sizeof(e->acProbs));
}

// Inter frame of an error-resilient stream: a fixed subset, always sent.
void WriteResilientInter(Vp6Encoder* e, Vp6BoolCoder* coder)
{
  NodeStats s;
  // Three luma and two chroma DC nodes are sent. With the five AC nodes chosen below, that makes
  // ten updates per frame, and a context without tokens sends 128.
  static const int dcNodes[2] = {3, 2};
  for (int plane = 0; plane < 2; ++plane) {
    TokenCountsToProbs(e->dcCounts[plane], &s);
    for (int node = 0; node < 11; ++node) {
      if (node < dcNodes[plane])
        SendNode(coder, &e->dcProbs[plane][node], s.q[node], Vp6DcUpdateProbs[plane][node]);
      else
        Vp6BoolEncode(coder, 0, Vp6DcUpdateProbs[plane][node]);
    }
  }
  Vp6BoolEncode(coder, 0, 128);
  for (int group = 0; group < 2; ++group)
    for (int node = 0; node < 14; ++node)
      Vp6BoolEncode(coder, 0, Vp6RunUpdateProbs[group][node]);
  // Leading bands and nodes sent per (context, plane).
  static const int bands[3][2] = {{1, 1}, {1, 0}, {1, 0}};
  static const int nodes[3][2] = {{1, 1}, {2, 0}, {1, 0}};
  for (int context = 0; context < 3; ++context)
    for (int plane = 0; plane < 2; ++plane)
      for (int band = 0; band < 6; ++band) {
        uint8_t* probs = e->acProbs[plane][context][band];
        TokenCountsToProbs(e->acCounts[plane][context][band], &s);
        for (int node = 0; node < 11; ++node) {
          const int u = Vp6AcUpdateProbs[context][plane][band][node];
          if (band < bands[context][plane] && node < nodes[context][plane])
            SendNode(coder, &probs[node], s.q[node], u);
          else
            Vp6BoolEncode(coder, 0, u);
        }
      }
}

// Later key frame of an error-resilient stream: the first frame's models are sent again.
void WriteResilientKey(Vp6Encoder* e, Vp6BoolCoder* coder)
{
  // Restored before anything is written, because the loops below send from the models themselves.
  std::memcpy(e->dcProbs, e->savedDcProbs, sizeof(e->dcProbs));
  std::memcpy(e->acProbs, e->savedAcProbs, sizeof(e->acProbs));
  std::memcpy(e->runProbs, Vp6DefaultRunProbs, sizeof(e->runProbs));
  uint8_t def[11];
  std::memset(def, 128, sizeof(def));
  for (int plane = 0; plane < 2; ++plane)
    for (int node = 0; node < 11; ++node) {
      const uint8_t p = e->dcProbs[plane][node];
      // The comparison is with the chained key-frame default, not with the previous frame's model,
      // as in WriteNormal. A value equal to the one carried over from the preceding plane or band
      // needs only a 0 flag.
      if (p != def[node]) {
        SendNode(coder, &e->dcProbs[plane][node], p, Vp6DcUpdateProbs[plane][node]);
        def[node] = p;
      } else {
        Vp6BoolEncode(coder, 0, Vp6DcUpdateProbs[plane][node]);
      }
    }
  Vp6BoolEncode(coder, 0, 128);
  for (int group = 0; group < 2; ++group)
    for (int node = 0; node < 14; ++node)
      Vp6BoolEncode(coder, 0, Vp6RunUpdateProbs[group][node]);
  for (int context = 0; context < 3; ++context)
    for (int plane = 0; plane < 2; ++plane)
      for (int band = 0; band < 6; ++band)
        for (int node = 0; node < 11; ++node) {
          uint8_t* probs = e->acProbs[plane][context][band];
          const int u = Vp6AcUpdateProbs[context][plane][band][node];
          if (probs[node] != def[node]) {
            SendNode(coder, &probs[node], probs[node], u);
            def[node] = probs[node];
          } else {
            Vp6BoolEncode(coder, 0, u);
          }
        }
}

}  // namespace

void Vp6DeriveDcContextProbs(Vp6Encoder* e)
{
  Vp6Kernels().clearCpuState();
  for (int plane = 0; plane < 2; ++plane)
    for (int c = 0; c < 3; ++c)
      for (int n = 0; n < 5; ++n) {
        // A factor scaled by 256, rounded, then an offset: with factor 256 and offset 0 a
        // probability of 100 stays 100. The clamp keeps the result in 1..255, as a zero would
        // leave one branch without a usable probability.
        int v = ((e->dcProbs[plane][n] * Vp6DcContextCoeffs[c][n][0] + 128) >> 8) + Vp6DcContextCoeffs[c][n][1];
        e->dcContextProbs[plane][c][n] = static_cast<uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v));
      }
}

// Starting point of a stream. The scan order has to be the default here because WriteScanOrder
// sends only differences from it.
void Vp6ResetCoeffModels(Vp6Encoder* e)
{
  std::memset(e->dcProbs, 128, sizeof(e->dcProbs));
  std::memset(e->acProbs, 128, sizeof(e->acProbs));
  std::memcpy(e->runProbs, Vp6DefaultRunProbs, sizeof(e->runProbs));
  std::memcpy(e->scanReorder, Vp6DefaultScanReorder, sizeof(e->scanReorder));
  Vp6DeriveDcContextProbs(e);
}

void Vp6WriteCoeffModels(Vp6Encoder* e)
{
  Vp6BoolCoder* coder = &e->coder1;
  // The first frame takes the normal path even in an error-resilient stream, since that is where
  // the saved models come from.
  if (e->errorResilient && e->framesCoded > 0)
    e->keyFrame ? WriteResilientKey(e, coder) : WriteResilientInter(e, coder);
  else
    WriteNormal(e, coder);
  Vp6DeriveDcContextProbs(e);
}
