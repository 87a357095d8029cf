// Creation, configuration, controls and destruction of an encoder.
#include "codecs/vp6/Vp6EncoderLife.h"

#include <cstring>

#include "codecs/vp6/Vp6Statistics.h"

namespace {

// Builds an encoder from a settings record, changes it while it runs and tears it down.
// Vp6EncoderCreate fills in defaults and calls Vp6EncoderConfigure, which translates the settings
// into rate, buffer and mode fields and allocates the picture buffers when the frame size changes.
// Vp6EncoderControl later alters single fields by number. Configuration depends on its order: mode
// and end-usage rules override values taken from the settings earlier, and the frame targets are
// computed after the frame rate is final.
const uint8_t kSharpnessFilter[8] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint8_t kSharpnessThreshold[8] = {31, 31, 31, 16, 8, 4, 3, 2};

int32_t Percent(int64_t level, int32_t pct)
{
  return static_cast<int32_t>(level * pct / 100);
}

// Starting resampling level and decimation from the bits per pixel of the target.
void ChooseStartingResampling(Vp6Encoder* e, const Vp6Settings* s)
{
  int64_t w = s->FrameSize >> 16, h = s->FrameSize & 0xFFFF;
  if (s->FrameSize == 0) {
    w = 320;
    h = 240;
  }
  const int64_t rate = e->frameRate > 0 ? e->frameRate : 1;
  const double bits = double(s->TargetBitRate) * 1024.0;
  double bpp = bits / double(rate * w * h);
  // Below 0.03 bits per pixel the picture is assumed to shrink to 4/5 in each direction. At
  // 320x240, 30 frames and 30 kbit, 0.0133 becomes 0.0208, so with dropping allowed the decimation
  // is 1 and the rate 15. The full-size value is then 0.0267, which selects level 4.
  if (bpp < 0.03)
    bpp = bits / double((rate * w * h * 4) / 5 * 4 / 5);
  e->inputFrameRate = static_cast<int32_t>(rate);
  e->decimation = 0;
  if (e->dropAllowed)
    e->decimation = bpp > 0.025 ? 0 : (bpp > 0.015 ? 1 : 2);
  e->decimationCountdown = 0;
  e->frameRate = static_cast<int32_t>(rate / (e->decimation + 1));
  // Decimation can take a low rate to zero, for example 2 / 3, and the rate is a divisor below.
  if (e->frameRate < 1)
    e->frameRate = 1;
  const double bpp2 = bits / double(int64_t(e->frameRate) * w * h);
  e->resampleLevel = bpp2 > 0.09 ? 0 : bpp2 > 0.06 ? 1 : bpp2 > 0.04 ? 2 : bpp2 > 0.03 ? 3 : bpp2 > 0.015 ? 4 : 5;
}

// Ids 3 to 258 map to slots 0 to 255 and others are ignored. `storedCount` ends one past the
// highest slot written, so gaps below it count as well.
void Store(Vp6Encoder* e, int id, int value)
{
  const int i = id - 3;
  if (i < 0 || i >= 256)
    return;
  e->stored[i] = value;
  if (e->storedCount < id - 2)
    e->storedCount = id - 2;
}

}  // namespace

void Vp6UpdateFrameTargets(Vp6Encoder* e)
{
  const uint32_t rate = e->frameRate > 0 ? uint32_t(e->frameRate) : 1u;
  e->frameBitsAverage = e->interFrameTarget = static_cast<int32_t>(uint32_t(e->bitsPerSecond) / rate);
  if (e->keyFrameFrequency <= 0)
    return;
  // The key frames' share of each second's bits, which is taken off before the rest is divided
  // among the frames. At 102400 bits, 25 frames and a 51200-bit key frame every 100 frames, the
  // share is 12800 and the target 3584 instead of 4096. If key frames use up everything, the
  // target is 1.
  const uint64_t k = uint64_t(uint32_t(e->keyFrameTarget)) * rate / uint32_t(e->keyFrameFrequency);
  e->interFrameTarget =
      uint64_t(uint32_t(e->bitsPerSecond)) > k ? static_cast<int32_t>((uint32_t(e->bitsPerSecond) - k) / rate) : 1;
}

