// Forward transform, portable member: 32-bit intermediates, output four times an
// orthonormal 2-D DCT.
#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// Transforms the eight rows, then the eight columns of that result, with one shared eight-point
// butterfly. The constants are fractions of 65536 (46341 is about 0.7071), and their products are
// taken in 64 bits before T scales them back.
const int32_t C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

// v / 65536 rounded toward zero.
inline int32_t T(int64_t v)
{
  // A right shift would round down instead: -1 gives 0 here but -1 by shifting.
  return static_cast<int32_t>(v / 65536);
}

void Butterfly(const int32_t* x, int step, int32_t* X)
{
  const int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
  const int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
  const int32_t s07 = x0 + x7, s12 = x1 + x2, s34 = x3 + x4, s56 = x5 + x6;
  const int32_t d07 = x0 - x7, d12 = x1 - x2, d34 = x3 - x4, d56 = x5 - x6;
  const int32_t s0734 = s07 + s34, s1256 = s12 + s56;
  const int32_t p1 = T(static_cast<int64_t>(C4) * (s12 - s56));
  const int32_t p2 = T(static_cast<int64_t>(C4) * (d12 + d56));
  X[0] = T(static_cast<int64_t>(C4) * (s0734 + s1256));
  X[4] = T(static_cast<int64_t>(C4) * (s0734 - s1256));
  X[2] = T(static_cast<int64_t>(C2) * (s07 - s34)) + T(static_cast<int64_t>(C6) * (d12 - d56));
  X[6] = T(static_cast<int64_t>(C6) * (s07 - s34)) - T(static_cast<int64_t>(C2) * (d12 - d56));
  const int32_t a = d07 + p1, b = -(d34 + p2);
  X[1] = T(static_cast<int64_t>(C1) * a) - T(static_cast<int64_t>(C7) * b);
  X[7] = T(static_cast<int64_t>(C1) * b) + T(static_cast<int64_t>(C7) * a);
  const int32_t c = d07 - p1, e = d34 - p2;
  X[3] = T(static_cast<int64_t>(C3) * c) - T(static_cast<int64_t>(C5) * e);
  X[5] = T(static_cast<int64_t>(C3) * e) + T(static_cast<int64_t>(C5) * c);
}

}  // namespace

void Vp6ForwardDctC(int16_t* input, int16_t* output)
{
  int32_t rows[64];
  int32_t x[8];
  for (int r = 0; r < 8; ++r) {
    // Doubling keeps one more bit through the truncating products; the last step halves it away.
    // With every input 10, a row's first output is 113, the column's 639, and the stored value
    // 319.
    for (int c = 0; c < 8; ++c)
      x[c] = static_cast<int16_t>(input[r * 8 + c] * 2);
    Butterfly(x, 1, rows + r * 8);
  }
  int32_t X[8];
  for (int c = 0; c < 8; ++c) {
    Butterfly(rows + c, 8, X);
    for (int r = 0; r < 8; ++r) {
      const int16_t v = static_cast<int16_t>(X[r]);
      // Adding 1 to negatives makes the halving round toward zero: -3 gives -1, not -2.
      output[r * 8 + c] = static_cast<int16_t>(v >= 0 ? v >> 1 : (v + 1) >> 1);
    }
  }
}
