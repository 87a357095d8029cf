// The conversion managers' arithmetic as tables: filter ranges, the resizer's record,
// progress percent and text, MP3 bit rates, the encoder's frame rate, the installed
// compressor's format search, the chain of each file type and numbered output names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/engine/model/CnvRules.h"

namespace {

// A record with the defaults of InitCnvParams, so each test sets just the fields it is about.
CnvParams Params()
{
    CnvParams p;
    InitCnvParams(p);
    return p;
}

// Start and duration are in seconds and the shift in milliseconds, while the expected ranges are
// in units of 100 ns: a shift of 200 becomes 2000000.
struct RangeCase {
    uint32_t start, duration;
    int32_t shift;
    bool seekFailed;
    FilterRanges expected;
};

TEST(CnvRules, FilterRanges)
{
    // A stop lies 0.1 s past the duration: 10 s gives 100000000 + 1000000. After a good seek the
    // ranges count from 0; after a failed one they count from the source's start, so 30 s adds
    // 300000000. A positive shift moves the second pair later and a negative one moves the first,
    // so no range begins before its base.
    const RangeCase cases[] = {
        {30, 10, 200, false, {0, 101000000, 2000000, 103000000}},
        {30, 10, 200, true, {300000000, 401000000, 302000000, 403000000}},
        {30, 10, -200, false, {2000000, 103000000, 0, 101000000}},
        {30, 10, -200, true, {302000000, 403000000, 300000000, 401000000}},
        {0, kCnvWholeSource, 0, false, {0, 3600001000000, 0, 3600001000000}},
        // Beyond the 32-bit product: 500 s.
        {500, 10, 0, true, {5000000000, 5101000000, 5000000000, 5101000000}},
    };
    for (const RangeCase& c : cases) {
        CnvParams p = Params();
        p.startTime = c.start;
        p.duration = c.duration;
        p.timeShift = c.shift;
        const FilterRanges r = ComputeFilterRanges(p, c.seekFailed);
        // The streamed values name the failing row, since the loop does not stop at a mismatch.
        EXPECT_EQ(c.expected.videoStart, r.videoStart) << c.start << " " << c.shift << " " << c.seekFailed;
        EXPECT_EQ(c.expected.videoStop, r.videoStop);
        EXPECT_EQ(c.expected.audioStart, r.audioStart);
        EXPECT_EQ(c.expected.audioStop, r.audioStop);
    }
}

// 430 is the first whole second whose product no longer fits 32 bits: 430 * 10^7 = 4300000000,
// above 4294967295. The largest 32-bit count of seconds still fits easily in 64 bits.
TEST(CnvRules, SeekProductIsTakenIn64Bits)
{
    EXPECT_EQ(4300000000LL, SecondsToRefTime(430));
    EXPECT_EQ(3600000000000LL, SecondsToRefTime(kCnvWholeSource));
    EXPECT_EQ(int64_t(4294967295) * 10000000, SecondsToRefTime(UINT32_MAX));
}

// The record is filled several times in a row, so later expectations depend on what earlier calls
// left in s.
TEST(CnvRules, ResizerRecordTakesTheTasksValues)
{
    CnvParams p = Params();
    p.keepAspect = 1;
    p.letterBox = 0;
    p.width = 352;
    p.height = 288;
    p.cropEnabled = 1;
    p.cropRect = CnvCropRect{1, 2, 3, 4};
    p.deinterlace = 1;
    p.brightness = 10;
    p.contrast = -20;
    p.hue = 30;
    p.saturation = -40;
    p.gamma = 50;
    p.frameRate = 29.97;
    p.videoEnabled = 1;
    ResizeSettings s = {};
    // Interpolation is not among the task's values, so the 4 must survive the call. The frame time
    // is preset to 25 frames/s to show that the task's rate replaces it.
    s.interpolation = 4;
    s.avgTimePerFrame = 400000;
    FillResizeSettings(s, p, false);
    EXPECT_EQ(1, s.keepAspect);
    EXPECT_EQ(0, s.letterBox);
    EXPECT_EQ(352, s.width);
    EXPECT_EQ(288, s.height);
    EXPECT_EQ(1, s.cropEnabled);
    EXPECT_EQ(1, s.cropLeft);
    EXPECT_EQ(2, s.cropTop);
    EXPECT_EQ(3, s.cropRight);
    EXPECT_EQ(4, s.cropBottom);
    EXPECT_EQ(4, s.interpolation);
    EXPECT_EQ(1, s.deinterlace);
    EXPECT_EQ(10, s.brightness);
    EXPECT_EQ(-20, s.contrast);
    EXPECT_EQ(30, s.hue);
    EXPECT_EQ(-40, s.saturation);
    EXPECT_EQ(50, s.gamma);
    // 10^7 / 29.97 = 333667.0003, of which the whole part is kept.
    EXPECT_EQ(333667u, s.avgTimePerFrame);
    EXPECT_EQ(1, s.offerClock);

    p.frameRate = 0;
    FillResizeSettings(s, p, true);
    EXPECT_EQ(333667u, s.avgTimePerFrame) << "frame rate 0 keeps the filter's value";
    EXPECT_EQ(0, s.offerClock) << "no clock for a preview";
    // The analysed rate of the source is the target then: 25 frames/s read back from the
    // time the analysis reported, 29.97 from the NTSC frame time.
    FillResizeSettings(s, p, false, 10000000.0 / 400000);
    // 10^7 / 400000 is a rate of 25, and turning it back must give the same 400000.
    EXPECT_EQ(400000u, s.avgTimePerFrame);
    FillResizeSettings(s, p, false, 10000000.0 / 333667);
    EXPECT_EQ(333667u, s.avgTimePerFrame);
    // Cleared first, because the value left by the call before would hide whether this one wrote
    // anything.
    s.avgTimePerFrame = 0;
    FillResizeSettings(s, p, false, 0.0);
    EXPECT_EQ(0u, s.avgTimePerFrame) << "an unknown source rate sets no target";
    p.frameRate = 15;
    FillResizeSettings(s, p, false, 25.0);
    // 10^7 / 15 = 666666.67 becomes 666666: the fraction is cut off, not rounded.
    EXPECT_EQ(666666u, s.avgTimePerFrame) << "the profile's own rate comes first";
    p.frameRate = 0;

    // 0.001 frames a second would be 10^10 units a frame, past 32 bits: the slowest rate's
    // 100 s is taken instead.
    p.frameRate = 0.001;
    FillResizeSettings(s, p, false);
    EXPECT_EQ(1000000000u, s.avgTimePerFrame);
}

TEST(CnvRules, ProgressIsMeasuredAgainstTheRangeAndReaches100)
{
    CnvParams p = Params();
    const ProgressRange whole = ComputeProgressRange(p, 600000000);
    EXPECT_EQ(0, whole.start);
    EXPECT_EQ(600000000, whole.stop);
    EXPECT_EQ(50, ProgressPercent(300000000, whole));
    EXPECT_EQ(100, ProgressPercent(600000000, whole)) << "no wrap to 0 at the end";
    // One unit short of the end is 99.9999998 percent and must read 99, so 100 appears just when
    // the end is reached.
    EXPECT_EQ(99, ProgressPercent(599999999, whole));
    EXPECT_EQ(0, ProgressPercent(0, whole));

    p.startTime = 10;
    p.duration = 20;
    const ProgressRange ranged = ComputeProgressRange(p, 600000000);
    EXPECT_EQ(100000000, ranged.start);
    EXPECT_EQ(300000000, ranged.stop);
    // A position before the range reads 0, not a negative number, and one past its stop reads 100.
    // In between it counts from the start: (200000000 - 100000000) / 200000000 is 50 percent.
    EXPECT_EQ(0, ProgressPercent(50000000, ranged));
    EXPECT_EQ(50, ProgressPercent(200000000, ranged));
    EXPECT_EQ(100, ProgressPercent(310000000, ranged));

    // A range past the source's end ends with the source.
    p.startTime = 50;
    p.duration = 100;
    // The range would end at 150 s, but the source has 60 s. Without the cut the progress would
    // stop far below 100.
    EXPECT_EQ(600000000, ComputeProgressRange(p, 600000000).stop);

    // Unknown or tiny durations read 0.
    EXPECT_EQ(0, ProgressPercent(5, ComputeProgressRange(Params(), 0)));
    // 50 of 99 units would be about half, so the 0 shows that such a short source counts as
    // unknown.
    EXPECT_EQ(0, ProgressPercent(50, ComputeProgressRange(Params(), 99)));
}

TEST(CnvRules, ProgressText)
{
    EXPECT_EQ("", FormatProgressText(0, 0));
    // 750000000 units are 75 s, and 37250000000 are 3725 s, which is 1 h 2 min 5 s. A total of 0
    // drops the second part, and with the position at 0 too the text is empty.
    EXPECT_EQ("00:01:15 / 01:02:05", FormatProgressText(750000000, 37250000000));
    EXPECT_EQ("00:00:07", FormatProgressText(70000000, 0));
}

TEST(CnvRules, Mp3Bitrates)
{
    // A rate between two steps goes up to the next one, 100000 to 112, but parts of a kilobit are
    // dropped first: 16999 counts as 16 and stays there, while 17000 goes on to 24. Zero and
    // negative rates take the lowest step, and rates above 320000 the highest.
    const struct {
        int32_t bitsPerSecond;
        uint32_t kbps;
    } cases[] = {{128000, 128}, {100000, 112}, {8000, 16}, {0, 16}, {-5000, 16},
                 {400000, 320}, {320000, 320}, {16999, 16}, {17000, 24}, {96000, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(c.kbps, Mp3BitrateKbps(c.bitsPerSecond)) << c.bitsPerSecond;
}

TEST(CnvRules, EncoderFrameRate)
{
    // Zero and negative rates fall back to 25. Other rates lose their fraction, so 29.97 becomes
    // 29 and not 30.
    EXPECT_EQ(25, EncoderFrameRate(0));
    EXPECT_EQ(25, EncoderFrameRate(-3));
    EXPECT_EQ(23, EncoderFrameRate(23.976));
    EXPECT_EQ(29, EncoderFrameRate(29.97));
    EXPECT_EQ(30, EncoderFrameRate(30));
}

TEST(CnvRules, InstalledCompressorFormatSearch)
{
    // The search asks for 44100, 2 and 16000. These three differ from it in one value each, so a
    // match on any of them would show which check is not made.
    const AudioCapability other = {true, 22050, 2, 16000};
    const AudioCapability mono = {true, 44100, 1, 16000};
    const AudioCapability unusable = {false, 44100, 2, 16000};
    // Each pass allows a larger distance from 16000 and goes through the list from the front. A
    // distance of 400 is accepted in pass 1 and 4000 in pass 8, while 6000 is too far for the last
    // pass. An entry further back thus wins if it fits an earlier pass.
    const struct {
        const char* what;
        std::vector<AudioCapability> caps;
        int index;
        int pass;
    } cases[] = {
        {"exact in the first pass", {other, mono, unusable, {true, 44100, 2, 16000}}, 3, 1},
        {"12000 in the eighth pass", {{true, 44100, 2, 12000}}, 0, 8},
        {"the first within the tolerance wins", {{true, 44100, 2, 16400}, {true, 44100, 2, 16000}}, 0, 1},
        {"narrower pass first", {{true, 44100, 2, 15000}, {true, 44100, 2, 16400}}, 1, 1},
        {"10000 never", {{true, 44100, 2, 10000}}, -1, 0},
        {"none usable", {other, mono, unusable}, -1, 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a failed search must end with 0 and cannot show the pass of the
        // row before.
        int pass = 0;
        EXPECT_EQ(c.index, FindAudioCapability(c.caps, 44100, 2, 16000, &pass)) << c.what;
        EXPECT_EQ(c.pass, pass) << c.what;
    }
}

TEST(CnvRules, ChainOfEachFileType)
{
    // Types 1 to 19 each have a row; the neighbours 0 and 20 and a negative value check that
    // anything outside gives None.
    const struct {
        int32_t type;
        CnvChain chain;
    } cases[] = {
        {1, CnvChain::Avi},   {2, CnvChain::Mpeg}, {3, CnvChain::Mpeg},  {4, CnvChain::Mpeg},  {5, CnvChain::Mpeg},
        {6, CnvChain::Mp4},   {7, CnvChain::Mp4},  {8, CnvChain::Mp4},   {9, CnvChain::Wmv},   {10, CnvChain::Wmv},
        {11, CnvChain::Flash}, {12, CnvChain::Flash}, {13, CnvChain::Mkv}, {14, CnvChain::Mpeg}, {15, CnvChain::Mpeg},
        {16, CnvChain::Wav},  {17, CnvChain::Wmv}, {18, CnvChain::Mp3},  {19, CnvChain::Mp4},  {0, CnvChain::None},
        {20, CnvChain::None}, {-1, CnvChain::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.chain, ChainForFileType(c.type)) << c.type;
}

TEST(CnvRules, NumberedOutputNames)
{
    // Number 0 leaves the path as it is. Other numbers go before the last dot of the file name; a
    // dot in a folder name, as in out.d, does not start an extension.
    EXPECT_EQ("C:\\out\\clip.AVI", NumberedOutputPath("C:\\out\\clip.AVI", 0));
    EXPECT_EQ("C:\\out\\clip(2).AVI", NumberedOutputPath("C:\\out\\clip.AVI", 2));
    EXPECT_EQ("C:\\out.d\\clip(1)", NumberedOutputPath("C:\\out.d\\clip", 1));
    EXPECT_EQ("a.b(3).WAV", NumberedOutputPath("a.b.WAV", 3));

    // The gap at 2 is deliberate: the search must take the first free number, not one past the
    // highest in use.
    const std::set<std::string> taken = {"x\\clip.AVI", "x\\clip(1).AVI", "x\\clip(3).AVI"};
    const auto exists = [&](const std::string& p) { return taken.count(p) != 0; };
    EXPECT_EQ("x\\clip(2).AVI", FirstFreeOutputPath("x\\clip.AVI", exists));
    EXPECT_EQ("x\\free.AVI", FirstFreeOutputPath("x\\free.AVI", exists));
}

TEST(CnvRules, SourceHoldsAWholeSample)
{
    // 16-bit stereo at 44100 Hz: 4 bytes a frame of 10^7 / 44100 = 226.75 units, which a
    // parser states as 226 for one frame and 113 for the two bytes of half a frame.
    EXPECT_TRUE(HoldsWholeSample(226, false, 44100));
    // 170 units are about three quarters of a frame, so the limit must be the whole frame and not
    // half of one.
    EXPECT_FALSE(HoldsWholeSample(170, false, 44100));
    EXPECT_FALSE(HoldsWholeSample(113, false, 44100));
    EXPECT_TRUE(HoldsWholeSample(20000000, false, 8000));
    // At 8000 Hz a frame is exactly 10^7 / 8000 = 1250 units, so 1249 falls one short.
    EXPECT_FALSE(HoldsWholeSample(1249, false, 8000));
    // No duration at all, with or without video.
    EXPECT_FALSE(HoldsWholeSample(0, false, 44100));
    EXPECT_FALSE(HoldsWholeSample(0, true, 0));
    EXPECT_FALSE(HoldsWholeSample(-1, true, 48000));
    // A picture stream or an unknown rate asks only for a duration.
    EXPECT_TRUE(HoldsWholeSample(1, true, 44100));
    // A rate of 0 has no frame length; it must be sorted out before 10^7 is divided by it.
    EXPECT_TRUE(HoldsWholeSample(1, false, 0));
}

} // namespace

// Sides "as the source" become sides the encoder and the resizer take; stated sides stay.
TEST(CnvRules, SourceSizedSidesAreRoundedToCodableSides)
{
    // A side of 0 in the profile means as the source. The width then goes up to a multiple of 4
    // and the height to a multiple of 2, so 321x241 becomes 324x242. Each side is decided alone:
    // with 640 stated, just the height is filled in.
    struct Case {
        int32_t profileWidth, profileHeight;
        int32_t sourceWidth, sourceHeight;
        int32_t width, height;
    } cases[] = {
        {0, 0, 321, 241, 324, 242},
        {0, 0, 321, 240, 324, 240},
        {0, 0, 320, 241, 320, 242},
        {0, 0, 320, 240, 320, 240},
        {0, 0, 1, 1, 4, 2},
        {0, 0, 16383, 16383, 16384, 16384},
        {640, 0, 321, 241, 640, 242},
        {0, 480, 321, 241, 324, 480},
        {322, 241, 321, 241, 322, 241},  // stated: the resizer decides about them
        {0, 0, 0, -5, 0, 0},             // not known: nothing to fill in
    };
    for (const Case& c : cases) {
        ResizeSettings s = {};
        s.width = c.profileWidth;
        s.height = c.profileHeight;
        // Works on the record in place. The profile's sides must already be in it, since they
        // decide which sides are filled.
        FillSourceSizedSides(s, c.sourceWidth, c.sourceHeight);
        EXPECT_EQ(c.width, s.width) << c.sourceWidth << "x" << c.sourceHeight;
        EXPECT_EQ(c.height, s.height) << c.sourceWidth << "x" << c.sourceHeight;
    }
}
