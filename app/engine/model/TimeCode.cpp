/*
 * Converts by way of whole milliseconds, 10,000 reference units each, so finer fractions are
 * dropped in both directions.
 */
#include "app/engine/model/TimeCode.h"

int64_t HmsfToRefTime(const HmsfTime& timecode, double frameRate)
{
    double frames = timecode.bFrames;
    if (frameRate == 0) {
        frames = 0;
        frameRate = 1;
    }
    const int64_t ms = ((int64_t(timecode.bHours) * 60 + timecode.bMinutes) * 60 + timecode.bSeconds) * 1000;
    // 01:02:03 and 12 frames at 25 per second: 3723000 ms + 480 ms = 3723480 ms, or 37234800000
    // units.
    const int64_t t = static_cast<int64_t>(double(ms) + frames * 1000 / frameRate);
    return t * 10000;
}

HmsfTime RefTimeToHmsf(int64_t time, double frameRate)
{
    HmsfTime timecode;
    const int64_t seconds = time / 10000000;
    timecode.bHours = static_cast<uint8_t>(seconds / 60 / 60);
    timecode.bMinutes = static_cast<uint8_t>((seconds / 60) % 60);
    timecode.bSeconds = static_cast<uint8_t>(seconds % 60);
    // With 480 ms left over at 25 frames per second, 480 * 25 / 1000 gives frame 12.
    timecode.bFrames = static_cast<uint8_t>(static_cast<int64_t>(double((time / 10000) % 1000) * frameRate / 1000));
    return timecode;
}

double DvdTimecodeFrameRate(uint32_t timecodeFlags, uint32_t titleFrameRate)
{
    // The 25 flag wins when both bits are set.
    if (timecodeFlags & 1)
        return 25.0;
    if (timecodeFlags & 2)
        return 30.0;
    return titleFrameRate == 60 ? 30.0 : 25.0;
}
