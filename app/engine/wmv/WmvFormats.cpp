/*
 * Maps a profile's codec ids to Windows Media format codes and settles the video frame time, using
 * pure functions without shared state.
 */
#include "app/engine/wmv/WmvFormats.h"

#include "app/engine/model/CnvParams.h"

namespace {

constexpr int64_t kDefaultFrameTime = 400000;  // 25 frames/s
constexpr double kUnitsPerSecond = 10000000.0;

}  // namespace

uint32_t WmvVideoFourCC(int32_t videoCodec)
{
    switch (videoCodec) {
    case CNV_VCODEC_WMV7:
        return MakeFourCC('W', 'M', 'V', '1');
    case CNV_VCODEC_WMV8:
        return MakeFourCC('W', 'M', 'V', '2');
    default:
        return MakeFourCC('W', 'M', 'V', '3');
    }
}

uint16_t WmaFormatTag(int32_t audioCodec)
{
    return audioCodec == CNV_ACODEC_WMA7 || audioCodec == CNV_ACODEC_WMA8 ? 0x161 : 0x162;
}

int64_t WmvFrameTime(double frameRate, int64_t sourceFrameTime)
{
    // A rate of 30 gives 333333, the fraction dropped; a zero or negative rate falls through to
    // the source's time.
    if (frameRate > 0)
        return int64_t(kUnitsPerSecond / frameRate);
    return sourceFrameTime > 0 ? sourceFrameTime : kDefaultFrameTime;
}
