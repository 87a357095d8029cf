// DVD timecodes (hours, minutes, seconds, frames) to and from 100-ns reference times.
// Portable; the graph base adds overloads for the platform's DVD_HMSF_TIMECODE.
#pragma once

#include <cstdint>

// Same layout as DVD_HMSF_TIMECODE.
struct HmsfTime {
    uint8_t bHours;
    uint8_t bMinutes;
    uint8_t bSeconds;
    uint8_t bFrames;
};

// A frame rate of 0 counts the frames as 0 (and the rate as 1).
int64_t HmsfToRefTime(const HmsfTime& timecode, double frameRate);
// Integer divisions toward zero; hours keep their low 8 bits.
HmsfTime RefTimeToHmsf(int64_t time, double frameRate);

// The frame rate a DVD timecode counts its frames in: from the navigator's timecode flags
// (DVD_TC_FLAG_25fps 1, DVD_TC_FLAG_30fps 2), else from the title's video frame rate
// (50 or 60 fields), else 25.
double DvdTimecodeFrameRate(uint32_t timecodeFlags, uint32_t titleFrameRate);
