// The parameter block's defaults and tables, time codes and preview placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/engine/model/CnvParams.h"
#include "app/engine/model/TimeCode.h"
#include "app/engine/model/VideoPlacement.h"

namespace {

// Checks the conversion model's helper functions against literal values: text names to numeric ids
// and back, the parameter block's defaults and clamping, time codes, and the fitting of a video
// into an owner area. For the larger tables a case struct holds one row of input and expected
// result, a parameterised fixture carries it, and the TEST_P body reads it through GetParam, so a
// new case is just a new row. The ids tie the tests together: the default rows use the same file
// type and codec numbers that the name table fixes, so renumbering an id means changing several
// tables at once.
struct NameCase {
    // Selects the table: 0 looks up file types, 1 video codecs and 2 audio codecs. The same text
    // can therefore give different ids, as "MP3" is 18 for kind 0 and 3 for kind 2.
    int kind;
    const char* text;
    int32_t id;
};

class NameToId : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameToId, TrimsIgnoresCaseAndFallsBack)
{
    const NameCase& c = GetParam();
    // Streaming a null char pointer is undefined, so the message substitutes a fixed text for the
    // row that passes nullptr.
    EXPECT_EQ(c.id, CnvNameToId(c.kind, c.text)) << "kind " << c.kind << " text '" << (c.text ? c.text : "(null)") << "'";
}

// Unknown, empty or null text gives the fallback of its kind: 6 for file types, 4 for video
// codecs, 5 for audio codecs. The match is on the whole trimmed word, so "MPEG-", "AV" and "AVI
// File" fall back instead of matching a near neighbour. The last row shows that kind 7 uses the
// audio table: "mp3" gives 3 there, where kind 0 would give 18.
INSTANTIATE_TEST_SUITE_P(
    Table, NameToId,
    ::testing::Values(NameCase{0, " avi ", 1}, NameCase{0, "mpeg-2", 4}, NameCase{0, "MPEG", 2}, NameCase{0, "MOV", 6},
                      NameCase{0, "", 6}, NameCase{0, nullptr, 6}, NameCase{0, "MP4", 6}, NameCase{0, "\tWmV\r\n", 9},
                      NameCase{0, "ASF", 10}, NameCase{0, "VCD", 3}, NameCase{0, "DVD", 5}, NameCase{0, "FLV", 11},
                      NameCase{0, "swf", 12}, NameCase{0, "MKV", 13}, NameCase{0, "3gp", 7}, NameCase{0, "3G2", 8},
                      NameCase{0, "WMA", 17}, NameCase{0, "wav", 16}, NameCase{0, "MP3", 18}, NameCase{0, "m4a", 19},
                      NameCase{0, "MPEG-", 6}, NameCase{0, "AVI File", 6}, NameCase{0, "AV", 6},
                      NameCase{1, "H264", 6}, NameCase{1, "h263", 5}, NameCase{1, "wmv7", 7}, NameCase{1, "WMV8", 8},
                      NameCase{1, "wmv9", 9}, NameCase{1, "mpeg1", 2}, NameCase{1, " MPEG2 ", 3},
                      NameCase{1, "mpeg4", 4}, NameCase{1, "vp6", 4}, NameCase{1, "", 4},
                      NameCase{2, "mp3 ", 3}, NameCase{2, "wma7", 8}, NameCase{2, "WMA8", 9}, NameCase{2, "wma9", 10},
                      NameCase{2, "AC3", 6}, NameCase{2, "aac", 5}, NameCase{2, "amr", 7}, NameCase{2, "pcm", 1},
                      NameCase{2, "wav", 2}, NameCase{2, "mp2", 4}, NameCase{2, "vorbis", 5}, NameCase{2, "", 5},
                      NameCase{7, "mp3", 3}));

