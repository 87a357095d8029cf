// The frame and sample rates MPEG streams can carry, and the nearest of them to a source's.
// Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

// An MPEG-1/2 video frame rate as a fraction.
struct MpegFrameRate {
    int32_t num;
    int32_t den;
};

// The frame rate code table of MPEG-1 and MPEG-2 video: 23.976, 24, 25, 29.97, 30, 50, 59.94
// and 60 frames/s. The nearest to framesPerSecond (frames/s; ties go to the higher rate); 25
// for a rate not above 0.
MpegFrameRate NearestMpegFrameRate(double framesPerSecond);

// The rate among `rates` (count of them, any order) nearest to `rate` in Hz; ties go to the
// higher one. 0 when the list is empty.
uint32_t NearestSampleRate(uint32_t rate, const uint32_t *rates, size_t count);
