// Frame-level coding: temporal decimation, first, key and normal frames, frame dropping under
// buffer pressure, the golden-frame boost, per-frame bit targets from the buffer model, the
// loop-filter fields of version-8 streams and the accounting after each coded frame.
//
// Settled here:
// - Every division by a rate, frame rate, count or error sum that can be 0 is guarded: a
//   frame-rate estimate that rounds to 0 keeps the previous rate, a zero previous error
//   counts as a change, and a zero total of bytes counts as no surplus.
// - The coded size changes only on key frames: for a new picture size, a new resampling
//   level or an explicit scaling (the picture is then scaled into the coded size).
#pragma once
#include <cstdint>

#include "codecs/vp6/Vp6Encoder.h"

// One 4:2:0 input picture, top row first.
struct Vp6InputPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uvStride;
  int32_t width;
  int32_t height;
};

// Codes one picture into `out` (at most `capacity` bytes); answers the bytes written, 0 for
// a decimated, dropped or failed frame. `key` tells whether a key frame was coded.
uint32_t Vp6EncoderCompressFrame(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity, int* key);
// The same after re-estimating the frame rate from the picture's time (100-ns units).
uint32_t Vp6EncoderCompressFrameAt(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity,
                                   int* key, int64_t time);

// Golden-boost scales: by the share of macroblocks that used the golden frame (x 8 then / 8,
// 0..63 and above) in sixteenths, and by the key-frame quantiser estimate in thousandths.
int32_t Vp6GoldenUsageBoost(int i);
int32_t Vp6MotionBoost(int q);
