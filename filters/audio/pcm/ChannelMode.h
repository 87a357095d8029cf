// Channel modes for interleaved stereo PCM, applied in place frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonquill {

enum ChannelModeValue : int32_t {
    kChannelNoSwap = 0,      // "No swap"
    kChannelSwap = 1,        // "L<->R"
    kChannelLeftBoth = 2,    // "L->L, L->R"
    kChannelRightBoth = 3,   // "R->L, R->R"
};

// Applies `mode` to bytes / (2 * bytesPerSample) stereo frames. Sample widths 1, 2, 3 and 4
// are handled; any other width or mode leaves the data unchanged. Returns true when the data
// may have changed.
bool ApplyChannelMode(uint8_t *data, size_t bytes, uint32_t bytesPerSample, int32_t mode);

}  // namespace sonquill
