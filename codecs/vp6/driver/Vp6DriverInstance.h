// The compressor instance record behind every driver message, and the state-block handlers
// that read and write its settings.
#pragma once
#include <cstdint>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Settings.h"
#include "codecs/vp6/driver/Vp6InputConvert.h"

const uint32_t kVp6CompressMagic = 0x160058EE;
const uint32_t kVp6DecompressMagic = 0x160058F3;

// Shared with the decoder side; the compressor only parks a control in it.
struct Vp6DecoderSettings {
  int32_t postProcessingMode;
  int32_t postProcessingLevel;
  intptr_t pendingControlId;
  intptr_t pendingControlValue;
};

struct Vp6CompressorInstance {
  uint32_t magic;
  Vp6PictureDescriptor inputPlanes;
  Vp6Settings settings;
  Vp6Encoder* encoder;
  Vp6InputBuffers* inputBuffers;
  uint64_t nextFrameTime;  // 100-ns units
  uint64_t prevFrameTime;
  uint32_t fourCC;
  char16_t description[128];
  char16_t name[16];
  int32_t begunWidth;
  int32_t begunHeight;  // signed, as the input header gave it
  int32_t lastStateForm;
  int32_t stateHeaderSize;
  int32_t stateRecordSize;
  int32_t minControlSize;
  Vp6DecoderSettings* decoderSettings;
  int32_t alphaMode;
  Vp6Settings alphaSettings;
  Vp6Encoder* alphaEncoder;
  // The alpha-plane frame's picture: luma of 255 for inputs without alpha, chroma of 0. The
  // caller's sample is never written.
  uint8_t* alphaFrame;
  size_t alphaFrameBytes;
};

// Binary form size and the size GETSTATE asks for.
const int32_t kVp6StateBinaryBytes = 2056;
const int32_t kVp6StateRequestBytes = 2160;
const int32_t kVp6StateControlBytes = 16;
const int32_t kVp6StateTextMinBytes = 256;

// Holds every value of a record to the range its encoder arithmetic stays sound in.
void Vp6LimitSettings(Vp6Settings* s);

intptr_t Vp6GetState(Vp6CompressorInstance* inst, uint8_t* block, intptr_t size);
intptr_t Vp6SetState(Vp6CompressorInstance* inst, const uint8_t* block, intptr_t size);