int Vp6EncoderSetFrameSize(Vp6Encoder* e, int width, int height)
{
  // Rounded up to whole macroblocks, so a height of 1080 becomes 1088. The displayed size is set
  // to the rounded size as well.
  const int w = (width + 15) & ~15, h = (height + 15) & ~15;
  if (Vp6AllocateEncoderBuffers(e, w, h) != 0)
    return -1;
  e->displayCols = w / 16;
  e->displayRows = h / 16;
  return 0;
}

void Vp6EncoderConfigure(Vp6Encoder* e, const Vp6Settings* s)
{
  e->bufferModelOn = s->OptimalBufferLevel > 0;
  e->autoKeyFrame = s->AutoKeyFrameEnabled;
  e->minKeyDistance = s->MinimumDistanceToKeyFrame;
  e->forceKeyEvery = s->ForceKeyFrameEvery;
  e->noiseLevel = s->NoiseSensitivity;
  e->autoKeyThreshold = s->AutoKeyFrameThreshold;
  e->speed = s->Speed;
  e->resamplingAllowed = s->AllowSpatialResampling && e->bufferModelOn;
  e->bitsPerSecond = e->targetBitsPerSecond = s->TargetBitRate << 10;

  int64_t perSecond = e->bitsPerSecond;
  // Without a divisor in this range the buffer levels count seconds. A divisor of 1000 makes them
  // milliseconds: 102400 bits per second become 102 per unit.
  if (s->BufferLevelDivisor >= 2 && s->BufferLevelDivisor < 100000)
    perSecond = static_cast<int64_t>(double(e->bitsPerSecond) / double(s->BufferLevelDivisor));
  e->optimalLevel = perSecond * s->OptimalBufferLevel;
  e->startingLevel = perSecond * s->StartingBufferLevel;
  e->maximumLevel = perSecond * s->MaximumBufferSize;
  e->dropMark = Percent(e->optimalLevel, s->DropFramesWaterMark);
  e->resampleDownMark = Percent(e->optimalLevel, s->ResampleDownWaterMark);
  e->resampleUpMark = Percent(e->optimalLevel, s->ResampleUpWaterMark);

  e->noGoldenUpdates = s->DisableGoldenUpdates;
  e->reserved31 = s->Reserved31;
  e->bestAllowedQ = s->BestAllowedQ;
  e->underShootPct = s->UnderShootPct;
  e->maxAllowedDatarate = s->MaxAllowedDatarate;
  e->maximumBufferSize = s->MaximumBufferSize;
  e->twoPassVbr = s->TwoPassVBREnabled;
  e->vbrBias = s->TwoPassVBRBias;
  e->maxSection = s->TwoPassVBRMaxSection == Vp6Unset ? s->MaxAllowedDatarate : s->TwoPassVBRMaxSection;
  e->minSection = s->TwoPassVBRMinSection;
  int pass = s->PassNumber;
  e->errorResilient = s->ErrorResilientMode;
  // Overrides the golden setting taken above.
  if (e->errorResilient)
    e->noGoldenUpdates = 1;
  e->dropAllowed = s->AllowDF && e->bufferModelOn;
  e->mostOvershootDrops = 4;
  int preset = s->QuickCompress;
  const int sharpness = s->Sharpness < 0 ? 0 : (s->Sharpness > 7 ? 7 : s->Sharpness);
  e->sharpnessFilter = kSharpnessFilter[sharpness];
  e->sharpnessThreshold = kSharpnessThreshold[sharpness];
  // Quality runs opposite to the quantizer index, so quality 40 gives index 23. -1 means no fixed
  // index.
  e->fixedQ = s->FixedQ ? 63 - (s->Quality & 63) : -1;

  // Preset and pass number by Mode. They fill in only what the settings leave unset, so an
  // explicit value wins.
  static const int kPresets[6][2] = {{2, 0}, {1, 0}, {0, 0}, {1, 1}, {1, 2}, {0, 2}};
  if (s->Mode >= 0 && s->Mode <= 5) {
    if (preset == Vp6Unset)
      preset = kPresets[s->Mode][0];
    if (pass == Vp6Unset)
      pass = kPresets[s->Mode][1];
    if (s->Mode == 0)
      e->searchLevel = 4;
    // This mode defaults to pass 1. Its fixed values replace settings read above, so the block has
    // to stay after them.
    if (s->Mode == 3) {
      e->noiseLevel = 0;
      e->fixedQ = 32;
      e->forceKeyEvery = 99999;
      e->autoKeyThreshold = 50;
      e->minKeyDistance = 0;
      e->resamplingAllowed = 0;
      e->dropAllowed = 0;
    }
  }
  e->speedPreset = preset == Vp6Unset ? 1 : preset;
  e->endUsage = s->EndUsage;
  e->adaptiveMinQ = s->Mode >= 4 || e->speedPreset == 2 ? 0 : 1;
  // End usage 1 replaces the buffer levels from the settings with multiples of the bit rate: 4
  // seconds with a maximum of 5 for modes below 4, 10 seconds for the others. Any other end usage
  // keeps the configured levels and turns two-pass VBR off.
  if (s->EndUsage != 1) {
    e->reserved31 = 0;
    e->twoPassVbr = 0;
  } else if (s->Mode < 4) {
    e->optimalLevel = e->startingLevel = 4 * int64_t(e->bitsPerSecond);
    e->maximumLevel = 5 * int64_t(e->bitsPerSecond);
    e->maxAllowedDatarate = 200;
    e->reserved31 = 1;
    e->twoPassVbr = 0;
  } else {
    e->optimalLevel = e->startingLevel = e->maximumLevel = 10 * int64_t(e->bitsPerSecond);
    e->maxAllowedDatarate = 400;
    e->reserved31 = 1;
    e->twoPassVbr = 1;
  }

  e->frameRate = s->FrameRate ? s->FrameRate : s->OutputFrameRate;
  e->frameRate = e->frameRate > 1000 ? 1000 : (e->frameRate < 1 ? 1 : e->frameRate);
  e->inputFrameRate = e->frameRate;
  e->keyFrameTargetUncapped = e->keyFrameTarget = s->KeyFrameDataTarget << 10;
  // One key frame may take at most half a second's bits; the requested size stays in
  // `keyFrameTargetUncapped`.
  if (e->keyFrameTarget > e->bitsPerSecond / 2)
    e->keyFrameTarget = e->bitsPerSecond / 2;
  e->keyFrameFrequency = s->KeyFrameFrequency;
  // Placed after the end-usage choice, which may have changed the starting level. Each
  // configuration refills the buffer to that level.
  e->bufferLevel = e->cappedBufferLevel = e->levelAtLastKey = e->startingLevel;
  e->hScale = s->HScale;
  e->hRatio = s->HRatio;
  e->vScale = s->VScale;
  e->vRatio = s->VRatio;
  e->scalingMode = s->ScalingMode;
  e->baseQ = e->minQ = 63 - (s->Quality & 63);

  const int32_t lastSize = (e->inputWidth << 16) | e->inputHeight;
  if (s->FrameSize != lastSize && s->FrameSize != 0) {
    // During creation the frame counter is still 0, so only an encoder that has coded frames is
    // made to send a key frame. It needs one because the new reference buffers no longer hold its
    // earlier pictures.
    const bool coded = e->frameCounter > 1;
    // The input size is recorded only on success, so configuring the same size again after a
    // failure tries the allocation again.
    if (Vp6EncoderSetFrameSize(e, s->FrameSize >> 16, s->FrameSize & 0xFFFF) == 0) {
      e->inputWidth = s->FrameSize >> 16;
      e->inputHeight = s->FrameSize & 0xFFFF;
    }
    e->codedHRatio = e->codedHScale = e->codedVRatio = e->codedVScale = 1;
    e->resizePending = 1;
    e->resampleLevel = e->previousResampleLevel = 0;
    if (coded)
      e->forceKeyFrame = 1;
  }
  // Has to follow the resize, which zeroes the resampling level, and precede the frame targets,
  // which use the decimated rate.
  if (e->bufferModelOn)
    ChooseStartingResampling(e, s);
  Vp6UpdateFrameTargets(e);
  e->passNumber = pass;
  if (e->passNumber != 0)
    Vp6OpenStatisticsFiles(e, s->FirstPassFile);
}

