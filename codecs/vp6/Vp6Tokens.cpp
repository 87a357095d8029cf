/*
 * Turns blocks of coefficient levels into token records, counts the tokens for the probability
 * models, and later codes the records with the bool coder. The token table and the scan order must
 * be built before the first block is tokenised. For each pass the counts are cleared, the blocks
 * append their records to the encoder's shared token array, and the runs still open are closed at
 * the end. The writer then walks the same records in the same order, rebuilding position and
 * context from the tokens alone, so both sides must agree on how a record advances the index.
 */
#include "codecs/vp6/Vp6Tokens.h"

#include <cstring>

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Tables.h"

Vp6TokenEntry Vp6TokenTable[4096];

void Vp6BuildTokenTable()
{
  for (int v = Vp6TokenValueMin; v <= Vp6TokenValueMax; ++v) {
    Vp6TokenEntry& entry = Vp6TokenTable[v + 2048];
    const int m = v < 0 ? -v : v;
    // The sign sits in bit 0 of extra and a category's offset above its base in the bits over it.
    // So -3 becomes token 3 with extra 1, and a negative value 2 above its category's base gets
    // extra 5.
    const int negative = v < 0;
    if (m == 0) {
      entry = {Vp6ZeroToken, 0};
    } else if (m <= 4) {
      entry = {static_cast<uint16_t>(m), static_cast<uint16_t>(negative)};
    } else {
      uint32_t token = Vp6Cat1Token;
      // Stopping at the last category keeps the token + 1 lookup away from the end-of-block entry,
      // which is no category.
      while (token < Vp6Cat6Token && m >= Vp6TokenCategoryBase[token + 1])
        ++token;
      entry = {static_cast<uint16_t>(token),
               static_cast<uint16_t>(((m - Vp6TokenCategoryBase[token]) << 1) | negative)};
    }
  }
}

// Sorts the coefficients by group, keeping zig-zag order within one; the DC stays first. Groups
// must be 0 to 15, or an entry would be left out. With groups 1, 0, 0 for indices 1 to 3 and 1 for
// the rest, the scan starts 0, 2, 3, 1, 4.
void Vp6BuildScanOrder(Vp6Encoder* e, const uint8_t* reorder)
{
  int n = 0;
  e->scan[n++] = 0;
  for (int group = 0; group < 16; ++group)
    for (int i = 1; i < 64; ++i)
      if (reorder[i] == group)
        e->scan[n++] = static_cast<uint8_t>(i);
  int largest = 0;
  for (int i = 0; i < 64; ++i) {
    e->scanIndexOf[e->scan[i]] = static_cast<uint8_t>(i);
    if (e->scan[i] > largest)
      largest = e->scan[i];
    // A running maximum: the highest zig-zag index among the first i + 1 scan entries, so a late
    // scan position never selects less than an earlier one. For the scan 0, 2, 3, 1 it is 0, 2, 3,
    // 3 before the version's addend.
    e->idctSelector[i] = static_cast<uint8_t>(largest + (e->bitstreamVersion > 6 ? 1 : 0));
  }
}

void Vp6ClearTokenCounts(Vp6Encoder* e)
{
  std::memset(e->dcCounts, 0, sizeof(e->dcCounts));
  std::memset(e->acCounts, 0, sizeof(e->acCounts));
  std::memset(e->dcCountsHuffman, 0, sizeof(e->dcCountsHuffman));
  std::memset(e->acCountsHuffman, 0, sizeof(e->acCountsHuffman));
  std::memset(e->runCounts, 0, sizeof(e->runCounts));
  std::memset(e->zeroCounts, 0, sizeof(e->zeroCounts));
  for (int plane = 0; plane < 2; ++plane) {
    // A head of -1 means that no run is open.
    e->dcRunHead[plane] = e->eobRunHead[plane] = -1;
    e->dcRunCount[plane] = e->eobRunCount[plane] = 0;
  }
  e->tokenCount = 0;
}

namespace {

// Stores the run's length in the extra field of its head record. Those are zero DC and
// end-of-block records, whose extra field the bool-coded path does not use.
void CloseRun(Vp6Encoder* e, int32_t* head, uint32_t* count)
{
  if (*head >= 0 && *count > 0)
    e->tokens[*head].extra = static_cast<uint16_t>(*count);
  *head = -1;
  *count = 0;
}

// Adds a block to a run of its plane; the first block of a run is its head.
bool ExtendRun(Vp6Encoder* e, int32_t* head, uint32_t* count, uint32_t record)
{
  const bool isHead = *head < 0;
  if (isHead) {
    *head = static_cast<int32_t>(record);
    *count = 0;
  }
  // The 74th block is still counted and then closes the run, so a head holds at most 74 and the
  // next block starts a new run.
  if (++*count > 73)
    CloseRun(e, head, count);
  return isHead;
}

}  // namespace

