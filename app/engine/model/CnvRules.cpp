/*
 * Computes the numbers and names a conversion needs from its parameter block: resizer settings,
 * time ranges, progress, encoder rates, the output chain and a free output path. Times are held in
 * 100-ns units, with seconds converted by SecondsToRefTime. ComputeProgressRange supplies the
 * range that ProgressPercent measures against, and FillSourceSizedSides completes the sides that
 * FillResizeSettings left at 0. The functions keep no state between calls.
 */
#include "app/engine/model/CnvRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Must stay in ascending order: Mp3BitrateKbps takes the first entry that is large enough.
const uint32_t kMpegAudioBitrates[16] = {16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

int64_t SecondsToRefTime(uint32_t seconds)
{
    return static_cast<int64_t>(seconds) * kRefTimePerSecond;
}

// A profile's own rate is truncated to a frame time, the source's rate is rounded: 29.97 in the
// profile gives 333667 units, and a source at 23.976 gives 417084 (from 417083.75). If the profile
// has no rate and the source's is not finite or lies outside the limits, avgTimePerFrame keeps its
// previous value.
void FillResizeSettings(ResizeSettings& s, const CnvParams& p, bool preview, double sourceFrameRate)
{
    s.keepAspect = p.keepAspect;
    s.letterBox = p.letterBox;
    s.width = p.width;
    s.height = p.height;
    s.cropEnabled = p.cropEnabled ? 1 : 0;
    s.cropLeft = p.cropRect.left;
    s.cropTop = p.cropRect.top;
    s.cropRight = p.cropRect.right;
    s.cropBottom = p.cropRect.bottom;
    s.deinterlace = p.deinterlace;
    s.brightness = p.brightness;
    s.contrast = p.contrast;
    s.hue = p.hue;
    s.saturation = p.saturation;
    s.gamma = p.gamma;
    // A rate below the slowest (a record that skipped the profile's clamp) takes the slowest:
    // its frame time would not fit the field.
    if (p.frameRate > 0)
        s.avgTimePerFrame = static_cast<uint32_t>(
            std::trunc(kRefTimePerSecond / std::max(p.frameRate, CnvLimits::kMinFrameRate)));
    else if (std::isfinite(sourceFrameRate) && sourceFrameRate >= CnvLimits::kMinFrameRate &&
             sourceFrameRate <= CnvLimits::kMaxFrameRate)
        s.avgTimePerFrame = static_cast<uint32_t>(std::llround(kRefTimePerSecond / sourceFrameRate));
    // A preview never offers the clock; a conversion does so only when it has video.
    s.offerClock = preview ? 0 : p.videoEnabled;
}

FilterRanges ComputeFilterRanges(const CnvParams& p, bool seekFailed)
{
    int64_t start = SecondsToRefTime(p.startTime);
    // The extra 1000000 units extend the range by a tenth of a second beyond the requested
    // duration.
    const int64_t span = SecondsToRefTime(p.duration) + 1000000;
    // One step of timeShift is 10000 units, or one millisecond. With duration 5, shift -200 and a
    // successful seek, video runs from 2000000 to 53000000 and audio from 0 to 51000000. Only one
    // of the two delays is ever above 0.
    const int64_t shift = static_cast<int64_t>(p.timeShift) * 10000;
    const int64_t audioDelay = shift >= 0 ? shift : 0;
    const int64_t videoDelay = shift < 0 ? -shift : 0;
    if (!seekFailed)
        start = 0;
    return FilterRanges{start + videoDelay, start + span + videoDelay, start + audioDelay, start + span + audioDelay};
}

ProgressRange ComputeProgressRange(const CnvParams& p, int64_t mediaDuration)
{
    ProgressRange range{SecondsToRefTime(p.startTime), 0};
    // A duration of kCnvWholeSource sets no end, so stop remains 0 until the media duration fills
    // it in. With start 60, duration 30 and a source of 80 s, the stop of 90 s is cut to 80 s.
    if (p.duration < kCnvWholeSource)
        range.stop = range.start + SecondsToRefTime(p.duration);
    if (mediaDuration > 0 && (range.stop == 0 || range.stop > mediaDuration))
        range.stop = mediaDuration;
    return range;
}

int ProgressPercent(int64_t position, const ProgressRange& range)
{
    const int64_t span = range.stop - range.start;
    // Catches spans below 100 units, which would make the divisor further down 0, and also
    // negative spans, such as those of a range whose stop is unknown.
    if (span / 100 <= 0)
        return 0;
    const int64_t passed = position - range.start;
    if (passed <= 0)
        return 0;
    if (passed >= span)
        return 100;
    // Short of the end the percent stays below 100, whatever the rounding.
    const int64_t percent = passed / (span / 100);
    // Integer division can overshoot: with a span of 199 and 198 passed, the divisor is 1 and the
    // quotient 198, which is held to 99.
    return percent > 99 ? 99 : static_cast<int>(percent);
}

namespace {

struct Hms {
    long h, m, s;
};

// Fractions are cut off, not rounded: 3725.5 s becomes 1 h, 2 min, 5 s. Hours are not wrapped at
// 24.
Hms SplitTime(int64_t t)
{
    const double s = static_cast<double>(t) / kRefTimePerSecond;
    const long h = static_cast<long>(s / 3600);
    const long m = static_cast<long>(s / 60 - h * 60.0);
    return Hms{h, m, static_cast<long>(s - m * 60.0 - h * 3600.0)};
}

} // namespace

std::string FormatProgressText(int64_t position, int64_t duration)
{
    char text[64];
    const Hms p = SplitTime(position);
    // With a known duration the position is shown even at 0: "00:00:00 / 00:01:30" for a source of
    // 90 s.
    if (duration > 0) {
        const Hms d = SplitTime(duration);
        std::snprintf(text, sizeof text, "%2.2ld:%2.2ld:%2.2ld / %2.2ld:%2.2ld:%2.2ld", p.h, p.m, p.s, d.h, d.m, d.s);
    } else if (position > 0) {
        std::snprintf(text, sizeof text, "%2.2ld:%2.2ld:%2.2ld", p.h, p.m, p.s);
    } else {
        text[0] = 0;
    }
    return text;
}

uint32_t Mp3BitrateKbps(int32_t audioBitrate)
{
    // The division drops the remainder before the search, so 128999 gives 128 while 129000 gives
    // 160. Zero and negative rates give the lowest entry, 16.
    const int32_t kbps = audioBitrate / 1000;
    for (uint32_t rate : kMpegAudioBitrates)
        if (kbps <= static_cast<int32_t>(rate))
            return rate;
    return 320;
}

int EncoderFrameRate(double frameRate)
{
    // 29.97 becomes 29. NaN fails the comparison and so gives 25 as well.
    return frameRate > 0 ? static_cast<int>(std::trunc(frameRate)) : 25;
}

int FindAudioCapability(const std::vector<AudioCapability>& caps, uint32_t sampleRate, uint32_t channels,
                        uint32_t wantedBytesPerSec, int* pass)
{
    // The tolerance is the outer loop, so a close format late in the list beats a looser one
    // before it. For 16000 wanted and 17200 and 16400 offered, pass 1 takes the second, though the
    // first would fit in pass 3. Within one pass the list order decides.
    for (int n = 1; n <= kCapabilityPasses; ++n) {
        const int64_t tolerance = static_cast<int64_t>(n) * kCapabilityToleranceStep;
        for (size_t i = 0; i < caps.size(); ++i) {
            const AudioCapability& c = caps[i];
            if (!c.usable || c.sampleRate != sampleRate || c.channels != channels)
                continue;
            // Both rates are widened to signed 64 bits because an unsigned difference would wrap
            // when the offered rate is the lower one.
            if (std::llabs(static_cast<int64_t>(c.avgBytesPerSec) - static_cast<int64_t>(wantedBytesPerSec)) <=
                tolerance) {
                if (pass)
                    *pass = n;
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

// M4A and WMA share the chain of their video relatives, while WAV and MP3 have their own. A type
// without a case gives None.
CnvChain ChainForFileType(int32_t fileType)
{
    switch (fileType) {
    case CNV_FILE_AVI:
        return CnvChain::Avi;
    case CNV_FILE_MPEG:
    case CNV_FILE_VCD:
    case CNV_FILE_MPEG2:
    case CNV_FILE_DVD:
    case CNV_FILE_MOV:
    case CNV_FILE_RM:
        return CnvChain::Mpeg;
    case CNV_FILE_MP4:
    case CNV_FILE_3GP:
    case CNV_FILE_3G2:
    case CNV_FILE_M4A:
        return CnvChain::Mp4;
    case CNV_FILE_WMV:
    case CNV_FILE_ASF:
    case CNV_FILE_WMA:
        return CnvChain::Wmv;
    case CNV_FILE_FLV:
    case CNV_FILE_SWF:
        return CnvChain::Flash;
    case CNV_FILE_MKV:
        return CnvChain::Mkv;
    case CNV_FILE_WAV:
        return CnvChain::Wav;
    case CNV_FILE_MP3:
        return CnvChain::Mp3;
    default:
        return CnvChain::None;
    }
}

std::string NumberedOutputPath(const std::string& path, uint32_t n)
{
    if (n == 0)
        return path;
    const size_t nameStart = path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1;
    size_t dot = path.rfind('.');
    // A dot inside a folder name is no extension: "dir.v2\\clip" numbered 1 becomes
    // "dir.v2\\clip(1)".
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    return path.substr(0, dot) + "(" + std::to_string(n) + ")" + path.substr(dot);
}

std::string FirstFreeOutputPath(const std::string& path, const std::function<bool(const std::string&)>& exists)
{
    for (uint32_t n = 0;; ++n) {
        const std::string candidate = NumberedOutputPath(path, n);
        if (!exists(candidate))
            return candidate;
        // Stops before the counter wraps to 0, which would start the search over without end.
        if (n == UINT32_MAX)
            return path;
    }
}

bool HoldsWholeSample(int64_t duration, bool hasVideo, uint32_t sampleRate)
{
    if (duration <= 0)
        return false;
    // The test for rate 0 also protects the division below. At 44100 Hz one frame reads as 226
    // units, so a sound-only source of 225 fails.
    if (hasVideo || sampleRate == 0)
        return true;
    // One sample frame lasts 10^7 / rate units; a parser states the length of whole frames
    // rounded down, so one frame reads as that quotient rounded down, and less than a frame
    // reads shorter.
    return duration >= kRefTimePerSecond / sampleRate;
}

namespace {

// The largest side the resizer takes.
constexpr int32_t kMaxResizerSide = 16384;

int32_t RoundedSourceSide(int32_t side, int32_t multiple)
{
    // Worked out in 64 bits so that adding to a side near the 32-bit limit cannot overflow. A side
    // of 718 with multiple 4 becomes 720. The cap, 16384, is itself a multiple of 4 and of 2, so a
    // capped side still fits.
    const int64_t rounded = (static_cast<int64_t>(side) + multiple - 1) / multiple * multiple;
    return static_cast<int32_t>(rounded < kMaxResizerSide ? rounded : kMaxResizerSide);
}

} // namespace

// Call it after FillResizeSettings, which overwrites both sides with the profile's. The sides are
// handled separately, so a stated height survives while the width is filled in.
void FillSourceSizedSides(ResizeSettings& s, int32_t sourceWidth, int32_t sourceHeight)
{
    if (s.width == 0 && sourceWidth > 0)
        s.width = RoundedSourceSide(sourceWidth, 4);
    if (s.height == 0 && sourceHeight > 0)
        s.height = RoundedSourceSide(sourceHeight, 2);
}
