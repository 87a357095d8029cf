// The state block's binary, text and control forms.
//
// Every form is read only within the size the caller gave: the text is scanned from a
// terminated copy, the control form needs all 16 bytes, and no value is ever taken for an
// address (the controls whose value would be one are refused here).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6StatisticsFolder.h"
#include "codecs/vp6/driver/Vp6DriverAbi.h"
#include "codecs/vp6/driver/Vp6DriverInstance.h"

namespace {

// Moves an instance's settings to and from a caller's byte block. Writing produces the binary
// form; reading looks at the first word and then the form word to choose between text, a single
// encoder control and the binary form. Tables of member pointers tie block positions to settings,
// so both directions share one layout. A block is checked first, then stored in the main record,
// held to the permitted ranges and passed to the encoder if there is one. In alpha mode the alpha
// record is then rebuilt from the main one and given its own overrides.
const char kAlphaStatisticsName[] = "alpha-firstpass.fpf";

// One entry serves both directions. The flag matters only when writing: a stored 5 is reported as
// 1, while reading keeps the word as it came.
struct BinaryField {
  int32_t offset;
  int32_t Vp6Settings::*member;
  bool flag;  // written as 0 or 1
};

// Size and frame rate are absent because they need arithmetic; SetBinaryForm and Vp6GetState
// handle them by hand.
const BinaryField kBinaryFields[] = {
    {20, &Vp6Settings::TargetBitRate, false},
    {24, &Vp6Settings::Quality, false},
    {36, &Vp6Settings::KeyFrameFrequency, false},
    {40, &Vp6Settings::KeyFrameDataTarget, false},
    {44, &Vp6Settings::AutoKeyFrameEnabled, true},
    {48, &Vp6Settings::AutoKeyFrameThreshold, false},
    {52, &Vp6Settings::MinimumDistanceToKeyFrame, false},
    {56, &Vp6Settings::ForceKeyFrameEvery, false},
    {60, &Vp6Settings::NoiseSensitivity, false},
    {64, &Vp6Settings::AllowDF, true},
    {68, &Vp6Settings::AllowSpatialResampling, true},
    {72, &Vp6Settings::HScale, false},
    {76, &Vp6Settings::HRatio, false},
    {80, &Vp6Settings::VScale, false},
    {84, &Vp6Settings::VRatio, false},
    {88, &Vp6Settings::ScalingMode, false},
    {92, &Vp6Settings::QuickCompress, false},
    {96, &Vp6Settings::Speed, false},
    {100, &Vp6Settings::Interlaced, false},
    {104, &Vp6Settings::FixedQ, true},
    {108, &Vp6Settings::StartingBufferLevel, false},
    {112, &Vp6Settings::OptimalBufferLevel, false},
    {116, &Vp6Settings::DropFramesWaterMark, false},
    {120, &Vp6Settings::ResampleDownWaterMark, false},
    {124, &Vp6Settings::ResampleUpWaterMark, false},
    {128, &Vp6Settings::OutputFrameRate, false},
    {132, &Vp6Settings::ErrorResilientMode, true},
    {148, &Vp6Settings::BestAllowedQ, false},
    {152, &Vp6Settings::UnderShootPct, false},
    {156, &Vp6Settings::MaxAllowedDatarate, false},
    {160, &Vp6Settings::MaximumBufferSize, false},
    {164, &Vp6Settings::TwoPassVBREnabled, false},
    {168, &Vp6Settings::TwoPassVBRBias, false},
    {172, &Vp6Settings::TwoPassVBRMaxSection, false},
    {176, &Vp6Settings::TwoPassVBRMinSection, false},
    {184, &Vp6Settings::Mode, false},
    {188, &Vp6Settings::EndUsage, false},
    {192, &Vp6Settings::Sharpness, false},
    {1732, &Vp6Settings::DeleteFirstPassFiles, false},
};

// The alpha record's overrides, at 1736 in the binary form and last in the text form.
int32_t Vp6Settings::*const kAlphaOverrides[] = {
    &Vp6Settings::TargetBitRate,          &Vp6Settings::Quality,   &Vp6Settings::AllowDF,
    &Vp6Settings::NoiseSensitivity,       &Vp6Settings::AllowSpatialResampling, &Vp6Settings::Sharpness,
    &Vp6Settings::BestAllowedQ,
};
const int kAlphaOverrideCount = 7;
// Seven words from 1736 end at 1764, exactly where the divisor starts, so another override would
// collide with it.
const int32_t kAlphaOverrideOffset = 1736;
const int32_t kBufferLevelDivisorOffset = 1764;
// The three fields lie back to back: 196 + 512 = 708, 708 + 512 = 1220, and 1220 + 512 = 1732 is
// the offset of DeleteFirstPassFiles.
const int32_t kTextOffsets[3] = {196, 708, 1220};
const int32_t kTextBytes = 512;

// Text form values after the FourCC, in order; the alpha flag follows.
int32_t Vp6Settings::*const kTextFields[] = {
    &Vp6Settings::TargetBitRate,         &Vp6Settings::Quality,
    &Vp6Settings::KeyFrameDataTarget,    &Vp6Settings::AllowDF,
    &Vp6Settings::QuickCompress,         &Vp6Settings::AutoKeyFrameEnabled,
    &Vp6Settings::AutoKeyFrameThreshold, &Vp6Settings::MinimumDistanceToKeyFrame,
    &Vp6Settings::ForceKeyFrameEvery,    &Vp6Settings::NoiseSensitivity,
    &Vp6Settings::AllowSpatialResampling, &Vp6Settings::FixedQ,
    &Vp6Settings::StartingBufferLevel,   &Vp6Settings::OptimalBufferLevel,
    &Vp6Settings::DropFramesWaterMark,   &Vp6Settings::ResampleDownWaterMark,
    &Vp6Settings::ResampleUpWaterMark,   &Vp6Settings::Speed,
    &Vp6Settings::Interlaced,            &Vp6Settings::FrameRate,
    &Vp6Settings::ErrorResilientMode,    &Vp6Settings::Sharpness,
    &Vp6Settings::BestAllowedQ,          &Vp6Settings::EndUsage,
    &Vp6Settings::UnderShootPct,         &Vp6Settings::MaximumBufferSize,
    &Vp6Settings::MaxAllowedDatarate,    &Vp6Settings::Mode,
    &Vp6Settings::TwoPassVBREnabled,     &Vp6Settings::TwoPassVBRBias,
    &Vp6Settings::TwoPassVBRMaxSection,  &Vp6Settings::TwoPassVBRMinSection,
    &Vp6Settings::DeleteFirstPassFiles,
};
// Taken from the table, so the value array and the position of the alpha flag in SetTextForm
// follow when an entry is added.
const int kTextFieldCount = int(sizeof(kTextFields) / sizeof(kTextFields[0]));
// Longest text scanned: 42 values of at most 12 characters each, with generous blanks.
const size_t kTextScanBytes = 4096;

// The ranges a block's values are held to before they reach an encoder: the encoder's
// arithmetic (bits per second as kbit << 10, buffer levels as seconds of that) stays within
// its integers for every value inside them. -999 ("take it from Mode") stays possible where
// the field knows it.
struct ValueRange {
  int32_t Vp6Settings::*member;
  int32_t low;
  int32_t high;
};

// Settings without an entry pass through LimitValues unchanged. The top bit rate of 1 << 20
// becomes 1 << 30 after the shift by 10, which still fits a signed 32-bit integer.
const ValueRange kValueRanges[] = {
    {&Vp6Settings::TargetBitRate, 0, 1 << 20},
    {&Vp6Settings::FrameRate, 0, 1000},
    {&Vp6Settings::KeyFrameFrequency, 0, 1 << 20},
    {&Vp6Settings::KeyFrameDataTarget, 0, 1 << 20},
    {&Vp6Settings::Quality, 0, 63},
    {&Vp6Settings::QuickCompress, Vp6Unset, 2},
    {&Vp6Settings::AutoKeyFrameThreshold, 0, 1000},
    {&Vp6Settings::MinimumDistanceToKeyFrame, 0, 1 << 20},
    {&Vp6Settings::ForceKeyFrameEvery, 0, 1 << 20},
    {&Vp6Settings::NoiseSensitivity, 0, 6},
    {&Vp6Settings::HScale, 1, 16},
    {&Vp6Settings::HRatio, 1, 16},
    {&Vp6Settings::VScale, 1, 16},
    {&Vp6Settings::VRatio, 1, 16},
    {&Vp6Settings::ScalingMode, 0, 16},
    {&Vp6Settings::StartingBufferLevel, 0, 1000},
    {&Vp6Settings::OptimalBufferLevel, 0, 1000},
    {&Vp6Settings::DropFramesWaterMark, 0, 1000},
    {&Vp6Settings::ResampleDownWaterMark, 0, 1000},
    {&Vp6Settings::ResampleUpWaterMark, 0, 1000},
    {&Vp6Settings::OutputFrameRate, 1, 1000},
    {&Vp6Settings::Speed, 0, 16},
    {&Vp6Settings::BestAllowedQ, 0, 63},
    {&Vp6Settings::UnderShootPct, 0, 1000},
    {&Vp6Settings::MaxAllowedDatarate, 0, 1000},
    {&Vp6Settings::MaximumBufferSize, 0, 1000},
    {&Vp6Settings::TwoPassVBREnabled, Vp6Unset, 1},
    {&Vp6Settings::TwoPassVBRBias, 0, 100},
    {&Vp6Settings::TwoPassVBRMaxSection, Vp6Unset, 10000},
    {&Vp6Settings::TwoPassVBRMinSection, 0, 10000},
    {&Vp6Settings::Mode, 0, 5},
    {&Vp6Settings::EndUsage, 0, 1},
    {&Vp6Settings::Sharpness, 0, 7},
    {&Vp6Settings::BufferLevelDivisor, 0, 99999},
};

// Clamps in place and reports nothing, so a block with odd values is accepted with corrected ones.
// QuickCompress 7 becomes 2 and -5 becomes Vp6Unset, whereas Sharpness -5 becomes 0.
void LimitValues(Vp6Settings* s)
{
  for (const ValueRange& r : kValueRanges) {
    int32_t& v = s->*r.member;
    if (v < r.low)
      v = r.member == &Vp6Settings::QuickCompress || r.member == &Vp6Settings::TwoPassVBREnabled ||
                  r.member == &Vp6Settings::TwoPassVBRMaxSection
              ? Vp6Unset
              : r.low;
    else if (v > r.high)
      v = r.high;
    // Between the unset mark and the field's own lowest value only the mark is meant.
    if (r.low == Vp6Unset && v > Vp6Unset && v < 0)
      v = Vp6Unset;
  }
}

// Controls whose value the encoder would take for an address.
bool IsPointerControl(int32_t id)
{
  return id == 261 || id == 263;
}

int32_t ReadWord(const uint8_t* block, int32_t offset)
{
  // Assembled byte by byte, least significant first, so the block needs no alignment and the
  // host's byte order does not matter. The casts come before the shifts because a byte of 128 or
  // more shifted by 24 would overflow a signed int.
  uint32_t v = uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 | uint32_t(block[offset + 2]) << 16 |
               uint32_t(block[offset + 3]) << 24;
  return int32_t(v);
}

void WriteWord(uint8_t* block, int32_t offset, int32_t value)
{
  const uint32_t v = uint32_t(value);
  block[offset] = uint8_t(v);
  block[offset + 1] = uint8_t(v >> 8);
  block[offset + 2] = uint8_t(v >> 16);
  block[offset + 3] = uint8_t(v >> 24);
}

// Copies a 512-byte text field, always terminated.
void CopyText(char* dst, const char* src)
{
  // Copies a fixed 511 bytes without stopping at a zero, so both sides must be full-size fields; a
  // character in the last position is replaced by the terminator.
  std::memcpy(dst, src, kTextBytes - 1);
  dst[kTextBytes - 1] = 0;
}

// The index follows the order of kTextOffsets.
char* TextOf(Vp6Settings* s, int i)
{
  return i == 0 ? s->FirstPassFile : (i == 1 ? s->SettingsText2 : s->SettingsText3);
}

// The alpha record follows the main one; its statistics file moves to the fixed name
// "alpha-firstpass.fpf" in the encoder's own folder, where the other pass of a separate
// instance finds it. Without that folder it keeps the name it had.
void FollowMainRecord(Vp6CompressorInstance* inst)
{
  // Saved first, because the record assignment below overwrites the alpha file name with the main
  // one.
  char path[sizeof(inst->alphaSettings.FirstPassFile)];
  std::memcpy(path, inst->alphaSettings.FirstPassFile, sizeof(path));
  char moved[sizeof(path)];
  const bool own = Vp6StatisticsFolderPath(kAlphaStatisticsName, moved, sizeof(moved) - 4);
  // Must come before the assignment, while the alpha record still holds the old name. An unchanged
  // name is not released.
  if (own && std::strcmp(moved, path) != 0)
    Vp6ReleaseStatisticsPath(&inst->alphaSettings);
  inst->alphaSettings = inst->settings;
  // Puts an alpha name back in either case, so the two records do not end up sharing the main
  // record's statistics file.
  std::memcpy(inst->alphaSettings.FirstPassFile, own ? moved : path, sizeof(path));
}

// Reads up to `count` decimal values; answers how many were read.
int ScanValues(const char*& cursor, int32_t* values, int count)
{
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good value.
    errno = 0;
    const long long v = std::strtoll(cursor, &end, 10);
    if (end == cursor || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
      return i;
    values[i] = int32_t(v);
    // Advances only past an accepted value. The cursor is the caller's own, so a second call
    // carries on where the first ended, as SetTextForm does for the alpha overrides.
    cursor = end;
  }
  return count;
}

// Answers the text's length, or 0 for a refused block. Both scans finish before the first setting
// is written, so a refusal leaves the settings as they were.
intptr_t SetTextForm(Vp6CompressorInstance* inst, const uint8_t* block, intptr_t size)
{
  if (size < kVp6StateTextMinBytes)
    return 0;
  const size_t limit = size_t(size) < kTextScanBytes ? size_t(size) : kTextScanBytes;
  char text[kTextScanBytes + 1];
  std::memcpy(text, block, limit);
  text[limit] = 0;
  // Searches the caller's whole block rather than the copy, so the answer is right for text longer
  // than the scan limit too. The terminator is not counted; without one the answer is the full
  // size.
  const void* terminator = std::memchr(block, 0, size_t(size));
  const intptr_t length = terminator ? static_cast<const uint8_t*>(terminator) - block : size;

  int32_t values[1 + kTextFieldCount + 1 + kAlphaOverrideCount];
  const char* cursor = text;
  const int head = 1 + kTextFieldCount + 1;
  if (ScanValues(cursor, values, head) != head || values[0] != int32_t(inst->fourCC))
    return 0;
  const int32_t alphaFlag = values[head - 1];
  // The overrides are demanded only when the flag is set; a list that is then too short refuses
  // the whole text.
  if (alphaFlag != 0 && ScanValues(cursor, values + head, kAlphaOverrideCount) != kAlphaOverrideCount)
    return 0;

  for (int i = 0; i < kTextFieldCount; ++i)
    inst->settings.*kTextFields[i] = values[1 + i];
  LimitValues(&inst->settings);
  if (inst->encoder)
    Vp6EncoderConfigure(inst->encoder, &inst->settings);
  if (inst->alphaMode) {
    FollowMainRecord(inst);
    if (alphaFlag != 0)
      for (int i = 0; i < kAlphaOverrideCount; ++i)
        inst->alphaSettings.*kAlphaOverrides[i] = values[head + i];
    // Limited a second time because the overrides come straight from the text, after the main
    // record was limited.
    LimitValues(&inst->alphaSettings);
    if (inst->alphaEncoder)
      Vp6EncoderConfigure(inst->alphaEncoder, &inst->alphaSettings);
  }
  return length;
}

intptr_t SetBinaryForm(Vp6CompressorInstance* inst, const uint8_t* block, intptr_t size)
{
  if (size < kVp6StateBinaryBytes)
    return 0;
  const int32_t width = ReadWord(block, 12), height = ReadWord(block, 16);
  // 0 is a block written before any picture was known.
  if (width < 0 || width > kVp6MaxInputSide || height < 0 || height > kVp6MaxInputSide)
    return 0;
  Vp6Settings& s = inst->settings;
  // Both sides are rounded up to 16 and packed, width in the high half: 1920 x 1080 is stored as
  // 1920 and 1088. Vp6GetState unpacks the same word and so reports the padded size.
  s.FrameSize = ((width + 15) & ~15) << 16 | ((height + 15) & ~15);
  // Held in 64 bits because adding half the scale for rounding could overflow 32. A rate of 30000
  // over 1001 gives (30000 + 500) / 1001 = 30.
  const int64_t rate = ReadWord(block, 28), scale = ReadWord(block, 32);
  // No denominator leaves the rate to OutputFrameRate.
  s.FrameRate = scale > 0 ? int32_t((rate + scale / 2) / scale) : 0;
  for (const BinaryField& f : kBinaryFields)
    s.*f.member = ReadWord(block, f.offset);
  s.BufferLevelDivisor = ReadWord(block, kBufferLevelDivisorOffset);
  const char* texts = reinterpret_cast<const char*>(block);
  // An empty first field keeps the file name already set, while the other two texts are replaced
  // even by empty ones.
  if (texts[kTextOffsets[0]])
    CopyText(s.FirstPassFile, texts + kTextOffsets[0]);
  CopyText(s.SettingsText2, texts + kTextOffsets[1]);
  CopyText(s.SettingsText3, texts + kTextOffsets[2]);
  LimitValues(&s);
  if (inst->encoder)
    Vp6EncoderConfigure(inst->encoder, &s);
  if (inst->alphaMode) {
    FollowMainRecord(inst);
    // Unlike the text form, this one has no flag: in alpha mode the seven overrides are taken from
    // the block every time.
    for (int i = 0; i < kAlphaOverrideCount; ++i)
      inst->alphaSettings.*kAlphaOverrides[i] = ReadWord(block, kAlphaOverrideOffset + 4 * i);
    LimitValues(&inst->alphaSettings);
    if (inst->alphaEncoder)
      Vp6EncoderConfigure(inst->alphaEncoder, &inst->alphaSettings);
  }
  return kVp6StateBinaryBytes;
}

}  // namespace