int Vp6EncoderCreate(Vp6Encoder** out, const Vp6Settings* s)
{
  *out = nullptr;
  Vp6GlobalInit();
  Vp6Encoder* e = static_cast<Vp6Encoder*>(Vp6MemCalloc(1, sizeof(Vp6Encoder)));
  if (!e)
    return -1;
  e->baseQ = 32;
  e->minQ = 8;
  e->maxQ = 60;
  e->frameRate = 30;
  e->bitsPerSecond = 102400;
  e->fixedQ = -1;
  e->speedPreset = 1;
  e->codedHRatio = e->codedHScale = e->codedVRatio = e->codedVScale = 1;
  e->noiseLevel = 4;
  // Profiles 4 and 5 combine a profile with a bitstream version: 4 is advanced with version 8, 5
  // is simple with version 6. Any other value uses version 6, and only 3 among them is advanced.
  if (s->Profile == 4) {
    e->profile = 3;
    e->bitstreamVersion = 8;
  } else if (s->Profile == 5) {
    e->profile = 0;
    e->bitstreamVersion = 6;
  } else {
    e->profile = s->Profile == 3 ? 3 : 0;
    e->bitstreamVersion = 6;
  }
  e->separatePartitions = e->profile == 0;
  e->quantizer.builtIndex = -1;
  e->quantizer.quantIndex = 32;
  Vp6EncoderConfigure(e, s);
  // Configuration returns no status, so missing macroblock records reveal a failed allocation. A
  // frame size of 0 is accepted and leaves the encoder without buffers until a size is configured.
  if (s->FrameSize != 0 && !e->macroblocks) {
    Vp6EncoderDestroy(&e);
    return -1;
  }
  Vp6ResetStreamState(e);
  e->frameCounter = 1;
  e->interCorrection = 1.0;
  e->keyCorrection = 0.4;
  e->goldenCorrection = 2.0;
  // Set after configuration, because the base index comes from the quality setting.
  e->averageQ = e->baseQ;
  e->keyQEstimate = e->baseQ;
  e->firstFramePending = 1;
  e->mostOvershootDrops = 4;
  *out = e;
  return 0;
}

