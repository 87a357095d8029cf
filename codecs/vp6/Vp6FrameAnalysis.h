// Frame analysis: per-frame weights and search thresholds, the fast mode decision over every
// macroblock with the statistics rate control reads, and the intra measure of key frames.
//
// Settled here:
// - The real-time preset's `Speed` is held in 0..15 before it enters the time budget
//   (1000000 / frame rate x (16 - Speed) / 16 microseconds), and the frame rate is at least 1.
// - The speed index of the rate-distortion tables (0..9) is `Speed` held in 0..9; presets other
//   than real time use index 0.
// - Analysis time is reported by the caller (Vp6NoteAnalysisTime), so the decision itself
//   depends on no clock.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Presets 0 and 3 trial-code every candidate (the rate-distortion decision); 1 and 2 take the
// fast decision from prediction errors alone.
bool Vp6FullModeDecision(const Vp6Encoder* e);
// Speed index of the rate-distortion tables, and the weight lambda there for quantiser q.
int Vp6SpeedIndex(const Vp6Encoder* e);
uint32_t Vp6RateDistortionLambda(const Vp6Encoder* e, int q);
// Scale of the intra error against the inter errors at quantiser q (128 = 1).
uint32_t Vp6IntraScale(int q);

// Time budget of the real-time preset in microseconds.
uint32_t Vp6AnalysisBudget(const Vp6Encoder* e);
// Weights, thresholds and search strategy for the frame's quantiser and preset.
void Vp6SetAnalysisParameters(Vp6Encoder* e);
// Sum of the clamped source variances of every macroblock (key frames); marks them intra.
uint32_t Vp6IntraMeasure(Vp6Encoder* e);
// Chooses every macroblock's mode and vectors, fills the mode and vector statistics of the
// model updates; returns the inter and intra error sums.
void Vp6AnalyseFrame(Vp6Encoder* e, uint32_t* interError, uint32_t* intraError);
// Statistics of a decided macroblock (mode counts, vector histograms and sums, error sums,
// band count, header bits) and its record; answers the clamped inter error it adds.
// `measure` is the winner's error with its mode bits, `intraError` the intra error with them.
uint32_t Vp6CountWinner(Vp6Encoder* e, int row, int col, const Vp6MacroblockRecord& chosen, int context,
                        uint32_t measure, uint32_t best, uint32_t intraError, uint32_t variance, int* previous);
// Folds the elapsed analysis time into the running average.
void Vp6NoteAnalysisTime(Vp6Encoder* e, uint32_t elapsed);