void Vp6LimitSettings(Vp6Settings* s)
{
  LimitValues(s);
}

intptr_t Vp6GetState(Vp6CompressorInstance* inst, uint8_t* block, intptr_t size)
{
  if (!inst)
    return kVp6IcError;
  // A null block is a question about size: the answer is a byte count, not a status, and the size
  // argument is ignored.
  if (!block)
    return kVp6StateRequestBytes;
  if (size < kVp6StateBinaryBytes)
    return kVp6IcBadSize;
  // Words that are not written below must read as 0 and a skipped text as empty, whatever the
  // caller's memory held. The first two words are left out as they are written next.
  std::memset(block + 8, 0, kVp6StateBinaryBytes - 8);
  const Vp6Settings& s = inst->settings;
  WriteWord(block, 0, int32_t(inst->fourCC));
  // The form number that Vp6SetState sends to SetBinaryForm, so the block can be handed back as it
  // is.
  WriteWord(block, 4, 1);
  WriteWord(block, 8, inst->stateRecordSize);
  WriteWord(block, 12, s.FrameSize >> 16);
  WriteWord(block, 16, s.FrameSize & 0xFFFF);
  // A whole rate over a scale of 1 comes back unchanged from the rounding in SetBinaryForm.
  WriteWord(block, 28, s.FrameRate);
  WriteWord(block, 32, 1);
  for (const BinaryField& f : kBinaryFields)
    WriteWord(block, f.offset, f.flag ? (s.*f.member != 0) : s.*f.member);
  char* texts = reinterpret_cast<char*>(block);
  // TextOf needs a record it may write to, and the instance is seen as const here.
  Vp6Settings copy = s;
  for (int i = 0; i < 3; ++i) {
    if (i == 0 && !copy.FirstPassFile[0])
      continue;
    CopyText(texts + kTextOffsets[i], TextOf(&copy, i));
  }
  inst->lastStateForm = 1;
  return kVp6IcOk;
}

