/*
 * Checks stream shapes against the filter's limits and converts between byte counts and 100-ns
 * times. Both conversions round down, so a trip from bytes to time and back can lose bytes but
 * never gain any.
 */
#include "filters/audio/pcm/PcmShape.h"

#include <cstring>

namespace sonquill {

bool IsValidShape(const PcmShape &shape) { return shape.channels <= kMaxChannels && IsValidInputShape(shape); }

bool IsValidInputShape(const PcmShape &shape)
{
    return shape.channels >= 1 && shape.channels <= kMaxInputChannels && IsSupportedBits(shape.bits) &&
           shape.rate >= 1 && shape.rate <= kMaxRate;
}

int64_t BytesToTime(uint64_t bytes, uint32_t bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return 0;
    // Split to keep bytes * 10^7 inside 64 bits for any byte count.
    uint64_t whole = bytes / bytesPerSecond, rest = bytes % bytesPerSecond;
    // 264600 bytes at 176400 per second: whole is 1 and rest 88200, so 10000000 + 5000000 gives
    // 1.5 seconds.
    return int64_t(whole * 10000000u + rest * 10000000u / bytesPerSecond);
}

uint64_t TimeToBytes(int64_t time, uint32_t bytesPerSecond, uint32_t blockAlign)
{
    if (time <= 0)
        return 0;
    uint64_t t = uint64_t(time);
    uint64_t bytes = (t / 10000000u) * bytesPerSecond + (t % 10000000u) * bytesPerSecond / 10000000u;
    // 1000 units at 176400 bytes per second make 17 bytes, cut to 16 for blocks of 4.
    if (blockAlign > 1)
        bytes -= bytes % blockAlign;
    return bytes;
}

void FillSilence(uint8_t *data, uint64_t bytes, uint32_t bits)
{
    memset(data, bits == 8 ? 0x80 : 0, size_t(bytes));
}

}  // namespace sonquill