void Vp6EncoderControl(Vp6Encoder* e, int id, int value)
{
  switch (id) {
  case 0:
    e->forceKeyFrame = 1;
    break;
  case 1:
    if (value >= 0 && value <= 63)
      e->fixedQ = 63 - value;
    break;
  case 3:
    Store(e, id, value);
    e->noGoldenUpdates = value;
    break;
  case 4:
    Store(e, id, value);
    e->reserved31 = value;
    break;
  case 5:
    Store(e, id, value);
    e->bestAllowedQ = value;
    break;
  case 6:
    Store(e, id, value);
    e->underShootPct = value;
    break;
  case 7:
    Store(e, id, value);
    e->maxAllowedDatarate = value;
    break;
  case 8:
    Store(e, id, value);
    e->maximumBufferSize = value;
    // The value is a percentage of one second's bits on top of the optimal level: 50 at 102400
    // bits per second adds 51200.
    e->maximumLevel = e->optimalLevel + int64_t(uint32_t(e->bitsPerSecond)) * uint32_t(value) / 100;
    break;
  case 253:
    Store(e, id, value);
    e->twoPassVbr = value;
    break;
  case 254:
    Store(e, id, value);
    e->vbrBias = value;
    break;
  case 255:
    Store(e, id, value);
    e->maxSection = value;
    break;
  case 256:
    Store(e, id, value);
    e->minSection = value;
    break;
  case 262:
    e->recoveryFrame = 1;
    break;
  case 261:
  case 263:
    // These carry a text or a picture: Vp6EncoderSetScaling and Vp6EncoderSetReferenceFrame
    // take them. A 32-bit value is never used as an address.
    break;
  case 264:
    e->goldenRefresh = 1;
    break;
  case 258:
    // The fixed-name two-pass mode: a first pass and a later second pass of separate
    // instances meet through the encoder's own folder.
    Store(e, id, value);
    e->passNumber = value;
    if (value == 1 || value == 2)
      Vp6OpenFixedStatisticsFiles(e);
    break;
  default:
    // These ids are only remembered in `stored`. Ids with no case outside these ranges, such as 2
    // or 260, are dropped.
    if ((id >= 9 && id <= 252) || id == 257)
      Store(e, id, value);
    break;
  }
}

void Vp6EncoderDestroy(Vp6Encoder** handle)
{
  if (!handle || !*handle)
    return;
  Vp6Encoder* e = *handle;
  // Files and buffers are reached through the record, so the record itself goes last.
  // Vp6EncoderCreate also relies on this to undo a failed start.
  Vp6CloseStatisticsFiles(e);
  Vp6FreeEncoderBuffers(e);
  Vp6MemFree(e);
  *handle = nullptr;
}