TEST(IdToName, EveryTextRoundTripsAndIdsWithoutTextFallBack)
{
    // Ids 14 and 15 are valid file types without a text of their own. They are written as "MP4",
    // which reads back as 6, so a round trip through text loses them.
    for (int32_t id = 1; id <= 19; ++id) {
        const char* name = CnvIdToName(0, id);
        if (id == 14 || id == 15)
            EXPECT_STREQ("MP4", name);
        else
            EXPECT_EQ(id, CnvNameToId(0, name)) << name;
    }
    for (int32_t id : {0, 20, -1})
        EXPECT_STREQ("MP4", CnvIdToName(0, id));
    // The video codec texts cover ids 2 to 9 only; 1 lies outside and gets the fallback text just
    // as 0 and 10 do.
    for (int32_t id = 2; id <= 9; ++id)
        EXPECT_EQ(id, CnvNameToId(1, CnvIdToName(1, id)));
    for (int32_t id : {0, 1, 10, -3})
        EXPECT_STREQ("mpeg4", CnvIdToName(1, id));
    for (int32_t id = 1; id <= 10; ++id)
        EXPECT_EQ(id, CnvNameToId(2, CnvIdToName(2, id)));
    for (int32_t id : {0, 11, -1})
        EXPECT_STREQ("aac", CnvIdToName(2, id));
    // Audio codec 0 has no text either: it becomes "aac" and returns as 5. This matters for file
    // type 16, whose default audio codec is 0.
    EXPECT_EQ(5, CnvNameToId(2, CnvIdToName(2, 0)));
}

TEST(FileTypeExtension, TableAndOutsideIds)
{
    // Indexed by file type id, with the empty entries at 0 and 20 standing for ids just outside
    // the table. Types 14 and 15 do have extensions here, although the name lookup gives them no
    // text of their own.
    const char* expected[] = {"", "AVI", "MPG", "DAT", "MP2", "VOB", "MP4", "3GP", "3G2", "WMV", "ASF",
                              "FLV", "SWF", "MKV", "MOV", "RM", "WAV", "WMA", "MP3", "M4A", ""};
    for (int32_t type = 0; type <= 20; ++type)
        EXPECT_STREQ(expected[type], GetFileTypeExtension(type)) << type;
    // The string starts non-empty to show that the overload replaces its content, and that an id
    // outside the table clears it instead of leaving the old extension behind.
    std::string out = "x";
    GetFileTypeExtension(out, 5);
    EXPECT_EQ("VOB", out);
    GetFileTypeExtension(out, -7);
    EXPECT_EQ("", out);
}

TEST(InitCnvParams, GeneralDefaults)
{
    CnvParams p;
    // Filling the block with a non-zero pattern first makes a field that InitCnvParams forgets
    // show up as a wrong value; fresh stack memory might happen to hold zeros.
    std::memset(&p, 0x5A, sizeof p);
    InitCnvParams(p);
    EXPECT_EQ(6, p.fileType);
    EXPECT_EQ(1, p.videoEnabled);
    EXPECT_EQ(0.0, p.frameRate);
    EXPECT_EQ(0, p.width);
    EXPECT_EQ(0, p.height);
    EXPECT_EQ(512000, p.videoBitrate);
    EXPECT_EQ(4, p.videoCodec);
    EXPECT_EQ(1, p.audioEnabled);
    EXPECT_EQ(0u, p.sampleRate);
    EXPECT_EQ(0u, p.channels);
    EXPECT_EQ(0u, p.bitsPerSample);
    EXPECT_EQ(96000, p.audioBitrate);
    EXPECT_EQ(5, p.audioCodec);
    EXPECT_EQ(0, p.timeShift);
    EXPECT_EQ(0, p.brightness + p.contrast + p.hue + p.saturation + p.gamma);
    EXPECT_EQ(0, p.deinterlace);
    EXPECT_EQ(0, p.keepAspect);
    EXPECT_EQ(1, p.letterBox);
    // The OR of the four sides is zero only when each side is zero.
    EXPECT_EQ(0, p.cropRect.left | p.cropRect.top | p.cropRect.right | p.cropRect.bottom);
    EXPECT_EQ(0, p.cropEnabled);
    EXPECT_EQ(0u, p.startTime);
    EXPECT_EQ(360000u, p.duration);
    EXPECT_EQ(1, p.videoStandard);
}

// One row of expected defaults per file type. The initialisers are positional, so the order of
// these fields must match the rows below.
struct TypeDefaults {
    int32_t type;
    int32_t videoCodec;
    int32_t videoBitrate;
    int32_t audioCodec;
    int32_t audioBitrate;
    double frameRate;
    int32_t width, height;
    uint32_t sampleRate, channels, bits;
};

class FileTypeDefaults : public ::testing::TestWithParam<TypeDefaults> {};

