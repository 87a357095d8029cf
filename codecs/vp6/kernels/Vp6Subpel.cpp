// Two-tap interpolation of one 8x8 block at a fractional position for the motion search, and
// its sum of absolute differences against the source; portable members.
#include <cstddef>

#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// The weights are on a scale of 128, so adding 64 before the shift rounds to nearest: a weighted
// sum of 200 gives 264 >> 7 = 2.
inline uint8_t Tap(int a, int b, int fraction)
{
  return static_cast<uint8_t>((a * Vp6BilinearTaps[fraction][0] + b * Vp6BilinearTaps[fraction][1] + 64) >> 7);
}

}  // namespace

void Vp6SubpelFilterC(const uint8_t* p1, const uint8_t* p2, uint8_t* dst, int32_t stride, int fx, int fy)
{
  // The distance between the two pointers picks the filter: 1 is horizontal only, one stride is
  // vertical only, anything else runs both passes. Their order doesn't matter, as the lower
  // address becomes the base.
  const ptrdiff_t d = p2 > p1 ? p2 - p1 : p1 - p2;
  const uint8_t* b = p2 > p1 ? p1 : p2;
  if (d == 1) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        dst[r * 8 + c] = Tap(b[r * stride + c], b[r * stride + c + 1], fx);
    return;
  }
  if (d == stride) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        dst[r * 8 + c] = Tap(b[r * stride + c], b[(r + 1) * stride + c], fy);
    return;
  }
  // Here the lower pointer is the top right corner, so one step left reaches the top left; with
  // stride 32 that is a distance of 31.
  if (d == stride - 1)
    b -= 1;
  // Nine rows, because output row 7 also blends in row 8.
  uint8_t m[9 * 8];
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 8; ++c)
      m[r * 8 + c] = Tap(b[r * stride + c], b[r * stride + c + 1], fx);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      dst[r * 8 + c] = Tap(m[r * 8 + c], m[(r + 1) * 8 + c], fy);
}

uint32_t Vp6SubpelSad8C(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2, int32_t stride,
                        int fx, int fy, uint32_t threshold)
{
  uint8_t prediction[64];
  Vp6SubpelFilterC(p1, p2, prediction, stride, fx, fy);
  return Vp6Sad8C(src, srcStride, prediction, 8, 0, threshold);
}

uint32_t Vp6SubpelSad16C(const uint8_t* src, int32_t srcStride, const uint8_t* p1, const uint8_t* p2, int32_t stride,
                         int fx, int fy)
{
  uint32_t sum = 0;
  for (int b = 0; b < 4; ++b) {
    // Block 3, for example, starts at 8 * stride + 8.
    const int32_t o = (b >> 1) * 8 * stride + (b & 1) * 8;
    sum += Vp6SubpelSad8C(src + (b >> 1) * 8 * srcStride + (b & 1) * 8, srcStride, p1 + o, p2 + o, stride, fx, fy,
                          0xFFFFFFFFu);
  }
  return sum;
}
