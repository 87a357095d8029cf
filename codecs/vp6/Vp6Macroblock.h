// The macroblock coding pass: residuals by mode, transform, DC prediction, quantisation,
// tokens, inverse transform and reconstruction into the new reference frame, mirroring what
// a decoder rebuilds.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Codes every macroblock of the frame with the modes and vectors already in its records.
void Vp6CodeFrameMacroblocks(Vp6Encoder* e);
void Vp6CodeMacroblock(Vp6Encoder* e, int row, int col);
// Tokenises the levels the last pass left in the frame's coded blocks again, in the scan
// order of the current reorder table: the pass a new coefficient order needs. Levels,
// DC predictions and the reconstruction do not depend on that order (the quantiser runs
// in zig-zag order, and every inverse-transform form the selectors can pick gives the same
// picture for the coefficients present), so they are those of the last pass. Needs the same
// quantiser index and macroblock records as that pass.
void Vp6RetokeniseFrame(Vp6Encoder* e);
void Vp6ResetDcContexts(Vp6Encoder* e);
void Vp6ResetLeftDcContexts(Vp6Encoder* e);
int16_t Vp6PredictDc(const Vp6Encoder* e, int plane, const Vp6DcContext& left, const Vp6DcContext& above,
                     int reference);
uint32_t Vp6SampleVariance8(const uint8_t* block, int32_t stride);

// Where one 8x8 block of a macroblock lives; vectors in quarter luma or eighth chroma pixels.
struct Vp6BlockPosition {
  int luma;
  int32_t stride;
  int32_t offset;  // from the plane's first visible sample
  int plane;       // 0 Y, 1 U, 2 V
};
Vp6BlockPosition Vp6BlockAt(const Vp6Encoder* e, int row, int col, int block);
// The six blocks' vectors: the macroblock's, or for four vectors the luma blocks' own and
// their rounded average for chroma.
void Vp6MacroblockVectors(const Vp6MacroblockRecord& mb, Vp6Vector vectors[6]);
// Residual of one block by mode (against the source), forward transformed. For the modes
// with a vector the prediction is also left in `prediction` when one is given.
void Vp6TransformBlock(Vp6Encoder* e, const Vp6BlockPosition& p, int mode, Vp6Vector v, int16_t* coeffs,
                       int16_t* prediction = nullptr);
// DC contexts of a block of the macroblock in column `col`.
Vp6DcContext& Vp6LeftDcContext(Vp6Encoder* e, int block);
Vp6DcContext& Vp6AboveDcContext(Vp6Encoder* e, int col, int block);
// Copies the 12x12 reference area around a block whose whole-pixel vector is (wx, wy) and
// filters the block edges that cross it; answers the block's position in the area (stride 16).
uint8_t* Vp6BuildFilteredArea(const Vp6Encoder* e, const uint8_t* wholePixel, int32_t stride, int wx, int wy,
                              uint8_t* area);
void Vp6BuildBlockPrediction(Vp6Encoder* e, int16_t* prediction, const Vp6BlockPosition& block, Vp6Vector v,
                             int reference);
