// Rate-distortion mode decision: every candidate mode of a macroblock is trial-coded
// (residual, transform, DC prediction, quantisation, token-cost estimate) and scored as
// lambda x rate + distortion, with the analysis's prediction-error measures as a second
// chance for a candidate that halves both error and distortion.
//
// Settled here:
// - A searched mode's rate less `SpeedRateOffset` is held at 0 rather than wrapping.
// - The trial coding of one 8x8 block in the four-vector choice starts from the DC state the
//   block's earlier neighbours left with their winning candidates.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Decides every macroblock of an inter frame; the error sums are those of the fast decision.
void Vp6AnalyseFrameModes(Vp6Encoder* e, uint32_t* errorSum, uint32_t* intraErrorSum);
// Token cost of one quantised block (levels in raster order) along the analysis scan, added
// to `rate` (1/64 bit); answers the number of coded positions (the end-of-block index).
int Vp6EstimateBlockBits(const Vp6Encoder* e, const int16_t* levels, int plane, uint32_t* rate);
// Codes the six blocks of `mb` at (row, col) without touching the bitstream: rate (1/64 bit)
// and distortion out. The DC-prediction state is restored afterwards.
void Vp6TrialCodeMacroblock(Vp6Encoder* e, int row, int col, const Vp6MacroblockRecord& mb, uint32_t* rate,
                            uint32_t* distortion);
// Divisor of lambda x rate at quantiser q.
uint32_t Vp6QLambdaDivisor(int q);
