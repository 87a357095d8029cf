/*
 * Checks, without any window, the functions that turn parameter values into display texts and
 * typed input into stored values. Each test runs a table of inputs with their expected results.
 * The store tests begin every case with a newly initialised block and compare it with what it held
 * before, so that a value landing in the wrong field is noticed.
 */
#include "app/shell/dialogs/ParamValues.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Returns a block by value, so no case sees what an earlier one stored.
CnvParams Defaults()
{
    CnvParams p;
    InitCnvParams(p);
    return p;
}

TEST(ParamValuesTest, StartAndDurationShowAsClockTextsOrFull)
{
    // The two texts part at 360000 seconds: a duration that long means the whole source, while a
    // start time goes on counting hours. 4000000 seconds are 1111 hours (3999600) plus 400
    // seconds, hence 1111:06:40.
    const struct {
        uint32_t seconds;
        const char* start;
        const char* duration;
    } cases[] = {
        {0, "00:00:00", "00:00:00"},
        {600, "00:10:00", "00:10:00"},
        {3725, "01:02:05", "01:02:05"},
        {359999, "99:59:59", "99:59:59"},
        {360000, "100:00:00", "FULL"},
        {4000000, "1111:06:40", "FULL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.start, ParamStartText(c.seconds)) << c.seconds;
        EXPECT_EQ(c.duration, ParamDurationText(c.seconds)) << c.seconds;
    }
}

TEST(ParamValuesTest, EditedStartAndDurationReadOnlyEightCharacterTexts)
{
    // The length after trimming decides first. Any length but eight gives a start of 0 and a
    // duration of the whole source. Eight characters are read as a time, even when they hold no
    // number, and then both results are 0. 99:99:99 adds up to 362439 seconds, which is over the
    // limit and is held there.
    const struct {
        const char* text;
        uint32_t start;
        uint32_t duration;
    } cases[] = {
        {"01:00:00", 3600, 3600},
        {"1:00:00", 0, kCnvWholeSource},        // seven characters
        {" 00:10:00 ", 600, 600},               // blanks around are trimmed
        {"FULL", 0, kCnvWholeSource},
        {"", 0, kCnvWholeSource},
        {"   ", 0, kCnvWholeSource},
        {"00 10 00", 600, 600},                 // a blank separates as a colon does
        {"99:59:59", 359999, 359999},
        {"99:99:99", kCnvWholeSource, kCnvWholeSource},  // beyond the whole source: held there
        {"-1:00:00", 0, 0},                     // a negative time is no time at all
        {"ab:cd:ef", 0, 0},
        {"00:00:00:", 0, kCnvWholeSource},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.start, ParseParamStart(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.duration, ParseParamDuration(c.text)) << '"' << c.text << '"';
    }
    // A null text gives the same results as an empty one.
    EXPECT_EQ(0u, ParseParamStart(nullptr));
    EXPECT_EQ(kCnvWholeSource, ParseParamDuration(nullptr));
}

// Edited numbers land in their field within the documented range; nothing else moves.
TEST(ParamValuesTest, EditedNumbersAreHeldToTheirRanges)
{
    // The expected value is 64 bits wide so that signed and unsigned fields can share one column.
    // Negative input becomes 0 for every number but the time shift, which is limited on both
    // sides. The negative check has to come before the store into an unsigned field such as the
    // sample rate, where -44100 would turn into a huge number.
    const struct {
        int id;
        int typed;
        int64_t stored;
    } cases[] = {
        {107, 1500000, 1500000},
        {107, -1, 0},
        {107, 2000000000, CnvLimits::kMaxVideoBitrate},
        {108, 640, 640},
        {108, 641, 641},  // odd sizes are the engine's business
        {108, -320, 0},
        {108, 100000, CnvLimits::kMaxWidth},
        {109, 99999, CnvLimits::kMaxHeight},
        {109, -2, 0},
        {113, 128000, 128000},
        {113, 99999999, CnvLimits::kMaxAudioBitrate},
        {113, -5, 0},
        {114, 44100, 44100},
        {114, 1000000, CnvLimits::kMaxSampleRate},
        {114, -44100, 0},
        {115, 1, 1},
        {115, -1, 0},
        {115, 100, CnvLimits::kMaxChannels},
        {117, -250, -250},
        {117, 5000000, CnvLimits::kMaxTimeShift},
        {117, -5000000, -CnvLimits::kMaxTimeShift},
    };
    for (const auto& c : cases) {
        CnvParams p = Defaults();
        const CnvParams before = p;
        ASSERT_TRUE(StoreParamInt(p, c.id, c.typed)) << c.id;
        int64_t stored = 0;
        // A copy of the result in which the switch puts the one expected field back to its old
        // value; whatever still differs from before was changed by mistake.
        CnvParams rest = p;
        // An item number added to the table needs a case here. Without one, stored stays 0 and the
        // changed field is reported as another field.
        switch (c.id) {
        case 107: stored = p.videoBitrate; rest.videoBitrate = before.videoBitrate; break;
        case 108: stored = p.width; rest.width = before.width; break;
        case 109: stored = p.height; rest.height = before.height; break;
        case 113: stored = p.audioBitrate; rest.audioBitrate = before.audioBitrate; break;
        case 114: stored = p.sampleRate; rest.sampleRate = before.sampleRate; break;
        case 115: stored = p.channels; rest.channels = before.channels; break;
        case 117: stored = p.timeShift; rest.timeShift = before.timeShift; break;
        }
        EXPECT_EQ(c.stored, stored) << "item " << c.id << " typed " << c.typed;
        EXPECT_EQ(0, std::memcmp(&rest, &before, sizeof before)) << "item " << c.id << " touched another field";
    }
}

TEST(ParamValuesTest, OtherIdsStoreNothing)
{
    // Real items are in this list too: times (103, 104), the frame rate (110) and the check (118)
    // are not stored as whole numbers by this function. It must answer false and leave the block
    // alone.
    for (int id : {101, 102, 103, 104, 105, 106, 110, 111, 112, 116, 118, 0, -1}) {
        CnvParams p = Defaults();
        const CnvParams before = p;
        EXPECT_FALSE(StoreParamInt(p, id, 7)) << id;
        EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p)) << id;
    }
}

