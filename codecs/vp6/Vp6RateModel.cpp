// Rate model and quantiser choice.
#include "codecs/vp6/Vp6RateModel.h"

#include <cmath>

#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// Linear bit model of a whole frame at one quantiser index: bits = error x slope + intercept, with
// separate coefficients for key and inter frames.
struct ModelPoint {
  int q;
  double keySlope, keyIntercept, interSlope, interIntercept;
};

// Must stay in ascending order of q, from 0 to 63, for the lookup in Vp6RateModelRow. The
// coefficients must be positive because they are interpolated by ratio.
const ModelPoint kMeasured[7] = {
    {0, 0.00106, 2288.83435, 0.00115, 445.9889},      {8, 0.00163, 3117.20084, 0.0028, 252.69107},
    {16, 0.00227, 3959.82316, 0.00496, 63.44023},     {32, 0.00356, 6638.13056, 0.01063, 529.24195},
    {48, 0.00631, 12147.95242, 0.0226, 3178.16923},   {56, 0.01063, 22995.0997, 0.04197, 11906.09757},
    {63, 0.02488, 208511.43171, 0.1338, 210301.81305},
};

const uint8_t kGoldenOffset[64] = {20, 22, 23, 23, 23, 24, 25, 26, 27, 27, 28, 28, 29, 29, 28, 28,
                                   28, 27, 27, 27, 26, 26, 26, 26, 25, 25, 25, 25, 24, 24, 23, 23,
                                   22, 21, 21, 20, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
                                   8,  7,  6,  6,  5,  5,  4,  4,  4,  3,  3,  2,  1,  0,  0,  0};

const uint8_t kKeyFrameOffset[64] = {22, 24, 26, 26, 26, 26, 27, 28, 28, 27, 27, 26, 26, 25, 25, 24,
                                     24, 23, 23, 22, 22, 21, 21, 20, 20, 19, 18, 18, 17, 16, 16, 15,
                                     15, 14, 14, 13, 13, 13, 12, 12, 12, 12, 12, 11, 11, 11, 10, 9,
                                     8,  7,  7,  6,  5,  4,  3,  2,  1,  1,  0,  0,  0,  0,  0,  0};

// Interpolates by constant ratio: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the square root
// of a x b. `a` must not be zero.
double Geometric(double a, double b, double t)
{
  return a * std::pow(b / a, t);
}

}  // namespace

void Vp6RateModelRow(int keyFrame, int q, double* slope, double* intercept)
{
  q = q < 0 ? 0 : (q > 63 ? 63 : q);
  int i = 0;
  // Finds the segment whose upper point is at or above q; stopping at 5 keeps i + 1 inside the
  // table. For q = 24 it stops at i = 2, between points 16 and 32, with t = 0.5.
  while (i < 5 && kMeasured[i + 1].q < q)
    ++i;
  const ModelPoint& lo = kMeasured[i];
  const ModelPoint& hi = kMeasured[i + 1];
  const double t = double(q - lo.q) / double(hi.q - lo.q);
  *slope = keyFrame ? Geometric(lo.keySlope, hi.keySlope, t) : Geometric(lo.interSlope, hi.interSlope, t);
  *intercept = keyFrame ? Geometric(lo.keyIntercept, hi.keyIntercept, t)
                        : Geometric(lo.interIntercept, hi.interIntercept, t);
}

// Predicted bits per block at q: the frame model divided by the block count, then scaled by the
// learned corrections. Key frames use their own factor; a golden refresh applies its factor on top
// of the inter one.
double Vp6PredictBlockBits(const Vp6Encoder* e, int q)
{
  if (e->blockCount == 0)
    return 0.0;
  double slope, intercept;
  Vp6RateModelRow(e->keyFrame, q, &slope, &intercept);
  double bits = (double(e->interError) * slope + intercept) / double(e->blockCount);
  if (e->keyFrame)
    return bits * e->keyCorrection;
  bits *= e->interCorrection;
  return e->goldenRefresh ? bits * e->goldenCorrection : bits;
}

// Scans upwards from index 0 and stops at the first quantiser predicted to exceed the per-block
// target, then picks whichever of it and its predecessor is closer, the higher one on a tie. With
// a target of 100 and predictions of 97 at 20 and 105 at 21, the result is 20. If no prediction
// exceeds the target, the answer is 63.
int Vp6FindQuantiser(const Vp6Encoder* e, int32_t target)
{
  if (e->blockCount == 0)
    return 63;
  const double t = double(target) / double(e->blockCount);
  // Always replaced before it is compared: a prediction above the target at q = 0 returns at once,
  // and any later q follows one that set it.
  double undershoot = 10000.0;
  for (int q = 0; q < 64; ++q) {
    const double p = Vp6PredictBlockBits(e, q);
    if (p <= t) {
      undershoot = t - p;
      continue;
    }
    if (q == 0)
      return 0;
    return p - t <= undershoot ? q : q - 1;
  }
  return 63;
}

void Vp6ChooseQuantiser(Vp6Encoder* e, int32_t target)
{
  Vp6SetQuantiser(e, Vp6FindQuantiser(e, target));
}

