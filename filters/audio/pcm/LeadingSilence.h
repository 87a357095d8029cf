// Planning of the silence that pads the beginning of a stream whose first sample starts late.
#pragma once

#include <cstdint>
#include <vector>

namespace sonquill {

struct SilenceChunk {
    int64_t start = 0;  // 100-ns units
    int64_t stop = 0;
    uint32_t bytes = 0;
};

// Silence starts only for a first sample at most this late (5 s) ...
constexpr int64_t kMaxLeadingSilence = 50000000;
// ... and fills the gap until less than this (0.1 s) remains.
constexpr int64_t kSilenceGapTolerance = 1000000;

// True when the first sample of a run, starting at `start`, gets leading silence: the
// padding is on, no range start shifts the stream and the sample starts at most 5 s late.
bool WantsLeadingSilence(int64_t start, bool leadingSilence, int64_t rangeStart);

// Chunks of silence from `from` up to `start`, while more than 0.1 s remains. The first chunk
// spans `firstChunkBytes` of output (one output buffer), every later one the length of the
// chunk before; the last is cut at `start`. Lengths are whole blocks. Empty when the byte
// rate or block alignment is 0, or when a chunk would hold no byte.
std::vector<SilenceChunk> PlanLeadingSilence(int64_t from, int64_t start, uint32_t firstChunkBytes,
                                             uint32_t bytesPerSecond, uint32_t blockAlign);

}  // namespace sonquill
