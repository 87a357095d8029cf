// Inverse transform, portable members. Products and sums are 32-bit; only the row-pass
// outputs are cut to 16 bits, as a decoder does.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/Vp6Tables.h"

namespace {

const int32_t C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

inline int32_t M(int32_t x, int32_t c)
{
  return static_cast<int32_t>((static_cast<int64_t>(x) * c) >> 16);
}

// One eight-point pass; `round` is added before the final butterflies and `shift` applied.
void Transform(const int32_t* x, int step, int32_t* y, int round, int shift)
{
  const int32_t A = M(x[1 * step], C1) + M(x[7 * step], C7);
  const int32_t B = M(x[1 * step], C7) - M(x[7 * step], C1);
  const int32_t C = M(x[3 * step], C3) + M(x[5 * step], C5);
  const int32_t D = M(x[5 * step], C3) - M(x[3 * step], C5);
  const int32_t Ad = M(A - C, C4);
  const int32_t Bd = M(B - D, C4);
  const int32_t Cd = A + C;
  const int32_t Dd = B + D;
  const int32_t E = M(x[0] + x[4 * step], C4);
  const int32_t F = M(x[0] - x[4 * step], C4);
  const int32_t G = M(x[2 * step], C2) + M(x[6 * step], C6);
  const int32_t H = M(x[2 * step], C6) - M(x[6 * step], C2);
  const int32_t Ed = E - G + round;
  const int32_t Gd = E + G + round;
  const int32_t Add = F + Ad + round;
  const int32_t Bdd = Bd - H;
  const int32_t Fd = F - Ad + round;
  const int32_t Hd = Bd + H;
  y[0] = (Gd + Cd) >> shift;
  y[7] = (Gd - Cd) >> shift;
  y[1] = (Add + Hd) >> shift;
  y[2] = (Add - Hd) >> shift;
  y[3] = (Ed + Dd) >> shift;
  y[4] = (Ed - Dd) >> shift;
  y[5] = (Fd + Bdd) >> shift;
  y[6] = (Fd - Bdd) >> shift;
}

void InverseDct(const int16_t* coeffs, const int16_t* dequant, int16_t* residual, int positions, int rows)
{
  int32_t d[64] = {};
  d[0] = coeffs[0] * dequant[0];
  for (int i = 1; i < positions; ++i)
    d[Vp6ZigZag[i]] = coeffs[i] * dequant[1];
  int32_t y[8];
  for (int r = 0; r < rows; ++r) {
    Transform(d + r * 8, 1, y, 0, 0);
    for (int c = 0; c < 8; ++c)
      d[r * 8 + c] = static_cast<int16_t>(y[c]);
  }
  for (int c = 0; c < 8; ++c) {
    Transform(d + c, 8, y, 8, 4);
    for (int r = 0; r < 8; ++r)
      residual[r * 8 + c] = static_cast<int16_t>(y[r]);
  }
}

}  // namespace

void Vp6InverseDctDcOnlyC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  const int16_t v = static_cast<int16_t>((coeffs[0] * dequant[0] + 15) >> 5);
  for (int i = 0; i < 64; ++i)
    residual[i] = v;
}

// Positions 10..63 are zero, so rows 4..7 and inputs x4..x7 vanish; the full arithmetic over
// zeros gives the same result.
void Vp6InverseDctPartialC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  // Most blocks of an inter frame: the same samples without the two passes.
  if (Vp6InverseDcOnlyShortcut(coeffs, dequant, residual))
    return;
  InverseDct(coeffs, dequant, residual, 10, 4);
}

void Vp6InverseDctFullC(const int16_t* coeffs, const int16_t* dequant, int16_t* residual)
{
  InverseDct(coeffs, dequant, residual, 64, 8);
}
