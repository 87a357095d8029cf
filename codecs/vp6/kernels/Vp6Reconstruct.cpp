// Residual forming and reconstruction of one 8x8 block, portable members.
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// The sum is a 16-bit value; its high byte says whether it left 0..255.
inline uint8_t Clamp16(int16_t v)
{
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

// The two inputs have their own strides, while the residual is packed eight to a row and ranges
// from -255 to 255.
void Vp6SubtractBlockC(const uint8_t* src, const uint8_t* pred, int16_t* residual, int32_t srcStride,
                       int32_t predStride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      residual[r * 8 + c] = static_cast<int16_t>(src[r * srcStride + c] - pred[r * predStride + c]);
}

// Intra blocks have no prediction, so 128 is subtracted to centre the samples on zero, giving
// -128..127. Vp6ReconstructIntraC adds it back.
void Vp6FetchIntraBlockC(const uint8_t* src, int16_t* residual, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      residual[r * 8 + c] = static_cast<int16_t>(src[r * stride + c] - 128);
}

// The prediction is packed eight to a row, the layout Vp6FetchBlockC and Vp6PredictBlockC write;
// the stride applies to src alone.
void Vp6SubtractPrediction16C(const uint8_t* src, const int16_t* pred, int16_t* residual, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      residual[r * 8 + c] = static_cast<int16_t>(src[r * stride + c] - pred[r * 8 + c]);
}

// One stride serves both out and pred. They may be the same block, because each sample is read
// before its place is written. A prediction of 200 with a residual of 70 sums to 270 and is stored
// as 255.
void Vp6ReconstructFromReferenceC(uint8_t* out, const uint8_t* pred, const int16_t* residual, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[r * stride + c] = Clamp16(static_cast<int16_t>(pred[r * stride + c] + residual[r * 8 + c]));
}

void Vp6ReconstructIntraC(uint8_t* out, const int16_t* residual, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[r * stride + c] = Clamp16(static_cast<int16_t>(residual[r * 8 + c] + 128));
}

// Both inputs are packed blocks and the sum is symmetric, so prediction and residual may come in
// either order.
void Vp6ReconstructInterC(const int16_t* a, const int16_t* b, uint8_t* out, int32_t stride)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[r * stride + c] = Clamp16(static_cast<int16_t>(a[r * 8 + c] + b[r * 8 + c]));
}
