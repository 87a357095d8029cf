/*
 * Finds the listed rate closest to a given one by a linear scan that keeps the smallest distance
 * so far and settles ties toward the higher rate.
 */
#include "platform/wine/filters/MpegRates.h"

#include <cmath>
#include <iterator>

MpegFrameRate NearestMpegFrameRate(double framesPerSecond)
{
    static const MpegFrameRate kRates[] = {{24000, 1001}, {24, 1}, {25, 1},    {30000, 1001},
                                           {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    if (!(framesPerSecond > 0))
        return MpegFrameRate{25, 1};
    MpegFrameRate best = kRates[0];
    double bestDistance = HUGE_VAL;
    for (const MpegFrameRate &r : kRates) {
        const double distance = std::fabs(double(r.num) / r.den - framesPerSecond);
        // The table ascends, so letting an equal distance win gives ties to the higher rate: 24.5
        // lies 0.5 from both 24 and 25 and yields 25.
        if (distance <= bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

uint32_t NearestSampleRate(uint32_t rate, const uint32_t *rates, size_t count)
{
    uint32_t best = 0;
    uint64_t bestDistance = UINT64_MAX;
    for (size_t i = 0; i < count; ++i) {
        // The smaller is taken from the larger, since an unsigned difference would wrap.
        const uint64_t distance = rates[i] > rate ? rates[i] - rate : rate - rates[i];
        if (distance < bestDistance || (distance == bestDistance && rates[i] > best)) {
            best = rates[i];
            bestDistance = distance;
        }
    }
    return best;
}
