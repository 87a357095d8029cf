// Temporal noise reduction of the source frame: each sample becomes a weighted mean of its
// last seven values, a history value weighing less the further it lies from the current one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/vp6/Vp6Memory.h"

struct Vp6Denoiser {
  uint8_t* history;  // 7 values per sample
  uint32_t* table;   // 65536 / i for i = 1..254
  size_t bytes;      // samples covered by the history
  uint32_t frameCount;
};

// Sized for `bytes` samples: 1, or 0 when out of memory (nothing is left allocated).
int Vp6DenoiserInit(Vp6Denoiser* d, size_t bytes);
void Vp6DenoiserFree(Vp6Denoiser* d);

// Filters `count` samples starting at sample `offset` of the history, from src into dst
// (which may be the same); strength falls as `shift` rises. The frame count is not advanced.
void Vp6DenoiseRunC(Vp6Denoiser* d, const uint8_t* src, uint8_t* dst, size_t offset, size_t count, int shift);

// Filters the three planes of a frame in place (its samples, in plane and row order, are the
// history's) and advances the frame count.
void Vp6DenoiseFrame(Vp6Denoiser* d, Vp6FrameBuffer* frame, int shift);
