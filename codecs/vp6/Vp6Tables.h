// Fixed tables of the VP6 bitstream format shared by encoder and decoder, and the encoder's
// own cost table. Every array is sized by the format; tests check lengths and invariants.
#pragma once
#include <cstdint>

// Macroblock modes and their reference frames (0 none, 1 previous, 2 golden).
enum Vp6Mode : uint8_t {
  Vp6InterNoVector = 0,
  Vp6Intra = 1,
  Vp6InterDelta = 2,
  Vp6InterNearest = 3,
  Vp6InterNear = 4,
  Vp6GoldenNoVector = 5,
  Vp6GoldenDelta = 6,
  Vp6InterFourVectors = 7,
  Vp6GoldenNearest = 8,
  Vp6GoldenNear = 9,
};
extern const uint8_t Vp6ModeReference[10];

// Mode models.
extern const uint8_t Vp6DefaultModeStats[3][2][10];            // [context][tree, same][mode]
extern const uint8_t Vp6PredefinedModeStats[3][16][10][2];     // [context][set][mode][same, tree]
extern const uint8_t Vp6ModeTreePath[10][5];                   // node/bit pairs, see Vp6ModeCoding.cpp

// Vector models.
extern const uint8_t Vp6DefaultVectorIsLong[2];
extern const uint8_t Vp6DefaultVectorSign[2];
extern const uint8_t Vp6DefaultVectorShortTree[2][7];
extern const uint8_t Vp6DefaultVectorLongBits[2][8];
extern const uint8_t Vp6VectorUpdateProbs[2][17];  // is-long, sign, short tree (7), long bits (8)
extern const int8_t Vp6CandidateOffsets[12][2];    // (column, row)

// Coefficient models.
extern const uint8_t Vp6DcUpdateProbs[2][11];
extern const uint8_t Vp6RunUpdateProbs[2][14];
extern const uint8_t Vp6DefaultRunProbs[2][14];
extern const uint8_t Vp6ReorderUpdateProbs[64];    // entry 0 unused
extern const uint8_t Vp6DefaultScanReorder[64];
extern const uint8_t Vp6AcUpdateProbs[3][2][6][11];  // [context][plane][band][node]
extern const int16_t Vp6DcContextCoeffs[3][5][2];    // [context][node][multiplier, addend]
extern const uint8_t Vp6CoeffBand[64];               // band of a scan index (index 0 unused)
extern const uint8_t Vp6TokenValueBits[12];
extern const uint8_t Vp6TokenCategoryBase[12];
extern const uint8_t Vp6TokenValueProbs[12][11];

// Transform, quantiser and prediction.
extern const uint8_t Vp6ZigZag[64];
extern const uint8_t Vp6DcStep[64];
extern const uint8_t Vp6AcStep[64];
extern const uint8_t Vp6DcRounding[64];
extern const uint8_t Vp6AcRounding[64];
extern const uint8_t Vp6DcZeroBin[64];
extern const uint16_t Vp6AcZeroBin[64];
extern const int8_t Vp6RunBoostPercent[64];
extern const uint8_t Vp6BilinearTaps[8][2];
extern const int16_t Vp6FourTapFilters[17][8][4];
extern const uint8_t Vp6LoopFilterLimits[64];

// Cost in 1/256 bit of coding a decision whose value had probability p/256.
extern uint32_t Vp6BitCostTable[256];
void Vp6BuildBitCostTable();
