// The Windows Media chain's codec and frame-time rules, everywhere.
#include <gtest/gtest.h>

#include "app/engine/model/CnvParams.h"
#include "app/engine/wmv/WmvFormats.h"

namespace {

// 'W' is 0x57 and sits in the lowest byte, so the literal reads backwards: 33 56 4D 57 is "3VMW".
TEST(WmvFormats, FourCCIsTheCharactersInFileOrder)
{
    // "WMV3" as the bytes 'W' 'M' 'V' '3' of a little-endian DWORD.
    EXPECT_EQ(0x33564D57u, MakeFourCC('W', 'M', 'V', '3'));
}

struct VideoCodecCase {
    int32_t videoCodec;
    uint32_t fourCC;
};

TEST(WmvFormats, VideoCodecsNameTheirFourCC)
{
    // The last three rows fix the fallback: MPEG4, zero and a negative value are neither WMV7 nor
    // WMV8, and they give WMV3 instead of an error or a zero code.
    const VideoCodecCase cases[] = {
        {CNV_VCODEC_WMV7, 0x31564D57u}, {CNV_VCODEC_WMV8, 0x32564D57u}, {CNV_VCODEC_WMV9, 0x33564D57u},
        {CNV_VCODEC_MPEG4, 0x33564D57u}, {0, 0x33564D57u}, {-1, 0x33564D57u},
    };
    for (const VideoCodecCase& c : cases)
        EXPECT_EQ(c.fourCC, WmvVideoFourCC(c.videoCodec)) << c.videoCodec;
}

TEST(WmvFormats, AudioCodecsNameTheirFormatTag)
{
    // WMA7 and WMA8 share tag 0x161. MP3 and NONE fall back to the WMA9 tag 0x162.
    const struct {
        int32_t audioCodec;
        uint16_t tag;
    } cases[] = {
        {CNV_ACODEC_WMA7, 0x161}, {CNV_ACODEC_WMA8, 0x161}, {CNV_ACODEC_WMA9, 0x162},
        {CNV_ACODEC_MP3, 0x162},  {CNV_ACODEC_NONE, 0x162},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tag, WmaFormatTag(c.audioCodec)) << c.audioCodec;
}

TEST(WmvFormats, FrameTimeFromTheRateOrTheSource)
{
    // Times are in 100-nanosecond units, so 30 frames/s is 10,000,000 / 30. A rate above zero wins
    // over the source's time; zero or less falls back to the source.
    const struct {
        double frameRate;
        int64_t sourceFrameTime;
        int64_t expected;
    } cases[] = {
        {30.0, 400000, 333333},       // 333333.33 truncated
        {29.97, 400000, 333667},      // 333667.0003
        {25.0, 0, 400000},
        {15.0, 0, 666666},            // 666666.67 truncated, not rounded
        {0.0, 333667, 333667},        // as the source
        {0.0, 0, 400000},             // the source gives none: 25 frames/s
        {-1.0, 200000, 200000},
    };
    // The comparison is exact, so a result rounded up to 666667 for 15 frames/s would fail.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, WmvFrameTime(c.frameRate, c.sourceFrameTime)) << c.frameRate << " " << c.sourceFrameTime;
}

}  // namespace
