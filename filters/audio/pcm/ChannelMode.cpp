/*
 * Rewrites stereo samples in place by copying bytes, so sample values are not interpreted and no
 * alignment is needed. ApplyChannelMode checks mode and width, then picks the ApplyFrames instance
 * for that width.
 */
#include "filters/audio/pcm/ChannelMode.h"

#include <cstring>

namespace sonquill {

namespace {

// One routine for every width: the element is moved as `width` bytes.
template <size_t width>
void ApplyFrames(uint8_t *data, size_t frames, int32_t mode)
{
    // Holds the left sample during a swap, since the first copy overwrites it.
    uint8_t tmp[width];
    for (size_t i = 0; i < frames; ++i, data += 2 * width) {
        uint8_t *left = data, *right = data + width;
        switch (mode) {
        case kChannelSwap:
            memcpy(tmp, left, width);
            memcpy(left, right, width);
            memcpy(right, tmp, width);
            break;
        case kChannelLeftBoth:
            memcpy(right, left, width);
            break;
        case kChannelRightBoth:
            memcpy(left, right, width);
            break;
        default:
            return;
        }
    }
}

}  // namespace

bool ApplyChannelMode(uint8_t *data, size_t bytes, uint32_t bytesPerSample, int32_t mode)
{
    // "No swap" ends here too, so the caller learns that nothing was touched.
    if (mode != kChannelSwap && mode != kChannelLeftBoth && mode != kChannelRightBoth)
        return false;
    if (bytesPerSample < 1 || bytesPerSample > 4)
        return false;
    // A trailing partial frame is left alone: 10 bytes of 16-bit stereo are 2 frames and 2
    // untouched bytes.
    size_t frames = bytes / (2 * size_t(bytesPerSample));
    switch (bytesPerSample) {
    case 1: ApplyFrames<1>(data, frames, mode); break;
    case 2: ApplyFrames<2>(data, frames, mode); break;
    case 3: ApplyFrames<3>(data, frames, mode); break;
    default: ApplyFrames<4>(data, frames, mode); break;
    }
    return frames > 0;
}

}  // namespace sonquill
