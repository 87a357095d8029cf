// Block-error kernels of the motion search and mode decision, portable members.
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// Measures how far 8x8 and 16x16 blocks differ from a reference, and how busy a source block is by
// itself. The absolute-difference sums stop once they pass the caller's threshold, so a result
// above it is a partial sum that only says the candidate lost. The variance and activity measures
// run to the end. All work in integers and keep no state.
inline uint32_t RowSad(const uint8_t* a, const uint8_t* b)
{
  uint32_t sum = 0;
  for (int c = 0; c < 8; ++c)
    sum += static_cast<uint32_t>(a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
  return sum;
}

uint32_t Variance8(const uint8_t* src, int32_t stride)
{
  uint32_t sum = 0, squares = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint32_t p = src[r * stride + c];
      sum += p;
      squares += p * p;
    }
  // This is 64 * 64 times the variance, which avoids a division. Either term is at most 16320 *
  // 16320 = 266342400, so 32 bits suffice.
  return 64 * squares - sum * sum;
}

uint32_t VerticalActivity(const uint8_t* src, int32_t stride, int distance)
{
  uint32_t energy = 0;
  // Fourteen rows keep the farthest read, row 13 + 2, inside the 16-row block.
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < 16; ++c) {
      const int d = src[r * stride + c] - src[(r + distance) * stride + c];
      energy += static_cast<uint32_t>(d * d);
    }
  return energy;
}

}  // namespace

uint32_t Vp6Sad16C(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t,
                   uint32_t threshold)
{
  uint32_t sum = 0;
  for (int r = 0; r < 16; ++r) {
    sum += RowSad(src + r * srcStride, ref + r * refStride);
    if (sum > threshold)
      return sum;
    sum += RowSad(src + r * srcStride + 8, ref + r * refStride + 8);
    // The right half is tested only here, so moving a test changes the partial sums returned.
    if (r == 7 && sum > threshold)
      return sum;
  }
  return sum;
}

uint32_t Vp6Sad8C(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride, uint32_t start,
                  uint32_t threshold)
{
  uint32_t sum = start;
  for (int r = 0; r < 8; ++r) {
    sum += RowSad(src + r * srcStride, ref + r * refStride);
    if (sum > threshold)
      return sum;
  }
  return sum;
}

uint32_t Vp6DifferenceVarianceC(const uint8_t* src, int32_t srcStride, const uint8_t* pred, int32_t predStride)
{
  int32_t sum = 0;
  uint32_t squares = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int d = src[r * srcStride + c] - pred[r * predStride + c];
      sum += d;
      squares += static_cast<uint32_t>(d * d);
    }
  return 64 * squares - static_cast<uint32_t>(sum * sum);
}

uint32_t Vp6SourceVariance16C(const uint8_t* src, int32_t stride)
{
  // Four separate variances are added: quadrants that are flat at different levels still give 0.
  return Variance8(src, stride) + Variance8(src + 8, stride) + Variance8(src + 8 * stride, stride) +
         Variance8(src + 8 * stride + 8, stride);
}

uint32_t Vp6FrameVerticalActivityC(const uint8_t* src, int32_t stride)
{
  return VerticalActivity(src, stride, 1);
}

uint32_t Vp6FieldVerticalActivityC(const uint8_t* src, int32_t stride)
{
  return VerticalActivity(src, stride, 2);
}
