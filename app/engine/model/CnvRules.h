// The arithmetic of a conversion manager and its output chains, kept apart from the graph
// so it can be tested everywhere: the own filters' settings and ranges, progress, the MP3
// bit rate, the choice of an installed audio format, the chain of a file type and the
// numbered output names. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/model/CnvParams.h"
#include "filters/include/ResizeSettings.h"

constexpr int64_t kRefTimePerSecond = 10000000;

// Seconds of the parameter block to 100-ns units, multiplied in 64 bits so a start of
// 430 s or more does not wrap.
int64_t SecondsToRefTime(uint32_t seconds);

// Overwrites the fields of the resizer's record that a conversion decides; the rest (the
// interpolation among them) keeps what the filter reported. A profile that keeps the source's
// rate (0) takes the analysed one, `sourceFrameRate` (0: unknown), as the resizer's target, so
// pictures are placed by their time stamps then too, never counted.
void FillResizeSettings(ResizeSettings& settings, const CnvParams& params, bool preview,
                        double sourceFrameRate = 0.0);

// The own filters' ranges in 100-ns units. The time shift moves the audio range when
// positive and the video range when negative; after a successful seek the stream time
// starts at the task's start, so the ranges start at 0.
struct FilterRanges {
    int64_t videoStart;
    int64_t videoStop;
    int64_t audioStart;
    int64_t audioStop;
};
FilterRanges ComputeFilterRanges(const CnvParams& params, bool seekFailed);

// The part of the source a conversion covers, in media time: from the task's start for its
// duration, ending at the source's end. Stop 0 when the end is not known.
struct ProgressRange {
    int64_t start;
    int64_t stop;
};
ProgressRange ComputeProgressRange(const CnvParams& params, int64_t mediaDuration);

// Percent of the range passed at a media position: 0..100, 100 from the range's end on;
// 0 for a range too short to measure.
int ProgressPercent(int64_t position, const ProgressRange& range);

// "hh:mm:ss / hh:mm:ss" with a known duration, "hh:mm:ss" of the position without one,
// and "" when both are 0.
std::string FormatProgressText(int64_t position, int64_t duration);

// The MP3 encoder's bit rate in kbit/s for a rate in bit/s: the smallest MPEG audio rate
// that is not below it, at most 320.
uint32_t Mp3BitrateKbps(int32_t audioBitrate);
extern const uint32_t kMpegAudioBitrates[16];

// The whole frame rate given to the MPEG-4 encoder: truncated, 25 when not above 0.
int EncoderFrameRate(double frameRate);

// One output format an installed audio compressor offers (from IAMStreamConfig).
struct AudioCapability {
    bool usable;  // delivered, and described by a WAVEFORMATEX
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t avgBytesPerSec;
};
constexpr int kCapabilityPasses = 10;
constexpr uint32_t kCapabilityToleranceStep = 500;
// The first capability with the rate and channels whose byte rate lies within the
// tolerance of the wanted one, the tolerance growing by 500 bytes/s a pass for ten passes.
// -1 when none fits; *pass (1-based) tells which pass found it.
int FindAudioCapability(const std::vector<AudioCapability>& caps, uint32_t sampleRate, uint32_t channels,
                        uint32_t wantedBytesPerSec, int* pass = nullptr);

// Which output chain completes a graph of a file type.
enum class CnvChain { None, Avi, Mpeg, Mp4, Wmv, Flash, Mkv, Wav, Mp3 };
CnvChain ChainForFileType(int32_t fileType);

// The output path numbered n: "(n)" inserted before the extension of the last path
// component ("dir\\clip.AVI" -> "dir\\clip(2).AVI"); n 0 gives the path unchanged.
std::string NumberedOutputPath(const std::string& path, uint32_t n);
// The path itself when nothing exists there, else the first free numbered one; the path
// itself when the numbers run out.
std::string FirstFreeOutputPath(const std::string& path, const std::function<bool(const std::string&)>& exists);

// Whether an analysed source holds anything to convert: a duration (100-ns units) above 0,
// and for a source of sound only at least one whole sample frame at its rate (Hz; 0 when
// unknown, which asks for the duration alone). A file cut inside its first sample fails.
bool HoldsWholeSample(int64_t duration, bool hasVideo, uint32_t sampleRate);

// The sides a profile leaves "as the source" (0) filled with the source's size rounded up the
// way the resizer rounds a size that keeps the aspect: the width to a multiple of 4, the height
// to a multiple of 2. Encoders such as xvidcore refuse odd sides, and the resizer refuses a
// width that is no multiple of 4. Sides the profile states, and a source size not known
// (0 or less), are left as they are.
void FillSourceSizedSides(ResizeSettings& settings, int32_t sourceWidth, int32_t sourceHeight);