int Vp6TokeniseBlock(Vp6Encoder* e, const int16_t* zigZagLevels, int plane)
{
  return Vp6TokeniseBlockMasked(e, zigZagLevels, plane, Vp6Kernels().nonZeroMask(zigZagLevels));
}

int Vp6TokeniseBlockMasked(Vp6Encoder* e, const int16_t* zigZagLevels, int plane, uint64_t zigZagNonZero)
{
  // The non-zero levels moved to their scan indices, with a mask of those indices that finds
  // the last one and each zero run's end; positions outside the mask are never read.
  int16_t levels[64];
  levels[0] = zigZagLevels[0];
  uint64_t nonZero = zigZagNonZero & 1;
  for (uint64_t rest = zigZagNonZero & ~uint64_t(1); rest; rest &= rest - 1) {
    const int z = __builtin_ctzll(rest);
    const int i = e->scanIndexOf[z];
    levels[i] = zigZagLevels[z];
    nonZero |= uint64_t(1) << i;
  }
  Vp6TokenRecord* tokens = e->tokens;
  uint32_t n = e->tokenCount;
  // DC; the first record keeps the flags the caller stored.
  // Only the simple profile can code a frame's tokens with Huffman codes; the others need
  // neither their counts nor the block runs.
  const bool huffman = e->profile == 0;
  // The level must lie within -2048 to 2047, or the index leaves the table.
  const Vp6TokenEntry& dc = Vp6TokenTable[levels[0] + 2048];
  tokens[n].token = dc.token;
  tokens[n].extra = dc.extra;
  ++e->dcCounts[plane][dc.token];
  if (huffman && dc.token == Vp6ZeroToken) {
    // One Huffman token stands for the whole run, so just its head is counted.
    if (ExtendRun(e, &e->dcRunHead[plane], &e->dcRunCount[plane], n))
      ++e->dcCountsHuffman[plane][Vp6ZeroToken];
  } else if (huffman) {
    CloseRun(e, &e->dcRunHead[plane], &e->dcRunCount[plane]);
    ++e->dcCountsHuffman[plane][dc.token];
  }
  ++n;
  uint32_t context = Vp6NextContext(dc.token);

  const uint64_t ac = nonZero & ~uint64_t(1);
  // The guard is needed because the count of leading zeros is undefined for 0.
  const int last = ac ? 63 - __builtin_clzll(ac) : 0;
  if (last > 0) {
    if (huffman)
      CloseRun(e, &e->eobRunHead[plane], &e->eobRunCount[plane]);
    int i = 1;
    while (i <= last) {
      if (!((nonZero >> i) & 1)) {
        const int start = i;
        // A non-zero level remains at or before last, so the shifted mask is not 0. With levels at
        // 1 and 5, the run starting at 2 has length 3 and is stored as 2; the walk then moves on
        // by 1 + 2 to index 5.
        i += __builtin_ctzll(ac >> i);
        const int run = i - start;
        const int band = Vp6CoeffBand[start];
        tokens[n] = {static_cast<uint16_t>(Vp6ZeroToken), static_cast<uint16_t>(run - 1), 0, 0};
        ++e->acCounts[plane][context][band][Vp6ZeroToken];
        if (huffman)
          ++e->acCountsHuffman[plane][context][band][Vp6ZeroToken];
        // Runs starting at index 5 or below and later ones have separate statistics, the same
        // split the writer uses to pick its run probabilities.
        ++e->runCounts[start > 5 ? 1 : 0][run];
        ++n;
        context = 0;
        continue;
      }
      const Vp6TokenEntry& entry = Vp6TokenTable[levels[i] + 2048];
      const int band = Vp6CoeffBand[i];
      tokens[n] = {entry.token, entry.extra, 0, 0};
      ++e->acCounts[plane][context][band][entry.token];
      if (huffman)
        ++e->acCountsHuffman[plane][context][band][entry.token];
      ++n;
      context = Vp6NextContext(entry.token);
      ++i;
    }
  }
  // A block whose last coefficient is non-zero gets no end-of-block record; the walk stops by
  // itself at index 64.
  int eobIndex = 63;
  if (last < 63) {
    eobIndex = last + 1;
    const int band = Vp6CoeffBand[eobIndex];
    tokens[n] = {static_cast<uint16_t>(Vp6EobToken), 0, 0, 0};
    ++e->acCounts[plane][context][band][Vp6EobToken];
    // ExtendRun is reached only when the end comes at index 1, a block without AC levels. Those
    // blocks form runs, and just the head is counted.
    if (huffman && (eobIndex > 1 || ExtendRun(e, &e->eobRunHead[plane], &e->eobRunCount[plane], n)))
      ++e->acCountsHuffman[plane][context][band][Vp6EobToken];
    ++n;
  }
  e->tokenCount = n;
  return e->idctSelector[eobIndex];
}

