// Rate model: predicted bits per block at every quantiser index, the correction factors
// learnt from the bits actually spent, and the choice and application of an index.
//
// Settled here: the model rows between the measured indices 0, 8, 16, 32, 48, 56 and 63 are
// interpolated geometrically (linearly in the logarithm) for both slope and intercept, so
// every row stays positive and the slopes rise with the index.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Slope and intercept of the model row for index q (0..63).
void Vp6RateModelRow(int keyFrame, int q, double* slope, double* intercept);
// Predicted bits per 8x8 block of the current frame at index q; 0 for an empty frame.
double Vp6PredictBlockBits(const Vp6Encoder* e, int q);
// The index whose prediction best meets `target` bits for the frame, before clamping.
int Vp6FindQuantiser(const Vp6Encoder* e, int32_t target);
void Vp6ChooseQuantiser(Vp6Encoder* e, int32_t target);
// Index offsets of key frames and of golden refreshes over a fixed quantiser.
int Vp6KeyFrameOffset(int q);
int Vp6GoldenOffset(int q);
// Clamps and applies an index: key frames stay within 20..60 outside the second pass, or take
// the fixed quantiser plus its key offset (halved for a periodic key frame), and restart the
// golden interval; inter frames with a fixed quantiser refresh the golden frame at a finer
// index after a still scene when no golden countdown runs.
void Vp6SetQuantiser(Vp6Encoder* e, int q);
// Learns from the bits the current frame cost against `frameTarget`.
void Vp6UpdateCorrection(Vp6Encoder* e, int64_t bits);
// Mean magnitude and spread of the frame's vectors (quarter pixels), 0 without vectors.
void Vp6MotionMeasures(const Vp6Encoder* e, int* magnitude, int* spread, int* largerVariance);
