/*
 * Turns the coefficient and run probabilities into Huffman codes and writes the token records with
 * them. Vp6WriteTokensHuffman first rebuilds every table from the current models, then walks the
 * tokens and picks a code set for each by plane, context and coefficient position. Probabilities
 * become integer frequencies, and frequencies become codes through a sorted list with fixed tie
 * handling. Since the codes are not sent, rounding and tie order are part of the format: changing
 * either gives different codes from the same models.
 */
#include "codecs/vp6/Vp6Huffman.h"

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

// Multiplies the probabilities along each token's path through the decision tree, with 255 - p for
// the other branch. Every product is cut to 8 bits at once, so the order of the multiplications
// matters. With p[0] and p[1] both 128 the end-of-block token gets 16384 >> 8 = 64.
void TokenFrequencies(const uint8_t* p, uint32_t* f)
{
  f[Vp6EobToken] = (p[0] * p[1]) >> 8;
  f[Vp6ZeroToken] = ((255 - p[1]) * p[0]) >> 8;
  f[Vp6OneToken] = (p[2] * (255 - p[0])) >> 8;
  const uint32_t a = ((255 - p[2]) * (255 - p[0])) >> 8;
  const uint32_t b = (p[3] * a) >> 8;
  f[Vp6TwoToken] = (p[4] * b) >> 8;
  const uint32_t c = ((255 - p[4]) * b) >> 8;
  f[Vp6ThreeToken] = (p[5] * c) >> 8;
  f[Vp6FourToken] = ((255 - p[5]) * c) >> 8;
  const uint32_t d = ((255 - p[3]) * a) >> 8;
  const uint32_t e = (p[6] * d) >> 8;
  f[Vp6Cat1Token] = (p[7] * e) >> 8;
  f[Vp6Cat2Token] = ((255 - p[7]) * e) >> 8;
  const uint32_t ff = ((255 - p[6]) * d) >> 8;
  const uint32_t g = (p[8] * ff) >> 8;
  f[Vp6Cat3Token] = (p[9] * g) >> 8;
  f[Vp6Cat4Token] = ((255 - p[9]) * g) >> 8;
  const uint32_t h = ((255 - p[8]) * ff) >> 8;
  f[Vp6Cat5Token] = (p[10] * h) >> 8;
  f[Vp6Cat6Token] = ((255 - p[10]) * h) >> 8;
}

// Same method for zero runs: f[0] to f[7] stand for runs of 1 to 8, and f[8] for all longer ones.
void RunFrequencies(const uint8_t* p, uint32_t* f)
{
  const uint32_t a = (p[0] * p[1]) >> 8;
  f[0] = (p[2] * a) >> 8;
  f[1] = ((255 - p[2]) * a) >> 8;
  const uint32_t b = ((255 - p[1]) * p[0]) >> 8;
  f[2] = (p[3] * b) >> 8;
  f[3] = ((255 - p[3]) * b) >> 8;
  const uint32_t c = ((255 - p[0]) * p[4]) >> 8;
  const uint32_t d = (c * p[5]) >> 8;
  f[4] = (p[6] * d) >> 8;
  f[5] = ((255 - p[6]) * d) >> 8;
  const uint32_t e = (c * (255 - p[5])) >> 8;
  f[6] = (p[7] * e) >> 8;
  f[7] = ((255 - p[7]) * e) >> 8;
  f[8] = ((255 - p[0]) * (255 - p[4])) >> 8;
}

void PutCode(Vp6BitWriter* w, const Vp6HuffmanCode& code)
{
  Vp6PutBits(w, code.code, static_cast<int>(code.length));
}

// Block-run count n (1..74).
void PutBlockRun(Vp6BitWriter* w, uint32_t n)
{
  if (n <= 2) {
    Vp6PutBits(w, n - 1, 2);
  } else if (n <= 6) {
    Vp6PutBits(w, 2, 2);
    Vp6PutBits(w, n - 3, 2);
  } else if (n <= 10) {
    Vp6PutBits(w, 6, 3);
    Vp6PutBits(w, n - 7, 2);
  } else {
    Vp6PutBits(w, 7, 3);
    Vp6PutBits(w, n - 11, 6);
  }
}

}  // namespace

