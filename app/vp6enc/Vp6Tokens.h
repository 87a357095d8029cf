// Coefficient tokens: the tokeniser with its counts and Huffman block runs, the coefficient
// model updates, and the bool-coded token writer.
#pragma once
#include "app/vp6enc/Vp6Encoder.h"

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
// Stores pending Huffman block-run counters in their heads.
void Vp6CloseBlockRuns(Vp6Encoder* e);

void Vp6DeriveDcContextProbs(Vp6Encoder* e);
void Vp6ResetCoeffModels(Vp6Encoder* e);  // the stream's first state
void Vp6WriteCoeffModels(Vp6Encoder* e);  // picks the error-resilient forms itself

void Vp6WriteToken(Vp6BoolCoder* coder, const Vp6TokenRecord& record, const uint8_t* valueProbs,
                   const uint8_t* treeProbs, const uint8_t* runProbs, int index, bool skipFirst);
void Vp6WriteTokensBool(Vp6Encoder* e, Vp6BoolCoder* tokenCoder);
