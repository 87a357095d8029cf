// Coefficient tokens: the tokeniser with its counts and Huffman block runs, the coefficient
// model updates, and the bool-coded token writer.
#pragma once
#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Tables.h"

enum Vp6Token : uint32_t {
  Vp6ZeroToken = 0,
  Vp6OneToken = 1,
  Vp6TwoToken = 2,
  Vp6ThreeToken = 3,
  Vp6FourToken = 4,
  Vp6Cat1Token = 5,
  Vp6Cat2Token = 6,
  Vp6Cat3Token = 7,
  Vp6Cat4Token = 8,
  Vp6Cat5Token = 9,
  Vp6Cat6Token = 10,
  Vp6EobToken = 11,
};

struct Vp6TokenEntry {
  uint16_t token;
  uint16_t extra;
};
const int Vp6TokenValueMin = -2048;
const int Vp6TokenValueMax = 2047;
extern Vp6TokenEntry Vp6TokenTable[4096];  // indexed by value + 2048
void Vp6BuildTokenTable();

inline uint32_t Vp6NextContext(uint32_t token)
{
  return token == Vp6ZeroToken || token == Vp6EobToken ? 0 : (token == Vp6OneToken ? 1 : 2);
}

// Scan order and IDCT selectors from a reorder table.
void Vp6BuildScanOrder(Vp6Encoder* e, const uint8_t* reorder);

// Clears the per-frame counts and the Huffman block runs; call before a macroblock pass.
void Vp6ClearTokenCounts(Vp6Encoder* e);
// Levels by zig-zag index, taken in the frame's scan order; the block's first record already holds its DC flags. Returns the
// block's IDCT selector (the coefficient count for the inverse transform).
int Vp6TokeniseBlock(Vp6Encoder* e, const int16_t* zigZagLevels, int plane);
// The same with the mask of the non-zero levels (bit i for zig-zag index i) already known;
// reads only the DC and the levels in the mask.
int Vp6TokeniseBlockMasked(Vp6Encoder* e, const int16_t* zigZagLevels, int plane, uint64_t zigZagNonZero);
// Stores pending Huffman block-run counters in their heads.
void Vp6CloseBlockRuns(Vp6Encoder* e);

void Vp6DeriveDcContextProbs(Vp6Encoder* e);
void Vp6ResetCoeffModels(Vp6Encoder* e);  // the stream's first state
void Vp6WriteCoeffModels(Vp6Encoder* e);  // picks the error-resilient forms itself

// Walks the frame's token records in coding order: for every macroblock its header (inter
// frames) and then each block's records, calling visit(record, plane, context, index,
// previous token); index is the coefficient index the record starts at (0 for the DC).
template <typename Visit>
void Vp6WalkTokens(Vp6Encoder* e, Visit visit);

void Vp6WriteToken(Vp6BoolCoder* coder, const Vp6TokenRecord& record, const uint8_t* valueProbs,
                   const uint8_t* treeProbs, const uint8_t* runProbs, int index, bool skipFirst);
void Vp6WriteTokensBool(Vp6Encoder* e, Vp6BoolCoder* tokenCoder);

template <typename Visit>
void Vp6WalkTokens(Vp6Encoder* e, Visit visit)
{
  uint32_t n = 0;
  for (int row = 0; row < e->mbRows; ++row)
    for (int col = 0; col < e->mbCols; ++col) {
      if (!e->keyFrame)
        Vp6WriteMacroblockHeader(e, row, col);
      for (int b = 0; b < 6; ++b) {
        const int plane = b < 4 ? 0 : 1;
        const Vp6TokenRecord& dc = e->tokens[n++];
        visit(dc, plane, 0u, 0, static_cast<uint32_t>(Vp6EobToken));
        uint32_t context = Vp6NextContext(dc.token);
        uint32_t previous = dc.token;
        int index = 1;
        while (index < 64) {
          const Vp6TokenRecord& record = e->tokens[n++];
          visit(record, plane, context, index, previous);
          if (record.token == Vp6EobToken)
            break;
          index += 1 + (record.token == Vp6ZeroToken ? static_cast<int>(record.extra) : 0);
          context = Vp6NextContext(record.token);
          previous = record.token;
        }
      }
    }
}
