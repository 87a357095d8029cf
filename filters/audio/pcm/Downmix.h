// Sound of more than two channels (5.1 and the like) folded into stereo before the rate and
// sample-size conversion: front left and right kept, centre and surrounds added at -3 dB
// (0.7071) to their side or to both, back centre and top centre at -6 dB to both, the
// low-frequency channel left out. Each side's weights are scaled so that they sum to at most
// 1, so full-scale input in every channel cannot clip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/audio/pcm/PcmShape.h"

namespace sonquill {

// Speaker positions as a wave format's channel mask numbers them.
enum SpeakerBit : uint32_t {
    kSpeakerFrontLeft = 0x1,
    kSpeakerFrontRight = 0x2,
    kSpeakerFrontCenter = 0x4,
    kSpeakerLowFrequency = 0x8,
    kSpeakerBackLeft = 0x10,
    kSpeakerBackRight = 0x20,
    kSpeakerFrontLeftOfCenter = 0x40,
    kSpeakerFrontRightOfCenter = 0x80,
    kSpeakerBackCenter = 0x100,
    kSpeakerSideLeft = 0x200,
    kSpeakerSideRight = 0x400,
    kSpeakerTopCenter = 0x800,
};

// The usual positions of a stream that states none: 3 = L R C, 4 = quad, 5 = 5.0,
// 6 = 5.1, 7 = 6.1, 8 = 7.1; 0 for other counts.
uint32_t DefaultChannelMask(uint32_t channels);

// Weight of every input channel on the left and right output.
struct StereoMix {
    uint32_t channels = 0;
    double left[kMaxInputChannels] = {};
    double right[kMaxInputChannels] = {};
};

// The mix of `channels` (3..kMaxInputChannels) interleaved channels placed by `channelMask`:
// channel i takes the i-th lowest set bit; a mask of 0 takes DefaultChannelMask, channels
// beyond the mask's bits and positions without a weight add nothing. False for another
// channel count.
bool PlanStereoMix(uint32_t channels, uint32_t channelMask, StereoMix *mix);

// Mixes `frames` interleaved frames of mix.channels samples of `bits` (8 unsigned, 16, 24 or
// 32 signed, little-endian) into stereo frames of the same sample size, rounded to nearest.
void MixToStereo(const uint8_t *src, size_t frames, uint32_t bits, const StereoMix &mix, uint8_t *dst);

}  // namespace sonquill