TEST_P(FileTypeDefaults, RowOverGeneralDefaults)
{
    const TypeDefaults& row = GetParam();
    // The block is passed on without a call to InitCnvParams, so ApplyFileTypeDefaults has to put
    // the general defaults in place itself before it lays the type's row over them.
    CnvParams p;
    ApplyFileTypeDefaults(p, row.type);
    EXPECT_EQ(row.type, p.fileType);
    EXPECT_EQ(row.videoCodec, p.videoCodec);
    EXPECT_EQ(row.videoBitrate, p.videoBitrate);
    EXPECT_EQ(row.audioCodec, p.audioCodec);
    EXPECT_EQ(row.audioBitrate, p.audioBitrate);
    EXPECT_EQ(row.frameRate, p.frameRate);
    EXPECT_EQ(row.width, p.width);
    EXPECT_EQ(row.height, p.height);
    EXPECT_EQ(row.sampleRate, p.sampleRate);
    EXPECT_EQ(row.channels, p.channels);
    EXPECT_EQ(row.bits, p.bitsPerSample);
    // Everything else keeps the general defaults.
    EXPECT_EQ(1, p.videoEnabled);
    EXPECT_EQ(1, p.audioEnabled);
    EXPECT_EQ(1, p.letterBox);
    EXPECT_EQ(360000u, p.duration);
    EXPECT_EQ(1, p.videoStandard);
}