// Answers the number of bytes used, or 0 for a refused block; only an unusable instance gives an
// error code.
intptr_t Vp6SetState(Vp6CompressorInstance* inst, const uint8_t* block, intptr_t size)
{
  if (!inst || !inst->decoderSettings)
    return kVp6IcError;
  if (!block || size < 8)
    return 0;
  // A first word other than the FourCC means text, which returns here and leaves lastStateForm as
  // it was.
  if (uint32_t(ReadWord(block, 0)) != inst->fourCC)
    return SetTextForm(inst, block, size);
  const int32_t form = ReadWord(block, 4);
  inst->lastStateForm = form;
  if (form == 0) {
    if (size < kVp6StateControlBytes)
      return 0;
    const int32_t id = ReadWord(block, 8), value = ReadWord(block, 12);
    if (IsPointerControl(id))
      return 0;
    if (inst->encoder) {
      Vp6EncoderControl(inst->encoder, id, value);
    } else {
      // There is room for one waiting control, so a second one sent before the encoder exists
      // replaces the first.
      inst->decoderSettings->pendingControlId = id;
      inst->decoderSettings->pendingControlValue = value;
    }
    return kVp6StateControlBytes;
  }
  if (form == 1)
    return SetBinaryForm(inst, block, size);
  return 0;
}