// Condenses the vector statistics into the mean absolute component of the busier axis, a spread
// capped at 31, and the larger axis variance. Horizontal components 0, 0, 8, 8 with no vertical
// motion give magnitude 4, variance (128 x 4 - 16 x 16) / 16 = 16 and spread 4 + 16 / 4 = 8.
// Without vectors all three are 0.
void Vp6MotionMeasures(const Vp6Encoder* e, int* magnitude, int* spread, int* largerVariance)
{
  const auto& s = e->vectorStats;
  *magnitude = *spread = *largerVariance = 0;
  if (s.count == 0)
    return;
  const int64_t n = s.count;
  const int64_t m = (s.sumAbsX > s.sumAbsY ? s.sumAbsX : s.sumAbsY) / n;
  // Sums of squares times the count exceed 32 bits on large frames; stay in 64 bits.
  const int64_t vx = (s.sumX2 * n - s.sumX * s.sumX) / (n * n);
  const int64_t vy = (s.sumY2 * n - s.sumY * s.sumY) / (n * n);
  const int64_t sp = vy / 4 + m + vx / 4;
  *magnitude = static_cast<int>(m);
  *spread = static_cast<int>(sp < 31 ? sp : 31);
  *largerVariance = static_cast<int>(vx > vy ? vx : vy);
}

int Vp6KeyFrameOffset(int q)
{
  return kKeyFrameOffset[q & 63];
}

int Vp6GoldenOffset(int q)
{
  return kGoldenOffset[q & 63];
}

void Vp6SetQuantiser(Vp6Encoder* e, int q)
{
  // The unsigned comparison sends a negative q to maxQ, not to minQ.
  if (static_cast<unsigned>(q) > static_cast<unsigned>(e->maxQ))
    q = e->maxQ;
  else if (static_cast<unsigned>(q) < static_cast<unsigned>(e->minQ))
    q = e->minQ;
  if (e->keyFrame) {
    // A fixed quantiser replaces the clamped q on key and inter frames alike, so the requested
    // value has no effect while `fixedQ` is 0 or more.
    if (e->fixedQ >= 0) {
      int k = Vp6KeyFrameOffset(e->fixedQ);
      if (e->framesSinceKey >= e->forceKeyEvery)
        k >>= 1;
      q = (e->fixedQ + k) % 256;
    } else if (!e->secondPass) {
      q = q < 20 ? 20 : (q > 60 ? 60 : q);
    }
    // A key frame restarts the golden schedule and seeds the motion figures: interval 8 gives
    // magnitude 6, and interval 4 in the second pass gives 12.
    e->goldenInterval = e->goldenCountdown = e->secondPass ? 4 : 8;
    e->motionMagnitude = 48 / e->goldenInterval;
    e->motionSpread = 12;
    e->goldenBoost = 0;
  } else if (e->fixedQ >= 0) {
    q = e->fixedQ;
    const uint32_t* n = e->modeCounts;
    uint32_t total = 0;
    for (int i = 0; i < 10; ++i)
      total += n[i];
    if (e->noGoldenUpdates == 0 && e->goldenCountdown <= 0) {
      // Percentages of macroblocks outside modes 7, 2 and 1, and for b outside mode 0 as well.
      // With 1000 macroblocks, 300 in the first three and 200 in mode 0, a is 70 and b is 50,
      // enough for a refresh if motion is small. With no counts both stay 0 and no refresh is
      // chosen.
      int64_t a = 0, b = 0;
      if (total != 0) {
        a = (int64_t(total) - n[7] - n[2] - n[1]) * 100 / total;
        b = (int64_t(total) - n[7] - n[2] - n[1] - n[0]) * 100 / total;
      }
      int magnitude, spread, variance;
      Vp6MotionMeasures(e, &magnitude, &spread, &variance);
      e->motionMagnitude = magnitude;
      e->motionSpread = spread;
      if (a > 50 && b > 25 && magnitude <= 16 && variance <= 36) {
        q = e->fixedQ + Vp6GoldenOffset(e->fixedQ);
        q = q > 63 ? 63 : q;
        e->goldenRefresh = 1;
      }
    }
  }
  e->quantizer.quantIndex = q;
  // Runs last because it works from the index stored just above.
  Vp6UpdateQuantizer(&e->quantizer);
}

// Moves the correction factor used for this frame type by a quarter of the miss between actual and
// target bits. 120 percent multiplies it by 1.05 and 60 percent by 0.90; one update is limited to
// 1.25 or 0.80, and the factor stays within 0.1 to 10. Call it while the frame's flags, target and
// quantiser are still in place.
void Vp6UpdateCorrection(Vp6Encoder* e, int64_t bits)
{
  if (e->frameTarget <= 0)
    return;
  double& c = e->keyFrame ? e->keyCorrection : (e->goldenRefresh ? e->goldenCorrection : e->interCorrection);
  const int64_t p = bits * 100 / e->frameTarget;
  const int q = e->quantizer.quantIndex;
  // An overshoot at minQ or an undershoot at maxQ leaves the factor alone, since the quantiser had
  // no room to move further that way. Results of 99 to 101 percent also change nothing.
  if (p > 101 && q > e->minQ) {
    const int64_t f = (p - 100) / 4 + 100;
    c = c * double(f < 125 ? f : 125) * 0.01;
    c = c > 10.0 ? 10.0 : c;
  } else if (p < 99 && q < e->maxQ) {
    const int64_t f = 100 - (100 - p) / 4;
    c = c * double(f > 80 ? f : 80) * 0.01;
    c = c < 0.1 ? 0.1 : c;
  }
}