// Rows differ from the general defaults only where the type needs it. Type 7, for example, takes
// video codec 5 (h263) at 120000, audio codec 7 (amr) at 48000, 15 frames a second, 176 by 144,
// and 8000 Hz mono with 16 bits. Type 16 replaces the general audio codec 5 by 0.
INSTANTIATE_TEST_SUITE_P(
    EveryType, FileTypeDefaults,
    ::testing::Values(TypeDefaults{1, 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{2, 2, 1150000, 4, 224000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{3, 2, 1150000, 4, 224000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{4, 3, 6000000, 6, 448000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{5, 3, 6000000, 6, 448000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{6, 4, 1200000, 5, 128000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{7, 5, 120000, 7, 48000, 15.0, 176, 144, 8000, 1, 16},
                      TypeDefaults{8, 4, 120000, 5, 48000, 15.0, 176, 144, 8000, 1, 16},
                      TypeDefaults{9, 8, 5120000, 9, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{10, 8, 5120000, 9, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{11, 6, 2000000, 3, 32000, 15.0, 0, 0, 0, 0, 0},
                      TypeDefaults{12, 6, 2000000, 3, 32000, 15.0, 0, 0, 0, 0, 0},
                      TypeDefaults{13, 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{14, 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{15, 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{16, 4, 512000, 0, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{17, 4, 512000, 9, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{18, 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{19, 4, 1200000, 5, 128000, 0, 0, 0, 0, 0, 0},
                      // Outside the table: general defaults with the id kept.
                      TypeDefaults{0, 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0},
                      TypeDefaults{20, 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0}));

// Two kinds of correction are at work. Quantities go to the nearest bound, such as height 100000
// to 4096 and width -640 to 0, while ids outside their table return to the general default: file
// type 99 to 6, video codec 42 to 4, audio codec -1 to 5.
TEST(ClampCnvParams, HoldsOutsideValuesToTheirRanges)
{
    CnvParams p;
    InitCnvParams(p);
    p.fileType = 99;
    p.videoEnabled = 7;
    // NaN compares false with any bound, so a plain minimum and maximum test would let it through;
    // the expected result is 0.
    p.frameRate = std::numeric_limits<double>::quiet_NaN();
    p.width = -640;
    p.height = 100000;
    p.videoBitrate = -5;
    p.videoCodec = 42;
    p.audioEnabled = 200;
    p.sampleRate = 4000000000u;
    p.channels = 4000000000u;
    // 12 bits lies inside the range but is not an accepted sample size, and it goes down to 8.
    p.bitsPerSample = 12;
    p.audioBitrate = 2147483647;
    p.audioCodec = -1;
    p.timeShift = -2147483647;
    p.brightness = 1000;
    p.gamma = -1000;
    // The sides are clamped one by one: left -1 becomes 0, top 5000 becomes 4096, and right 10 is
    // kept. The result may have its top below its bottom, since the sides are not put in order.
    p.cropRect = {-1, 5000, 10, 20};
    p.letterBox = 9;
    p.duration = 4000000000u;
    ClampCnvParams(p);
    EXPECT_EQ(6, p.fileType);
    EXPECT_EQ(1, p.videoEnabled);
    EXPECT_EQ(0.0, p.frameRate);
    EXPECT_EQ(0, p.width);
    EXPECT_EQ(4096, p.height);
    EXPECT_EQ(0, p.videoBitrate);
    EXPECT_EQ(4, p.videoCodec);
    EXPECT_EQ(1, p.audioEnabled);
    EXPECT_EQ(192000u, p.sampleRate);
    EXPECT_EQ(8u, p.channels);
    EXPECT_EQ(8u, p.bitsPerSample);
    EXPECT_EQ(10000000, p.audioBitrate);
    EXPECT_EQ(5, p.audioCodec);
    EXPECT_EQ(-3600000, p.timeShift);
    EXPECT_EQ(255, p.brightness);
    EXPECT_EQ(-255, p.gamma);
    EXPECT_EQ(0, p.cropRect.left);
    EXPECT_EQ(4096, p.cropRect.top);
    EXPECT_EQ(10, p.cropRect.right);
    EXPECT_EQ(1, p.letterBox);
    EXPECT_EQ(360000u, p.duration);

    p.frameRate = 1e300;
    ClampCnvParams(p);
    EXPECT_EQ(240.0, p.frameRate);

    // A rate whose frame time does not fit 32 bits of 100 ns (the slowest that does is about
    // 0.00233 frames a second) is raised to the slowest rate kept; 0 stays "as the source".
    p.frameRate = 0.001;
    // At 0.001 frames a second one frame lasts 1000 s, or 10000000000 units of 100 ns, which is
    // beyond 4294967295. At 0.01 it lasts 100 s, or 1000000000 units, which fits.
    ClampCnvParams(p);
    EXPECT_EQ(0.01, p.frameRate);
    p.frameRate = 0.0;
    ClampCnvParams(p);
    EXPECT_EQ(0.0, p.frameRate);
}

TEST(ClampCnvParams, LeavesEveryTypeDefaultAlone)
{
    // Clamping must not alter what ApplyFileTypeDefaults produces. Type 16 is the delicate one:
    // its audio codec 0 has to count as in range although -1 does not. A new default outside the
    // clamp ranges fails here.
    for (int32_t type = 1; type <= 19; ++type) {
        CnvParams p, q;
        ApplyFileTypeDefaults(p, type);
        q = p;
        ClampCnvParams(q);
        // Comparing the bytes covers the whole block, so a field added later is checked without
        // touching this test.
        EXPECT_EQ(0, std::memcmp(&p, &q, sizeof p)) << type;
    }
}

struct HmsfCase {
    HmsfTime timecode;
    double rate;
    // In units of 100 ns, so one second is 10000000.
    int64_t time;
};

class HmsfConversions : public ::testing::TestWithParam<HmsfCase> {};

TEST_P(HmsfConversions, TimecodeToReferenceTime)
{
    EXPECT_EQ(GetParam().time, HmsfToRefTime(GetParam().timecode, GetParam().rate));
}

// The first row is 62 s plus 12 frames of 1/25 s: 620000000 + 4800000 = 624800000. With a rate of
// 0 a frame has no length, so the 24 frames are dropped and 3 s remain. At 29.97 the 15 frames
// count as exactly half a second, not as 0.5005 s.
INSTANTIATE_TEST_SUITE_P(
    Table, HmsfConversions,
    ::testing::Values(HmsfCase{{0, 1, 2, 12}, 25.0, 624800000}, HmsfCase{{0, 0, 0, 0}, 25.0, 0},
                      HmsfCase{{1, 0, 0, 0}, 25.0, 36000000000LL}, HmsfCase{{0, 0, 1, 15}, 29.97, 15000000},
                      HmsfCase{{0, 0, 3, 24}, 0.0, 30000000}, HmsfCase{{2, 59, 59, 24}, 25.0, 107999600000LL}));

struct RefCase {
    int64_t time;
    double rate;
    HmsfTime timecode;
};

class RefTimeConversions : public ::testing::TestWithParam<RefCase> {};

TEST_P(RefTimeConversions, ReferenceTimeToTimecode)
{
    const HmsfTime t = RefTimeToHmsf(GetParam().time, GetParam().rate);
    EXPECT_EQ(GetParam().timecode.bHours, t.bHours);
    EXPECT_EQ(GetParam().timecode.bMinutes, t.bMinutes);
    EXPECT_EQ(GetParam().timecode.bSeconds, t.bSeconds);
    EXPECT_EQ(GetParam().timecode.bFrames, t.bFrames);
}

// The part of a second is multiplied by the rate and cut, not rounded: 0.5005 s at 29.97 is
// 14.99998 frames and gives 14, and 0.999 s is 29.94 and gives 29.
INSTANTIATE_TEST_SUITE_P(
    Table, RefTimeConversions,
    ::testing::Values(RefCase{624800000, 25.0, {0, 1, 2, 12}}, RefCase{0, 25.0, {0, 0, 0, 0}},
                      RefCase{36000000000LL, 25.0, {1, 0, 0, 0}}, RefCase{15005000, 29.97, {0, 0, 1, 14}},
                      RefCase{19990000, 29.97, {0, 0, 1, 29}},
                      // 300 hours keep their low 8 bits.
                      RefCase{300LL * 3600 * 10000000, 25.0, {44, 0, 0, 0}}));

// At 25 frames a second one frame is exactly 400000 units, so nothing is lost either way. The
// plain TEST can share the fixture's name because the parameterised suite is registered as
// Table/HmsfConversions.
TEST(HmsfConversions, RoundTripAtTwentyFiveFrames)
{
    for (uint8_t frames = 0; frames < 25; ++frames) {
        const HmsfTime t = {1, 2, 3, frames};
        const HmsfTime back = RefTimeToHmsf(HmsfToRefTime(t, 25.0), 25.0);
        EXPECT_EQ(t.bHours, back.bHours);
        EXPECT_EQ(t.bMinutes, back.bMinutes);
        EXPECT_EQ(t.bSeconds, back.bSeconds);
        EXPECT_EQ(t.bFrames, back.bFrames);
    }
}

struct PlacementCase {
    int ownerW, ownerH;
    long videoW, videoH;
    bool keepAspect;
    VideoPlacement expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FitsAndCentres)
{
    const PlacementCase& c = GetParam();
    const VideoPlacement got = ComputeVideoPlacement(c.ownerW, c.ownerH, c.videoW, c.videoH, c.keepAspect);
    EXPECT_EQ(c.expected.left, got.left);
    EXPECT_EQ(c.expected.top, got.top);
    EXPECT_EQ(c.expected.width, got.width);
    EXPECT_EQ(c.expected.height, got.height);
}

// The video is scaled, up or down, until one side fills the owner; the other side and the margins
// are cut to whole pixels. For 720 by 480 in 320 by 240 the height is 320 * 480 / 720 = 213 and
// the top is (240 - 213) / 2 = 13. Without keepAspect the owner is simply filled. The largest
// sizes multiply to about 2^62, so the products need 64 bits. A negative owner size is handed back
// unchanged at 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(PlacementCase{320, 180, 720, 480, true, {25, 0, 270, 180}},
                      PlacementCase{320, 240, 720, 480, true, {0, 13, 320, 213}},
                      PlacementCase{320, 180, 720, 480, false, {0, 0, 320, 180}},
                      PlacementCase{640, 480, 320, 240, true, {0, 0, 640, 480}},
                      PlacementCase{400, 300, 1920, 1080, true, {0, 37, 400, 225}},
                      PlacementCase{101, 100, 100, 100, true, {0, 0, 100, 100}},
                      // A video whose size is unknown has no aspect to keep.
                      PlacementCase{320, 240, 720, 0, true, {0, 0, 320, 240}},
                      PlacementCase{320, 240, 0, 0, true, {0, 0, 320, 240}},
                      PlacementCase{320, 240, -720, 480, true, {0, 0, 320, 240}},
                      // Extreme aspects shrink one side to nothing, without overflowing.
                      PlacementCase{320, 240, 2147483647, 1, true, {0, 120, 320, 0}},
                      PlacementCase{320, 240, 1, 2147483647, true, {160, 0, 0, 240}},
                      PlacementCase{2147483647, 2147483647, 2147483647, 1, true, {0, 1073741823, 2147483647, 1}},
                      PlacementCase{-320, -240, 720, 480, true, {0, 0, -320, -240}}));

}  // namespace