// Call after the last block of a pass: until then an open run's length exists only in the
// encoder's counters.
void Vp6CloseBlockRuns(Vp6Encoder* e)
{
  for (int plane = 0; plane < 2; ++plane) {
    CloseRun(e, &e->dcRunHead[plane], &e->dcRunCount[plane]);
    CloseRun(e, &e->eobRunHead[plane], &e->eobRunCount[plane]);
  }
}

void Vp6WriteToken(Vp6BoolCoder* coder, const Vp6TokenRecord& record, const uint8_t* V, const uint8_t* T,
                   const uint8_t* R, int index, bool skipFirst)
{
  const uint32_t token = record.token;
  if (token == Vp6EobToken) {
    Vp6BoolEncode(coder, 0, T[0]);
    Vp6BoolEncode(coder, 0, T[1]);
    return;
  }
  if (token == Vp6ZeroToken) {
    Vp6BoolEncode(coder, 0, T[0]);
    // A DC zero needs one decision, as a block cannot end there. This return also comes before R
    // is used, which is null for the DC.
    if (index == 0)
      return;
    Vp6BoolEncode(coder, 1, T[1]);
    const uint32_t L = record.extra + 1;
    if (L <= 8) {
      // Runs 1..4 below node 1, runs 5..8 below node 5; then the pair and the member.
      const uint32_t r = (L - 1) & 3;
      const int node = L <= 4 ? 1 : 5;
      Vp6BoolEncode(coder, L > 4, R[0]);
      if (L > 4)
        Vp6BoolEncode(coder, 0, R[4]);
      Vp6BoolEncode(coder, r >> 1, R[node]);
      Vp6BoolEncode(coder, r & 1, R[node + 1 + (r >> 1)]);
    } else {
      Vp6BoolEncode(coder, 1, R[0]);
      Vp6BoolEncode(coder, 1, R[4]);
      // Lowest bit first: L = 12 sends 3 as 1, 1, 0, 0, 0, 0. The longest possible run, 62 zeros,
      // gives 53 and fits the six bits.
      for (int bit = 0; bit < 6; ++bit)
        Vp6BoolEncode(coder, ((L - 9) >> bit) & 1, R[8 + bit]);
    }
    return;
  }
  if (!skipFirst)
    Vp6BoolEncode(coder, 1, T[0]);
  if (token == Vp6OneToken) {
    Vp6BoolEncode(coder, 0, T[2]);
  } else {
    Vp6BoolEncode(coder, 1, T[2]);
    if (token <= Vp6FourToken) {
      Vp6BoolEncode(coder, 0, T[3]);
      Vp6BoolEncode(coder, token != Vp6TwoToken, T[4]);
      if (token != Vp6TwoToken)
        Vp6BoolEncode(coder, token == Vp6FourToken, V[5]);
    } else {
      Vp6BoolEncode(coder, 1, T[3]);
      if (token <= Vp6Cat2Token) {
        Vp6BoolEncode(coder, 0, V[6]);
        Vp6BoolEncode(coder, token == Vp6Cat2Token, V[7]);
      } else {
        Vp6BoolEncode(coder, 1, V[6]);
        if (token <= Vp6Cat4Token) {
          Vp6BoolEncode(coder, 0, V[8]);
          Vp6BoolEncode(coder, token == Vp6Cat4Token, V[9]);
        } else {
          Vp6BoolEncode(coder, 1, V[8]);
          Vp6BoolEncode(coder, token == Vp6Cat6Token, V[10]);
        }
      }
      const int bits = Vp6TokenValueBits[token];
      // Highest bit first, stopping above the sign in bit 0. With three value bits and a positive
      // offset of 5, extra is 10 and the bits sent are 1, 0, 1.
      for (int b = 0; b < bits; ++b)
        Vp6BoolEncode(coder, (record.extra >> (bits - b)) & 1, Vp6TokenValueProbs[token][b]);
    }
  }
  Vp6BoolEncode(coder, record.extra & 1, 128);
}

void Vp6WriteTokensBool(Vp6Encoder* e, Vp6BoolCoder* tokenCoder)
{
  Vp6WalkTokens(e, [e, tokenCoder](const Vp6TokenRecord& record, int plane, uint32_t context, int index,
                                   uint32_t previous) {
    if (index == 0) {
      Vp6WriteToken(tokenCoder, record, e->dcProbs[plane], e->dcContextProbs[plane][record.leftDc + record.aboveDc],
                    nullptr, 0, false);
      return;
    }
    const uint8_t* probs = e->acProbs[plane][context][Vp6CoeffBand[index]];
    // A zero run ends at a non-zero level, so the token after it needs no "not zero" decision. At
    // index 1 the previous token is the DC, and a zero DC says nothing about what follows, hence
    // index > 1.
    Vp6WriteToken(tokenCoder, record, probs, probs, e->runProbs[index < 6 ? 0 : 1], index,
                  index > 1 && previous == Vp6ZeroToken);
  });
}
