// The macroblock coding pass: residuals by mode, transform, DC prediction, quantisation,
// tokens, inverse transform and reconstruction into the new reference frame, mirroring what
// a decoder rebuilds.
#pragma once
#include "app/vp6enc/Vp6Encoder.h"

// Codes every macroblock of the frame with the modes and vectors already in its records.
void Vp6CodeFrameMacroblocks(Vp6Encoder* e);
void Vp6CodeMacroblock(Vp6Encoder* e, int row, int col);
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
void Vp6BuildBlockPrediction(Vp6Encoder* e, int16_t* prediction, const Vp6BlockPosition& block, Vp6Vector v,
                             int reference);