// Repeatedly joins the two least frequent nodes. An entry goes in front of others of equal
// frequency, so the latest comes out first. Frequencies 1, 1, 2 give symbol 1 the code 00, symbol
// 0 the code 01 and symbol 2 the code 1.
void Vp6BuildHuffmanCodes(const uint32_t* frequencies, int n, Vp6HuffmanCode* codes)
{
  // Nodes 0..n-2 are internal (0 the root); leaves are n-1+symbol.
  struct Entry {
    uint32_t frequency;
    int node;
  };
  Entry list[12];
  int length = 0;
  auto insert = [&](uint32_t frequency, int node) {
    int at = 0;
    while (at < length && list[at].frequency < frequency)
      ++at;
    for (int i = length; i > at; --i)
      list[i] = list[i - 1];
    list[at] = {frequency, node};
    ++length;
  };
  // A frequency truncated to 0 counts as 1.
  for (int s = 0; s < n; ++s)
    insert(frequencies[s] ? frequencies[s] : 1, n - 1 + s);
  int left[11], right[11];
  // Internal nodes are numbered downwards, so the last join makes node 0, the root where the walk
  // below starts.
  for (int next = n - 2; next >= 0; --next) {
    const Entry a = list[0], b = list[1];
    for (int i = 2; i < length; ++i)
      list[i - 2] = list[i];
    length -= 2;
    left[next] = a.node;
    right[next] = b.node;
    insert(a.frequency + b.frequency, next);
  }
  struct Walk {
    int node;
    uint32_t code;
    uint32_t depth;
  };
  // Each step pops one node and pushes at most two, so 12 leaves never need more than 12 entries.
  Walk stack[24];
  int top = 0;
  stack[top++] = {0, 0, 0};
  while (top) {
    const Walk w = stack[--top];
    if (w.node >= n - 1) {
      codes[w.node - (n - 1)] = {w.code, w.depth};
      continue;
    }
    stack[top++] = {left[w.node], w.code << 1, w.depth + 1};
    stack[top++] = {right[w.node], (w.code << 1) | 1, w.depth + 1};
  }
}

void Vp6BuildHuffmanTables(Vp6Encoder* e)
{
  uint32_t f[12];
  for (int plane = 0; plane < 2; ++plane) {
    TokenFrequencies(e->dcProbs[plane], f);
    Vp6BuildHuffmanCodes(f, 12, e->dcCodes[plane]);
    for (int context = 0; context < 3; ++context)
      for (int band = 0; band < 4; ++band) {
        // The code tables are indexed context first, the probabilities plane first.
        TokenFrequencies(e->acProbs[plane][context][band], f);
        Vp6BuildHuffmanCodes(f, 12, e->acCodes[context][plane][band]);
      }
  }
  for (int group = 0; group < 2; ++group) {
    RunFrequencies(e->runProbs[group], f);
    Vp6BuildHuffmanCodes(f, 9, e->runCodes[group]);
  }
}

void Vp6WriteTokenHuffman(Vp6BitWriter* w, const Vp6TokenRecord& record, const Vp6HuffmanCode* codes,
                          const Vp6HuffmanCode* runCodes, int index)
{
  const uint32_t token = record.token;
  // Empty blocks are coded as runs: a zero at the DC, or an end of block at index 0 or 1, writes
  // its code and count only in the record that carries the count in extra. With extra 0 nothing is
  // written.
  if (token == Vp6ZeroToken && index == 0) {
    if (record.extra) {
      PutCode(w, codes[Vp6ZeroToken]);
      PutBlockRun(w, record.extra);
    }
    return;
  }
  if (token == Vp6EobToken) {
    if (index > 1) {
      PutCode(w, codes[Vp6EobToken]);
    } else if (record.extra) {
      PutCode(w, codes[Vp6EobToken]);
      PutBlockRun(w, record.extra);
    }
    return;
  }
  PutCode(w, codes[token]);
  if (token == Vp6ZeroToken) {
    // The run includes this zero itself. An extra of 11 makes L = 12, written as the code for long
    // runs and then 3 in six bits.
    const uint32_t L = record.extra + 1;
    if (L <= 8) {
      PutCode(w, runCodes[L - 1]);
    } else {
      PutCode(w, runCodes[8]);
      Vp6PutBits(w, L - 9, 6);
    }
    return;
  }
  Vp6PutBits(w, record.extra, Vp6TokenValueBits[token] + 1);
}

void Vp6WriteTokensHuffman(Vp6Encoder* e)
{
  Vp6BuildHuffmanTables(e);
  Vp6WalkTokens(e, [e](const Vp6TokenRecord& record, int plane, uint32_t context, int index, uint32_t) {
    if (index == 0) {
      // The DC needs no run codes, because a zero token at index 0 returns before they are read.
      Vp6WriteTokenHuffman(&e->tokenWriter, record, e->dcCodes[plane], nullptr, 0);
      return;
    }
    // Bands from 3 up share the last table, and the run codes switch sets at index 6.
    const int band = Vp6CoeffBand[index] < 3 ? Vp6CoeffBand[index] : 3;
    Vp6WriteTokenHuffman(&e->tokenWriter, record, e->acCodes[context][plane][band], e->runCodes[index < 6 ? 0 : 1],
                         index);
  });
}