TEST(ParamValuesTest, EditedFrameRatesAreHeldToTheirRange)
{
    // Zero is kept and not raised to the minimum, while 0.001 is. Infinity becomes 0 instead of
    // the maximum. NaN needs a test of its own in the code, since every ordering comparison with
    // it is false and a plain range check would let it through.
    const struct {
        double typed;
        double stored;
    } cases[] = {
        {25.0, 25.0},
        {29.97, 29.97},
        {0.0, 0.0},
        {-10.0, 0.0},
        {1000.0, CnvLimits::kMaxFrameRate},
        {0.001, CnvLimits::kMinFrameRate},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const auto& c : cases) {
        CnvParams p = Defaults();
        StoreParamFrameRate(p, c.typed);
        EXPECT_DOUBLE_EQ(c.stored, p.frameRate) << c.typed;
    }
}

TEST(ParamValuesTest, HelpTextsNameTheItemAndDescribeIt)
{
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Width</b><br>"
              "Output video width <br>(0 - same with source)</font>",
              ParamHelpText(108, "Width"));
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Duration</b><br>"
              "Convert duration (HH:MM:SS) <br>FULL means convert whole video</font>",
              ParamHelpText(104, "Duration"));
    // Categories have no description of their own.
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>General</b><br>"
              "General information</font>",
              ParamHelpText(101, "General"));
    // A number without an item yields null, not an empty text, so callers have to test for it.
    EXPECT_EQ(nullptr, ParamDescription(116));
    // Every editable or read-only item has one.
    for (int id : {102, 103, 104, 106, 107, 108, 109, 110, 112, 113, 114, 115, 117, 118})
        EXPECT_NE(nullptr, ParamDescription(id)) << id;
}

}  // namespace
