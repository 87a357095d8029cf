// Motion-compensated prediction of one 8x8 block: the full-pixel fetch and the interpolating
// predictor with bilinear and four-tap filters, portable members.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/Vp6Tables.h"

namespace {

inline int Clamp255(int v)
{
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A step of 1 filters along the row and a step of stride filters down the column. The two taps add
// to 128, so the result stays within 0..255 without a clamp: taps 64 and 64 on samples 10 and 13
// give (640 + 832 + 64) >> 7 = 12.
void Bilinear1D(const uint8_t* src, int16_t* out, int32_t stride, int step, int fraction)
{
  const int b0 = Vp6BilinearTaps[fraction][0], b1 = Vp6BilinearTaps[fraction][1];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint8_t* p = src + r * stride + c;
      out[r * 8 + c] = static_cast<int16_t>((b0 * p[0] + b1 * p[step] + 64) >> 7);
    }
}

void Bilinear2D(const uint8_t* src, int16_t* out, int32_t stride, int xFraction, int yFraction)
{
  // Nine rows, because the vertical pass pairs each of the eight output rows with the row below
  // it.
  int32_t t[9 * 8];
  const int x0 = Vp6BilinearTaps[xFraction][0], x1 = Vp6BilinearTaps[xFraction][1];
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint8_t* p = src + r * stride + c;
      // Rounding back to sample precision here is part of the result; carrying full precision into
      // the second pass would change some predictions.
      t[r * 8 + c] = (x0 * p[0] + x1 * p[1] + 64) >> 7;
    }
  const int y0 = Vp6BilinearTaps[yFraction][0], y1 = Vp6BilinearTaps[yFraction][1];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[r * 8 + c] = static_cast<int16_t>((y0 * t[r * 8 + c] + y1 * t[(r + 1) * 8 + c] + 64) >> 7);
}

// Reads one sample before and two samples after each position along step, so the source needs that
// margin around the block. Negative taps can push the sum outside 0..255, hence the clamp.
void FourTap1D(const uint8_t* src, int16_t* out, int32_t stride, int step, const int16_t* taps)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint8_t* p = src + r * stride + c;
      const int v = taps[0] * p[-step] + taps[1] * p[0] + taps[2] * p[step] + taps[3] * p[2 * step];
      out[r * 8 + c] = static_cast<int16_t>(Clamp255((v + 64) >> 7));
    }
}

void FourTap2D(const uint8_t* src, int16_t* out, int32_t stride, const int16_t* xTaps, const int16_t* yTaps)
{
  // Eleven rows cover source rows -1 to 9, which is what four vertical taps need for output rows 0
  // to 7.
  int32_t t[11 * 8];
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint8_t* p = src + (r - 1) * stride + c;
      const int v = xTaps[0] * p[-1] + xTaps[1] * p[0] + xTaps[2] * p[1] + xTaps[3] * p[2];
      t[r * 8 + c] = Clamp255((v + 64) >> 7);
    }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // Row 0 of t holds source row -1, so output row r is centred on row r + 1.
      const int32_t* p = t + (r + 1) * 8 + c;
      const int v = yTaps[0] * p[-8] + yTaps[1] * p[0] + yTaps[2] * p[8] + yTaps[3] * p[16];
      out[r * 8 + c] = static_cast<int16_t>(Clamp255((v + 64) >> 7));
    }
}

}  // namespace

void Vp6FetchBlockC(const uint8_t* source, int16_t* prediction, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      prediction[r * 8 + c] = source[r * stride + c];
}

// The distance between the two pointers, not the fractions, chooses the filter direction. Their
// order does not matter, since the lower address becomes the start. Matching on the stride relies
// on it being positive.
void Vp6PredictBlockC(const uint8_t* a, const uint8_t* b, int16_t* prediction, int32_t stride, int xFraction,
                      int yFraction, int fourTap, int filterSet)
{
  const ptrdiff_t d = b > a ? b - a : a - b;
  const uint8_t* p = b > a ? a : b;
  const int16_t* xTaps = Vp6FourTapFilters[filterSet][xFraction];
  const int16_t* yTaps = Vp6FourTapFilters[filterSet][yFraction];
  if (d == 1) {
    fourTap ? FourTap1D(p, prediction, stride, 1, xTaps) : Bilinear1D(p, prediction, stride, 1, xFraction);
  } else if (d == stride) {
    fourTap ? FourTap1D(p, prediction, stride, stride, yTaps) : Bilinear1D(p, prediction, stride, stride, yFraction);
  } else {
    // Here the pointers are the top-right and bottom-left corners, so the lower one lies a column
    // too far right. With stride 32 and offsets 101 and 132, d is 31 and the block starts at 100.
    if (d == stride - 1)
      p -= 1;
    fourTap ? FourTap2D(p, prediction, stride, xTaps, yTaps) : Bilinear2D(p, prediction, stride, xFraction, yFraction);
  }
}
