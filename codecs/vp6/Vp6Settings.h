// The settings record of one VP6 encoder: 431 signed 32-bit words with the driver's defaults.
// Statistics files of two-pass coding get unique names in the caller's temporary folder,
// with "firstpass" (or "alpha-firstpass") as the base of the name and ".fpf" as its end.
#pragma once
#include <cstdint>

struct Vp6Settings {
  int32_t FrameSize;  // coded width << 16 | coded height
  int32_t TargetBitRate;  // kbit/s (1024 bits)
  int32_t FrameRate;
  int32_t KeyFrameFrequency;
  int32_t KeyFrameDataTarget;  // kbit
  int32_t Quality;
  int32_t AllowDF;
  int32_t QuickCompress;
  int32_t AutoKeyFrameEnabled;
  int32_t AutoKeyFrameThreshold;
  int32_t MinimumDistanceToKeyFrame;
  int32_t ForceKeyFrameEvery;
  int32_t NoiseSensitivity;
  int32_t AllowSpatialResampling;
  int32_t HScale;
  int32_t HRatio;
  int32_t VScale;
  int32_t VRatio;
  int32_t ScalingMode;
  int32_t Interlaced;
  int32_t FixedQ;
  int32_t StartingBufferLevel;  // seconds
  int32_t OptimalBufferLevel;
  int32_t DropFramesWaterMark;  // percent of the optimal level
  int32_t ResampleDownWaterMark;
  int32_t ResampleUpWaterMark;
  int32_t OutputFrameRate;
  int32_t Speed;
  int32_t ErrorResilientMode;
  int32_t Profile;
  int32_t DisableGoldenUpdates;
  int32_t Reserved31;
  int32_t BestAllowedQ;
  int32_t UnderShootPct;
  int32_t MaxAllowedDatarate;
  int32_t MaximumBufferSize;
  int32_t TwoPassVBREnabled;
  int32_t TwoPassVBRBias;
  int32_t TwoPassVBRMaxSection;
  int32_t TwoPassVBRMinSection;
  int32_t PassNumber;
  int32_t Mode;
  int32_t EndUsage;
  char FirstPassFile[512];
  char SettingsText2[512];
  char SettingsText3[512];
  int32_t Reserved427;
  int32_t DeleteFirstPassFiles;
  int32_t Sharpness;
  int32_t BufferLevelDivisor;
};
static_assert(sizeof(Vp6Settings) == 431 * 4, "the settings record is 431 words");

const int32_t Vp6Unset = -999;  // "take it from Mode" (or from EndUsage)

// Fills the defaults. `tempFolder` (with or without a trailing separator) receives the
// statistics file under a unique name that is reserved by creating it empty; an empty
// folder or a failed reservation leaves `FirstPassFile` empty (no two-pass files).
void Vp6DefaultSettings(Vp6Settings* s, const char* tempFolder, bool alpha);

// Removes the reserved statistics file when nothing was written into it (no pass used it).
void Vp6ReleaseStatisticsPath(const Vp6Settings* s);

// Creates a new empty file "<folder><base>-<unique>.fpf" that did not exist before and
// writes its path to `path`; false when no such file can be made.
bool Vp6ReserveStatisticsPath(const char* folder, const char* base, char* path, unsigned capacity);
