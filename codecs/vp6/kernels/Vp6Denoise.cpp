// Temporal noise reduction (portable member).
#include "codecs/vp6/kernels/Vp6Denoise.h"

#include <cstring>

namespace {

// Smooths each sample over time by averaging it with its own last seven values, weighted by how
// close they are to the current one. Vp6DenoiserInit must succeed before frames are filtered, and
// Vp6DenoiseFrame then runs the three planes in place over one shared history.
const int kHistory = 7;
const int kTableSize = 255;

}  // namespace

void Vp6DenoiserFree(Vp6Denoiser* d)
{
  Vp6MemFree(d->history);
  Vp6MemFree(d->table);
  d->history = nullptr;
  d->table = nullptr;
  d->bytes = 0;
  d->frameCount = 0;
}

int Vp6DenoiserInit(Vp6Denoiser* d, size_t bytes)
{
  Vp6DenoiserFree(d);
  d->history = static_cast<uint8_t*>(Vp6MemAlign(32, bytes * kHistory + 32));
  d->table = static_cast<uint32_t*>(Vp6MemAlign(32, kTableSize * sizeof(uint32_t)));
  if (!d->history || !d->table) {
    Vp6DenoiserFree(d);
    return 0;
  }
  d->table[0] = 0;
  // Reciprocals in 16-bit fixed point replace a division per sample; entry 0 is never used as a
  // divisor.
  for (int i = 1; i < kTableSize; ++i)
    d->table[i] = 65536u / uint32_t(i);
  d->bytes = bytes;
  return 1;
}

void Vp6DenoiseRunC(Vp6Denoiser* d, const uint8_t* src, uint8_t* dst, size_t offset, size_t count, int shift)
{
  uint8_t* history = d->history + offset * kHistory;
  if (d->frameCount == 0) {
    for (size_t i = 0; i < count; ++i)
      std::memset(history + i * kHistory, src[i], kHistory);
    // Source and destination are the same row when called from Vp6DenoiseFrame, which memcpy would
    // not allow.
    std::memmove(dst, src, count);
    return;
  }
  const uint32_t slot = d->frameCount % kHistory;
  for (size_t i = 0; i < count; ++i, history += kHistory) {
    const int c = src[i];
    history[slot] = uint8_t(c);
    uint32_t weights = 0, sum = 0;
    for (int k = 0; k < kHistory; ++k) {
      const int h = history[k];
      // With shift 0, a difference of 2 gives 4 * 3 = 12 and weight 4, while 3 gives 27, capped to
      // weight 0.
      uint32_t e = ((uint32_t((c - h) * (c - h)) >> (shift & 31)) * 3);
      e = e > 16 ? 16 : e;
      weights += 16 - e;
      sum += (16 - e) * uint32_t(h);
    }
    // The current sample always weighs 16, so the sum of weights lies in 16..112.
    dst[i] = uint8_t(((sum + weights / 2) * d->table[weights]) >> 16);
  }
}

void Vp6DenoiseFrame(Vp6Denoiser* d, Vp6FrameBuffer* f, int shift)
{
  const size_t need = size_t(f->yWidth) * f->yHeight + 2 * size_t(f->uvWidth) * f->uvHeight;
  if (!d->history || d->bytes < need)
    return;
  size_t offset = 0;
  auto plane = [&](uint8_t* p, int32_t stride, int w, int h) {
    for (int y = 0; y < h; ++y, offset += size_t(w))
      Vp6DenoiseRunC(d, p + int64_t(y) * stride, p + int64_t(y) * stride, offset, size_t(w), shift);
  };
  plane(f->yPlane, f->yStride, f->yWidth, f->yHeight);
  plane(f->uPlane, f->uvStride, f->uvWidth, f->uvHeight);
  plane(f->vPlane, f->uvStride, f->uvWidth, f->uvHeight);
  // Advanced once after all planes, so every row of a frame uses the same history slot.
  ++d->frameCount;
}
