/*
 * Decides whether a late first sample gets silence in front of it, and cuts the gap into chunks
 * whose times and byte counts come from the conversions in PcmShape. Both functions work on their
 * arguments alone and keep no state.
 */
#include "filters/audio/pcm/LeadingSilence.h"

#include "filters/audio/pcm/PcmShape.h"

namespace sonquill {

bool WantsLeadingSilence(int64_t start, bool leadingSilence, int64_t rangeStart)
{
    return leadingSilence && rangeStart == 0 && start <= kMaxLeadingSilence;
}

std::vector<SilenceChunk> PlanLeadingSilence(int64_t from, int64_t start, uint32_t firstChunkBytes,
                                             uint32_t bytesPerSecond, uint32_t blockAlign)
{
    std::vector<SilenceChunk> chunks;
    if (bytesPerSecond == 0 || blockAlign == 0)
        return chunks;
    uint64_t chunkBytes = firstChunkBytes;
    int64_t at = from;
    // From 0 to 2500000 at 176400 bytes per second, with blocks of 4 and a first chunk of 176400
    // bytes: d is 10000000, cut to 2500000, which makes one chunk of 44100 bytes.
    while (start - at > kSilenceGapTolerance) {
        int64_t d = BytesToTime(chunkBytes, bytesPerSecond);
        if (at + d > start)
            d = start - at;
        uint64_t bytes = TimeToBytes(d, bytesPerSecond, blockAlign);
        // A chunk without a byte would never move the gap: stop rather than spin.
        if (d <= 0 || bytes == 0)
            break;
        chunks.push_back(SilenceChunk{at, at + d, uint32_t(bytes)});
        at += d;
        chunkBytes = bytes;
    }
    return chunks;
}

}  // namespace sonquill
