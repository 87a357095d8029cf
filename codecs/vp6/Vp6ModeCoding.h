// Adaptive macroblock-mode models: key-frame reset, per-frame model update, mode coding and
// the mode cost table of the mode decision.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

void Vp6ResetPredictionModels(Vp6Encoder* e);
void Vp6ModeStatsToProbs(Vp6Encoder* e);
void Vp6WriteModeModels(Vp6Encoder* e);
void Vp6WriteMode(Vp6Encoder* e, Vp6BoolCoder* coder, int previousMode, int mode, int context);
void Vp6ModeCost(Vp6Encoder* e, Vp6BoolCoder* coder, int previousMode, int mode, int context);
void Vp6WriteModeDelta(Vp6BoolCoder* coder, int delta);
void Vp6BuildModeCostTable(Vp6Encoder* e);
// The mode cost of a macroblock (1/64 bit) by the mode coded before it; also refreshes the
// previous-frame candidates of the macroblock.
uint32_t Vp6MacroblockModeCost(Vp6Encoder* e, int row, int col, int mode);
// The mode of the macroblock coded before this one (the row's left neighbour, or the last
// of the row above); 0 for the first.
int Vp6PreviousCodedMode(const Vp6Encoder* e, int row, int col);
inline uint32_t Vp6ModeCostAfter(const Vp6Encoder* e, int mode, int previous)
{
  return e->modeCost[mode][mode == previous ? 0 : 1];
}
