// Frame paths, rate control and accounting.
#include "codecs/vp6/Vp6FrameLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameAnalysis.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6RateModel.h"
#include "codecs/vp6/Vp6SourceFrame.h"
#include "codecs/vp6/Vp6Statistics.h"
#include "codecs/vp6/Vp6Tables.h"

namespace {

// Upper bound for filterSelection in LoopFilterParameters. It climbs in steps with the quantiser
// index, from 3 below index 16 to 11 from 56 on; index 34, for instance, allows 6.
int FilterSelectionMax(int q)
{
  return q < 16 ? 3 : q < 24 ? 4 : q < 32 ? 5 : q < 36 ? 6 : q < 40 ? 7 : q < 44 ? 8 : q < 48 ? 9 : q < 56 ? 10 : 11;
}

// Lower bound for varianceThreshold, falling from 31 to 1 as the index grows. The caller also caps
// the threshold at 31, so below index 8 the two bounds meet and the result is exactly 31.
int VarianceThresholdMin(int q)
{
  return q < 8 ? 31 : q < 16 ? 16 : q < 24 ? 8 : q < 40 ? 4 : q < 48 ? 2 : 1;
}

// Targets grown by a boost from a statistics file stay in the field's range.
int32_t Saturated32(int64_t v)
{
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

int32_t MacroblockCount(const Vp6Encoder* e)
{
  return e->mbRows * e->mbCols;
}

// Runs before each frame is coded and sets the fields from the profile alone. For normal frames of
// streams above version 7, LoopFilterParameters later replaces the filter mode, selection and
// variance threshold set here.
void SetHeaderParameters(Vp6Encoder* e)
{
  if (e->profile == 3) {
    e->separatePartitions = 0;
    e->useHuffman = 0;
    e->deblockingMode = 2;
    e->filterMode = 2;
    if (e->bitstreamVersion < 8) {
      e->varianceThreshold = 64;
      e->filterSelection = 16;
    } else {
      e->varianceThreshold = 31;
      e->filterSelection = e->sharpnessFilter;
    }
    // The exponent becomes the four-tap length limit 2 << exponent in UseFourTap: 16 quarter
    // samples for narrow pictures, 32 from width 480 on.
    e->maxVectorExponent = e->width < 480 ? 3 : 4;
  } else {
    e->separatePartitions = 1;
    e->useHuffman = 1;
    e->deblockingMode = 0;
    e->filterMode = 0;
  }
}

// Enters the key frame just coded into the five-entry history and derives interFrameTarget from
// it. Entry 4 is the newest and weighs 5, entry 0 the oldest and weighs 1; long-run averages,
// taken before this frame's bytes are added, join the sums.
void UpdateKeyHistory(Vp6Encoder* e)
{
  const int64_t count = e->keyFrameCount ? int64_t(e->keyFrameCount) : 1;
  const int64_t a = int64_t(e->frameCounter) / count;
  const int64_t s0 = int64_t(e->keyFrameBytes) / count;
  e->keyFrameBytes += uint32_t(e->frameBits) / 8;
  for (int i = 0; i < 4; ++i) {
    e->keySizes[i] = e->keySizes[i + 1];
    e->keyDistances[i] = e->keyDistances[i + 1];
  }
  e->keySizes[4] = e->frameBits;
  e->keyDistances[4] = e->framesSinceKey;
  const int32_t* d = e->keyDistances;
  const int32_t* s = e->keySizes;
  int64_t distance = (a + d[0] + 2 * d[1] + 3 * d[2] + 4 * d[3] + 5 * d[4]) / 15;
  const int64_t size = (s0 + s[0] / 8 + 2 * s[1] / 8 + 3 * s[2] / 8 + 4 * s[3] / 8 + 5 * s[4] / 8) / 15;
  distance = distance < 1 ? 1 : distance;
  // f is the number of frames in 100 seconds and n the key frames expected among them. At frame
  // rate 30 and distance 30, f is 3000 and n is 100, so 2900 normal frames share what the key
  // frames leave. When key frames use up the rate, or every frame is one (f equals n), the target
  // falls to 1.
  const int64_t f = int64_t(e->frameRate) * 100;
  const int64_t n = f / distance;
  const int64_t perSecond = int64_t(e->bitsPerSecond) * 100;
  if (perSecond > n * size && f != n)
    e->interFrameTarget = static_cast<int32_t>((perSecond - n * size) / (f - n));
  else
    e->interFrameTarget = 1;
  // However costly the key frames, a normal frame keeps at least a third of the average budget.
  if (e->interFrameTarget < e->frameBitsAverage / 3)
    e->interFrameTarget = e->frameBitsAverage / 3;
  e->lastKeyBits = e->frameBits;
  // The key frame counts as the first of its interval. With forceKeyEvery 3, two coded normal
  // frames raise the counter to 3 and the next frame becomes a key frame.
  e->framesSinceKey = 1;
}

// Codes the frame body and then books its size in the key history or rate correction, the buffer
// levels and the quantiser estimate. It needs the quantiser, frameTarget and keyFrame set
// beforehand. A body that fails counts as a frame of 0 bits, and the accounting still runs.
void EncodeAndAccount(Vp6Encoder* e, uint8_t* out, uint32_t capacity)
{
  e->reorderThisFrame = 0;
  uint32_t size = 0;
  if (Vp6EncodeFrameBody(e, out, capacity, &size) != 0)
    size = 0;
  e->frameBits = static_cast<int32_t>(size * 8);
  if (e->keyFrame)
    UpdateKeyHistory(e);
  else
    Vp6UpdateCorrection(e, e->frameBits);
  e->totalBytes += size;
  if (e->bufferModelOn) {
    // A frame above four times its target, coded while the capped level is under the optimum,
    // makes EncodeFrame drop the next one. With a target of 10000 bits this starts at 40001; the
    // product is taken in 64 bits so that a large target cannot wrap.
    if (e->dropAllowed && e->cappedBufferLevel < e->optimalLevel && int64_t(e->frameBits) > 4 * int64_t(e->frameTarget))
      e->dropNext = 1;
    if (e->frameTarget > 0) {
      // The whole multiple of the target, at most 4, limits how many frames in a row EncodeFrame
      // may drop once the level is below dropMark.
      const int32_t over = e->frameBits / e->frameTarget;
      e->overshootFrames = over < 4 ? over : 4;
    }
  }
  // Each frame earns the average budget and pays its real bits. The capped level earns
  // maxAllowedDatarate percent of the average instead, up to maximumLevel: with average 10000, 150
  // percent and a frame of 12000 bits, it gains 3000 while bufferLevel loses 2000.
  e->bufferLevel += int64_t(e->frameBitsAverage) - e->frameBits;
  if (e->maxAllowedDatarate) {
    e->cappedBufferLevel += int64_t(e->maxAllowedDatarate) * e->frameBitsAverage / 100 - e->frameBits;
    if (e->cappedBufferLevel > e->maximumLevel)
      e->cappedBufferLevel = e->maximumLevel;
  } else {
    e->cappedBufferLevel = e->bufferLevel;
  }
  const int q = e->quantizer.quantIndex;
  if (e->keyFrame) {
    e->levelAtLastKey = e->cappedBufferLevel;
    e->keyQEstimate = q;
  } else {
    // Rounded running mean in which the old estimate weighs three times the new index: estimate 20
    // and index 40 give (40 + 60 + 2) >> 2 = 25. A key frame restarts it at its own index.
    e->keyQEstimate = (q + 3 * e->keyQEstimate + 2) >> 2;
  }
}

// Sets the state shared by first and later key frames. Both errors take the intra measure, so the
// next frame's SceneChange compares against that value for inter and intra alike.
void BeginKeyFrame(Vp6Encoder* e, const Vp6InputPlanes* in)
{
  e->keyFrame = 1;
  e->reorderAllowed = e->width >= 480;
  e->dropNext = 0;
  e->frameTarget = e->keyFrameTarget;
  e->interError = e->intraError = Vp6IntraMeasure(e);
  (void)in;
}

// The source frame of a key frame: at a new coded size when asked, or when the picture's
// size changed; false when the frame buffers for that size cannot be had.
bool PrepareKeySource(Vp6Encoder* e, const Vp6InputPlanes* in, bool resample)
{
  if (resample || e->resizePending) {
    if (Vp6ApplyResampleLevel(e, in) != 0)
      return false;
    // The coded width may have changed, and maxVectorExponent depends on it, so the header fields
    // are set a second time.
    SetHeaderParameters(e);
  } else {
    Vp6CopySourceFrame(e, in, true);
  }
  return true;
}

// Resampling level of a key frame from the buffer level (one step at a time).
void AdjustResampleLevel(Vp6Encoder* e)
{
  if (!e->bufferModelOn || e->passNumber == 2)
    return;
  const int64_t level = e->cappedBufferLevel;
  // The level rises (up to 5) only when the buffer is below the down mark and no better than at
  // the last key frame. It falls when the buffer exceeds 110 percent of the optimum, or is above
  // the up mark and no worse than at the last key frame. With an optimum of 1000, 1101 is enough
  // to step back.
  if (level < e->resampleDownMark && level <= e->levelAtLastKey) {
    if (e->resampleLevel < 5)
      ++e->resampleLevel;
  } else if (level * 100 > e->optimalLevel * 110 || (level > e->resampleUpMark && level >= e->levelAtLastKey)) {
    if (e->resampleLevel > 0)
      --e->resampleLevel;
  }
}

// Seeds the key history with the nominal size and distance, so that UpdateKeyHistory has five
// usable entries from the start. On false nothing was coded, and the caller leaves
// firstFramePending set so that the next picture tries again.
bool EncodeFirstFrame(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity)
{
  e->modeCostWeight = 80;
  e->vectorsCoded = e->macroblocksCoded = 0;
  if (!e->autoKeyFrame)
    e->forceKeyEvery = e->keyFrameFrequency;
  for (int i = 0; i < 5; ++i) {
    e->keySizes[i] = e->keyFrameTarget;
    e->keyDistances[i] = e->forceKeyEvery;
  }
  e->keyFrameCount = 1;
  e->framesSinceKey = 1;
  e->keyFrameBytes = 0;
  if (!PrepareKeySource(e, in, (e->resamplingAllowed && e->resampleLevel != 0) || e->explicitScaling))
    return false;
  Vp6UpdateFrameTargets(e);
  BeginKeyFrame(e, in);
  Vp6ChooseQuantiser(e, e->frameTarget);
  EncodeAndAccount(e, out, capacity);
  e->previousResampleLevel = e->resampleLevel;
  return true;
}

// Codes a later key frame, whether asked for, forced by distance or found by SceneChange. Outside
// the second pass the index comes from the running estimate plus an offset; in the second pass it
// comes from the normal-frame budget and a boosted one.
bool EncodeKeyFrame(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity)
{
  e->minQ = e->baseQ;
  AdjustResampleLevel(e);
  const bool changed = e->resamplingAllowed && e->resampleLevel != e->previousResampleLevel;
  if (!PrepareKeySource(e, in, changed || e->explicitScaling))
    return false;
  ++e->keyFrameCount;
  BeginKeyFrame(e, in);
  e->keyCorrection = 1.0;
  const int estimate = e->keyQEstimate & 63;
  int q;
  if (e->passNumber != 2 || e->forcedKeyMark) {
    // A key frame forced by distance takes half the offset; one asked for by the caller or found
    // as a scene change takes all of it.
    const int k = Vp6KeyFrameOffset(estimate);
    q = estimate + (e->forcedKeyMark ? k >> 1 : k);
  } else {
    const int q1 = Vp6FindQuantiser(e, e->interFrameTarget);
    // In 64 bits: a state block may give a frame budget near the 32-bit limit.
    const int64_t boost = int64_t(e->interFrameTarget) + ((int64_t(e->secondPassKeyBoost) * e->interFrameTarget) >> 4);
    const int32_t boosted = int32_t(std::min<int64_t>(std::max<int64_t>(boost, INT32_MIN), INT32_MAX));
    const int q2 = Vp6FindQuantiser(e, boosted);
    const int k = Vp6KeyFrameOffset(q1);
    // The move from q1 towards the boosted budget's index q2 is limited to the offset k. With q1
    // 30, q2 36 and k 4 the index is 34; a q2 only 2 above q1 is taken as it is.
    q = q1 + (q2 - q1 < k ? q2 - q1 : k);
    e->frameTarget = boosted;
  }
  Vp6SetQuantiser(e, q);
  EncodeAndAccount(e, out, capacity);
  e->previousResampleLevel = e->resampleLevel;
  return true;
}

// headerBitsEstimate is held in 64ths of a bit. Callers subtract the result from the frame target,
// so the quantiser is chosen for the bits left to the tokens.
int32_t HeaderEstimate(const Vp6Encoder* e)
{
  return static_cast<int32_t>(e->headerBitsEstimate / 64);
}

// The buffer model's target and minimum index for a normal frame.
void BufferTarget(Vp6Encoder* e)
{
  const int64_t o = e->optimalLevel, c = e->cappedBufferLevel, b = e->bufferLevel;
  const int64_t spent = int64_t(e->totalBytes) * 8;
  // With both levels at the optimum or above, the surplus as a percentage of all bits spent raises
  // the target by half that percentage. A surplus of 500 after 5000 spent bits gives p = 10 and
  // 105 percent of interFrameTarget. Before anything is spent the caller's target stays.
  if (c >= o && b >= o) {
    if (b > o && spent > 0) {
      int64_t p = (b - o) * 100 / spent;
      p = p < 0 ? 0 : (p > 100 ? 100 : p);
      e->frameTarget = static_cast<int32_t>((p / 2 + 100) * e->interFrameTarget / 100);
    }
    e->minQ = e->adaptiveMinQ ? e->averageQ : e->baseQ;
    return;
  }
  int64_t d = 0;
  if ((e->endUsage || c >= o) && b < 0 && spent > 0)
    d = (-100 * b) / spent;
  // The shortfall d runs from 0 to 100 and lowers the target by half as many percent. An optimum
  // of 10000 and a level of 7500 give 2500 / 101 = 24, hence 88 percent. The added 1 keeps the
  // divisor above zero for optima under 100.
  if (!e->endUsage && c < o)
    d = (o - c) / (o / 100 + 1);
  d = d < 0 ? 0 : (d > 100 ? 100 : d);
  e->frameTarget = static_cast<int32_t>((100 - d / 2) * e->interFrameTarget / 100);
  if (e->underShootPct >= 1 && e->underShootPct <= 100)
    e->frameTarget = static_cast<int32_t>(int64_t(e->frameTarget) * e->underShootPct / 100);
  e->minQ = e->baseQ;
  if (e->adaptiveMinQ) {
    const int64_t level = e->endUsage ? b : (c < b ? c : b);
    if (level >= o) {
      e->minQ = e->averageQ;
    } else if (level > o / 4 && o > 0) {
      // Between a quarter of the optimum and the optimum, minQ slides linearly from baseQ to
      // averageQ. With baseQ 10, averageQ 30, optimum 1000 and level 625 it is 10 + 20 * 375 / 750
      // = 20. An average below baseQ never pulls it under baseQ.
      const int64_t q = e->baseQ + (e->averageQ - e->baseQ) * (level - o / 4) / (o * 3 / 4);
      e->minQ = static_cast<int32_t>(q < e->baseQ ? e->baseQ : q);
    }
  }
}

// Decides whether this frame refreshes the golden frame and moves bits between the frames of a
// golden interval. It runs before Vp6AnalyseFrame, so interError and intraError still belong to an
// earlier frame.
void GoldenBoost(Vp6Encoder* e)
{
  const int32_t m = MacroblockCount(e);
  const uint32_t* n = e->modeCounts;
  const int64_t s = int64_t(m) - n[7] - n[2] - n[1];
  const int64_t r = m ? (s - n[5] - n[0]) * 100 / m : 0;
  e->lastStats.motionPct = m ? double(s * 100 / m) : 0.0;
  e->lastStats.newMotionPct = double(r);
  int magnitude, spread, variance;
  Vp6MotionMeasures(e, &magnitude, &spread, &variance);
  e->motionMagnitude = magnitude;
  e->motionSpread = spread;
  e->lastStats.motion = magnitude;
  // Takes from every frame of the interval what the golden frame receives extra. With interval 8
  // and boost 200 the target drops to 800 / 1000, or 80 percent; the golden frame then gets 80 +
  // 160 = 240 percent, and seven frames at 80 plus one at 240 make eight full targets.
  auto reduce = [e]() {
    const int64_t gi = int64_t(e->goldenInterval) * 100;
    const int64_t boosted = e->goldenBoost + gi;
    e->frameTarget = Saturated32(int64_t(e->frameTarget) * gi / (boosted ? boosted : 1));
  };
  // On a second pass goldenRefresh is already decided on entry, so only the target is adapted.
  if (e->passNumber == 2) {
    if (e->goldenRefresh) {
      reduce();
      e->frameTarget = Saturated32(e->frameTarget + int64_t(e->frameTarget) * e->goldenBoost / 100);
    } else if (e->goldenCountdown != 0) {
      reduce();
    }
    return;
  }
  if (e->goldenCountdown != 0) {
    reduce();
    return;
  }
  // The boost starts from the intra to inter ratio in percent, scaled by r; an inter error of 0
  // gives no boost. Ratio 200 and r 50 make 100, a usage index of 20 turns that into 100 * 20 / 16
  // = 125, and an estimate of 24 (1000 thousandths) leaves it at 125.
  const int64_t ratio = e->interError ? int64_t(e->intraError) * 100 / e->interError : 0;
  int64_t boost = ratio * r / 100;
  boost = boost * Vp6GoldenUsageBoost(e->goldenUsage / 8) / 16;
  boost = boost * Vp6MotionBoost(e->keyQEstimate) / 1000;
  e->goldenBoost = static_cast<int32_t>(boost);
  if (r > 25 && e->motionMagnitude < 17) {
    reduce();
    e->goldenRefresh = 1;
    e->frameTarget = Saturated32(e->frameTarget + int64_t(e->frameTarget) * e->goldenBoost / 100);
    // Stronger motion shortens the interval within 4 to 8 frames: magnitude 7 gives 48 / 7 = 6,
    // magnitudes from 12 up give 4, and no motion gives 8.
    const int interval = e->motionMagnitude ? 48 / e->motionMagnitude : 8;
    e->goldenInterval = interval < 4 ? 4 : (interval > 8 ? 8 : interval);
  }
}

// The first test must hold in full: enough intra macroblocks, enough distance from the last key
// frame, and an intra error that is low relative to the inter error. Then one sign of a break
// suffices: a jump in either error, or intra below 1.2 times inter.
bool SceneChange(const Vp6Encoder* e, int32_t u)
{
  const int64_t inter = e->interError, intra = e->intraError;
  const int64_t m = MacroblockCount(e);
  if (!(u > e->autoKeyThreshold && e->framesSinceKey > e->minKeyDistance && intra < 2 * inter &&
        intra < m * 2000 + inter))
    return false;
  auto changed = [](int64_t now, int64_t before) {
    // Integer division makes the limit 41 percent in effect: from 1000, an error of 1409 is no
    // change and 1410 is. After a previous error of 0, any other value counts as a change.
    return before == 0 ? now != 0 : std::llabs(now - before) * 100 / before > 40;
  };
  return changed(inter, e->prevInterError) || changed(intra, e->prevIntraError) || intra * 5 < inter * 6;
}

// Derives the filter fields from the ratio of the raw to the clamped error sum, in tenths. Raw 300
// against clamped 100 gives v = 30 and a threshold of t + 8. With an empty clamped sum v is 10, as
// for equal sums. The index-dependent bounds come last and override the choice.
void LoopFilterParameters(Vp6Encoder* e)
{
  const int64_t v = e->clampedErrorSum ? int64_t(e->rawErrorSum) * 10 / e->clampedErrorSum : 10;
  e->filterSelection = e->sharpnessFilter;
  e->filterMode = 2;
  const int t = e->sharpnessThreshold;
  if (v < 15)
    e->varianceThreshold = 31;
  else if (v < 20)
    e->varianceThreshold = t + 16;
  else if (v < 40)
    e->varianceThreshold = t + 8;
  else if (v < 60)
    e->varianceThreshold = t + 4;
  else if (v < 80)
    e->varianceThreshold = t + 2;
  else {
    e->varianceThreshold = t + (v < 100 ? 1 : 0);
    e->filterSelection = e->sharpnessFilter + 1;
  }
  // While a golden interval runs, the bounds follow the index of the frame that last refreshed the
  // golden frame, not the current index.
  const int q = e->goldenCountdown > 0 ? e->lastKeyQ : e->quantizer.quantIndex;
  if (e->filterSelection > FilterSelectionMax(q))
    e->filterSelection = FilterSelectionMax(q);
  if (e->varianceThreshold > 31)
    e->varianceThreshold = 31;
  else if (e->varianceThreshold < VarianceThresholdMin(q))
    e->varianceThreshold = VarianceThresholdMin(q);
}

// Answers false when the frame was dropped.
bool EncodeFrame(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity)
{
  e->forcedKeyMark = 0;
  Vp6CopySourceFrame(e, in, false);
  // Clears what the last frame left in each macroblock record of the grid; a record marked intra
  // keeps that mode, and the others restart at mode 0.
  for (int i = 0; i < e->gridCols * e->gridRows; ++i) {
    Vp6MacroblockRecord& mb = e->macroblocks[i];
    const uint8_t border = mb.mode;
    mb = Vp6MacroblockRecord();
    mb.mode = border == Vp6Intra ? Vp6Intra : 0;
  }
  e->keyFrame = 0;
  e->frameTarget = e->interFrameTarget;
  if (e->bufferModelOn) {
    BufferTarget(e);
    // bestAllowedQ 10 gives a maxQ of 54, and a higher minQ is pulled down to 53. With 0 the
    // difference of 64 is clamped to 63, the last index.
    e->maxQ = 64 - e->bestAllowedQ;
    e->maxQ = e->maxQ > 63 ? 63 : (e->maxQ < 0 ? 0 : e->maxQ);
    if (e->minQ > e->maxQ)
      e->minQ = 63 - e->bestAllowedQ;
  } else {
    e->minQ = e->baseQ;
  }
  bool drop = e->dropNext != 0;
  if (e->dropAllowed && e->bufferModelOn) {
    // Less than one average frame left in the buffer always drops. Below dropMark, frames are
    // dropped only until framesDropped reaches the limit set by the last overshoot; coding a
    // normal frame resets that counter.
    drop = drop || e->cappedBufferLevel < e->frameBitsAverage ||
           (e->cappedBufferLevel < e->dropMark && e->framesDropped < e->overshootFrames);
  }
  if (drop) {
    // A dropped frame still earns its budget and pays nothing, which is how the buffer recovers.
    // framesSinceKey does not move.
    e->bufferLevel += e->frameBitsAverage;
    if (e->maxAllowedDatarate) {
      e->cappedBufferLevel += int64_t(e->frameBitsAverage) * e->maxAllowedDatarate / 100;
      if (e->cappedBufferLevel > e->maximumLevel)
        e->cappedBufferLevel = e->maximumLevel;
    } else {
      e->cappedBufferLevel = e->bufferLevel;
    }
    ++e->framesDropped;
    e->dropNext = 0;
    e->frameBits = 0;
    return false;
  }
  if (e->autoKeyFrame && e->framesSinceKey >= e->forceKeyEvery) {
    e->forcedKeyMark = 1;
    return EncodeKeyFrame(e, in, out, capacity);
  }
  if (e->noGoldenUpdates == 0 && e->bufferModelOn && e->previousQ < 60 && e->framesSinceKey >= e->goldenInterval)
    GoldenBoost(e);
  // The analysis needs an index to work with, so one is chosen here from the header estimate at
  // hand. It is chosen again after the analysis, when that estimate and the key-frame decision are
  // settled.
  Vp6ChooseQuantiser(e, e->frameTarget - HeaderEstimate(e));
  uint32_t interError, intraError;
  Vp6AnalyseFrame(e, &interError, &intraError);
  e->interError = interError;
  e->intraError = intraError;
  const int32_t m = MacroblockCount(e);
  // Intra count as a percentage of two thirds of the macroblocks: 50 of 300 gives 5000 / 200 = 25.
  // A single macroblock would make that divisor 0, hence the separate case.
  const int32_t u = m > 1 ? static_cast<int32_t>(int64_t(e->bandIntraCount) * 100 / (m * 2 / 3))
                          : static_cast<int32_t>(e->bandIntraCount * 100);
  e->frameStatistic = 100 - u;
  if (e->autoKeyFrame && e->passNumber != 2 && SceneChange(e, u))
    return EncodeKeyFrame(e, in, out, capacity);
  ++e->framesSinceKey;
  const uint32_t golden = e->modeCounts[5] + e->modeCounts[6] + e->modeCounts[8] + e->modeCounts[9];
  // Decays by an eighth and adds the new percentage, so a steady share of 5 settles at 40.
  // GoldenBoost divides by 8 to get the share back.
  e->goldenUsage = ((e->goldenUsage * 7 + 4) >> 3) + (m ? static_cast<int32_t>(golden * 100 / uint32_t(m)) : 0);
  e->lastStats.goldenPct = m ? double(golden * 100 / uint32_t(m)) : 0.0;
  Vp6ChooseQuantiser(e, e->frameTarget - HeaderEstimate(e));
  e->framesDropped = 0;
  if (e->bitstreamVersion > 7)
    LoopFilterParameters(e);
  EncodeAndAccount(e, out, capacity);
  return true;
}

}  // namespace

namespace {

// Thousandths by quantiser index. The factor peaks at 1350 for indices 12 to 15 and reaches 0 at
// 63, where no golden boost remains.
const int16_t kMotionBoost[64] = {1150, 1150, 1150, 1150, 1200, 1200, 1200, 1200, 1250, 1250, 1250, 1250, 1350,
                                  1350, 1350, 1350, 1250, 1250, 1250, 1250, 1100, 1100, 1050, 1050, 1000, 1000,
                                  1000, 1000, 1000, 1000, 1000, 1000, 950,  950,  950,  950,  950,  950,  950,
                                  950,  900,  900,  900,  900,  900,  900,  850,  850,  800,  800,  750,  600,
                                  500,  400,  350,  300,  250,  200,  150,  125,  100,  75,   50,   0};

}  // namespace

int32_t Vp6MotionBoost(int q)
{
  return kMotionBoost[q & 63];
}

// In sixteenths, so 16 is neutral: low usage still gives 12 (three quarters), and anything above
// 62 jumps to 80 (five times).
int32_t Vp6GoldenUsageBoost(int i)
{
  return i <= 12 ? 12 : (i <= 62 ? i : 80);
}

// Chooses the frame path, then updates what the next frame depends on: averageQ for the minimum
// index, the golden countdown, and the previous errors and index.
uint32_t Vp6EncoderCompressFrame(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity, int* key)
{
  *key = 0;
  // With decimation 1, every second call is coded. The countdown restarts before the picture is
  // checked, so a null or empty picture uses up its turn.
  if (e->decimationCountdown > 0) {
    --e->decimationCountdown;
    return 0;
  }
  e->decimationCountdown = e->decimation;
  if (!in || in->width <= 0 || in->height <= 0)
    return 0;
  e->frameBits = 0;
  e->secondPassKeyBoost = 4;
  if (e->passNumber == 2)
    Vp6ReadSecondPassFrame(e);
  // A new picture size can only start at a key frame.
  if (in->width != e->inputWidth || in->height != e->inputHeight || !e->macroblocks) {
    if (!e->firstFramePending)
      e->forceKeyFrame = 1;
    e->inputWidth = in->width;
    e->inputHeight = in->height;
    e->resizePending = 1;
  }
  if (e->macroblocks && !Vp6PrepareDenoiser(e))
    return 0;
  SetHeaderParameters(e);
  e->rawErrorSum = e->clampedErrorSum = 0;
  bool coded = true;
  if (e->firstFramePending) {
    e->goldenRefresh = 1;
    e->averageQ = e->baseQ;
    coded = EncodeFirstFrame(e, in, out, capacity);
    e->firstFramePending = coded ? 0 : 1;
    e->forceKeyFrame = 0;
  } else if (e->forceKeyFrame) {
    e->goldenRefresh = 1;
    coded = EncodeKeyFrame(e, in, out, capacity);
    e->forceKeyFrame = 0;
  } else {
    coded = EncodeFrame(e, in, out, capacity);
  }
  const int q = e->quantizer.quantIndex;
  // Only normal frames without a golden refresh enter the average. The first 150 are mixed with
  // baseQ so that early indices do not dominate: baseQ 20 and index 41 add 31. An index below the
  // average pulls it straight down to the index plus 1.
  if (!e->keyFrame && !e->goldenRefresh) {
    ++e->averageQCount;
    e->averageQSum += e->averageQCount <= 150 ? (e->baseQ + q + 1) >> 1 : q;
    e->averageQ = static_cast<int32_t>(e->averageQSum / e->averageQCount);
    if (q < e->averageQ)
      e->averageQ = q + 1;
  }
  e->lastFrameBits = e->frameBits;
  ++e->frameCounter;
  e->frameRefreshedGolden = e->goldenRefresh;
  if (e->goldenRefresh) {
    // The countdown drops once in this same call. Interval 8 leaves 7, so seven frames follow
    // before another refresh can be considered.
    e->goldenCountdown = e->goldenInterval;
    e->lastKeyQ = q;
    e->goldenRefresh = 0;
  }
  if (e->goldenCountdown > 0)
    --e->goldenCountdown;
  *key = coded && e->keyFrame && e->frameBits > 0;
  if (coded && e->passNumber == 1 && e->frameBits > 0)
    Vp6WriteFirstPassFrame(e);
  e->recoveryFrame = 0;
  e->remainingBits -= e->frameBits;
  e->prevInterError = e->interError;
  e->prevIntraError = e->intraError;
  e->previousQ = q;
  return static_cast<uint32_t>(e->frameBits) >> 3;
}

uint32_t Vp6EncoderCompressFrameAt(Vp6Encoder* e, const Vp6InputPlanes* in, uint8_t* out, uint32_t capacity,
                                   int* key, int64_t time)
{
  if (!e->firstFramePending && time > e->lastFrameTime) {
    // The new rate weighs one eighth: a gap of 333333 units is about 30 frames per second and
    // moves an estimate of 22 to (30 + 154) / 8 = 23. A time that does not advance resets the
    // estimate to the input rate.
    e->frameRateEstimate = (10000000.0 / double(time - e->lastFrameTime) + 7.0 * e->frameRateEstimate) * 0.125;
    const int32_t rate = static_cast<int32_t>(e->frameRateEstimate + 0.5);
    // A rate that rounds to nothing (gaps of seconds) keeps the configured budget.
    if (rate / (e->decimation + 1) >= 1) {
      e->inputFrameRate = rate;
      e->frameRate = rate / (e->decimation + 1);
      Vp6UpdateFrameTargets(e);
    }
  } else {
    e->frameRateEstimate = e->inputFrameRate;
  }
  // The time is kept for decimated pictures too, so the estimate measures the input rate; that is
  // why it is divided by decimation + 1 above.
  e->lastFrameTime = time;
  return Vp6EncoderCompressFrame(e, in, out, capacity, key);
}
