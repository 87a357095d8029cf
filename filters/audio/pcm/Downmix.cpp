/*
 * Folds multichannel PCM into stereo in two stages. PlanStereoMix runs once per format and turns
 * the speaker mask into a left and a right weight for each channel. MixToStereo then applies that
 * plan to the samples, summing in double precision and going through ReadSample and WriteSample,
 * which hide the sample width.
 */
#include "filters/audio/pcm/Downmix.h"

#include <cmath>

namespace sonquill {

namespace {

const double kMinus3dB = 0.70710678118654752;
const double kMinus6dB = 0.5;

struct PositionWeight {
    uint32_t bit;
    double left;
    double right;
};

// Positions without an entry (the low-frequency channel among them) add nothing.
const PositionWeight kWeights[] = {
    {kSpeakerFrontLeft, 1.0, 0.0},
    {kSpeakerFrontRight, 0.0, 1.0},
    {kSpeakerFrontCenter, kMinus3dB, kMinus3dB},
    {kSpeakerBackLeft, kMinus3dB, 0.0},
    {kSpeakerBackRight, 0.0, kMinus3dB},
    {kSpeakerFrontLeftOfCenter, 1.0, 0.0},
    {kSpeakerFrontRightOfCenter, 0.0, 1.0},
    {kSpeakerBackCenter, kMinus6dB, kMinus6dB},
    {kSpeakerSideLeft, kMinus3dB, 0.0},
    {kSpeakerSideRight, 0.0, kMinus3dB},
    {kSpeakerTopCenter, kMinus6dB, kMinus6dB},
};

int32_t ReadSample(const uint8_t *p, uint32_t bytes)
{
    switch (bytes) {
    case 1: return int32_t(p[0]) - 128;
    case 2: return int16_t(uint16_t(p[0] | (p[1] << 8)));
    // The three bytes fill the top of a 32-bit word, so the shift back down extends the sign: FF
    // FF FF becomes FFFFFF00 and then -1.
    case 3: return int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8;
    default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
}

void WriteSample(uint8_t *p, uint32_t bytes, double value)
{
    // Limits follow the width: 16 bits give 32768, so values are held to -32768..32767. Rounding
    // comes first, as it could otherwise push a value past the limit.
    const double top = std::ldexp(1.0, int(bytes * 8 - 1));
    double v = std::nearbyint(value);
    if (v > top - 1)
        v = top - 1;
    if (v < -top)
        v = -top;
    const int64_t s = int64_t(v);
    if (bytes == 1) {
        // 8-bit samples are stored unsigned around 128: -128 becomes 0 and 127 becomes 255.
        p[0] = uint8_t(s + 128);
        return;
    }
    // Shifting an unsigned copy yields the two's complement bytes, lowest first: -2 in 16 bits is
    // written as FE FF.
    const uint64_t u = uint64_t(s);
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

}  // namespace

// Each mask has as many bits as there are channels, so PlanStereoMix finds a position for every
// one of them.
uint32_t DefaultChannelMask(uint32_t channels)
{
    switch (channels) {
    case 3: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter;
    case 4: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerBackLeft | kSpeakerBackRight;
    case 5: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerBackLeft | kSpeakerBackRight;
    case 6:
        return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackLeft |
               kSpeakerBackRight;
    case 7:
        return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency |
               kSpeakerBackCenter | kSpeakerSideLeft | kSpeakerSideRight;
    case 8:
        return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackLeft |
               kSpeakerBackRight | kSpeakerSideLeft | kSpeakerSideRight;
    default: return 0;
    }
}

bool PlanStereoMix(uint32_t channels, uint32_t channelMask, StereoMix *mix)
{
    if (channels < 3 || channels > kMaxInputChannels)
        return false;
    StereoMix m;
    m.channels = channels;
    uint32_t mask = channelMask ? channelMask : DefaultChannelMask(channels);
    double sumLeft = 0.0, sumRight = 0.0;
    for (uint32_t i = 0; i < channels && mask; ++i) {
        // A mask of 0xC yields 0x4 here, and the next line leaves 0x8 for the following channel.
        const uint32_t bit = mask & (~mask + 1);  // the lowest position left
        mask &= mask - 1;
        // A position missing from the table keeps its zero weights but still uses up its channel
        // index, so the channels after it stay matched to their speakers.
        for (const PositionWeight &w : kWeights) {
            if (w.bit == bit) {
                m.left[i] = w.left;
                m.right[i] = w.right;
            }
        }
        sumLeft += m.left[i];
        sumRight += m.right[i];
    }
    // One scale for both sides keeps the balance between them.
    const double sum = sumLeft > sumRight ? sumLeft : sumRight;
    // For 5.1 each side sums to 1 + 0.7071 + 0.7071 = 2.4142, which brings the front weight to
    // 0.4142 and the centre and back weights to 0.2929. Sums of 1 or less are not scaled up.
    if (sum > 1.0) {
        for (uint32_t i = 0; i < channels; ++i) {
            m.left[i] /= sum;
            m.right[i] /= sum;
        }
    }
    *mix = m;
    return true;
}

void MixToStereo(const uint8_t *src, size_t frames, uint32_t bits, const StereoMix &mix, uint8_t *dst)
{
    const uint32_t bytes = bits / 8;
    // A StereoMix that was not planned has 0 channels and ends here, with dst left as it was.
    if (bytes < 1 || bytes > 4 || mix.channels < 1 || mix.channels > kMaxInputChannels)
        return;
    for (size_t f = 0; f < frames; ++f) {
        double left = 0.0, right = 0.0;
        // The whole input frame is read before its stereo pair is written, and src moves on within
        // this loop.
        for (uint32_t c = 0; c < mix.channels; ++c, src += bytes) {
            const double v = ReadSample(src, bytes);
            left += mix.left[c] * v;
            right += mix.right[c] * v;
        }
        WriteSample(dst, bytes, left);
        WriteSample(dst + bytes, bytes, right);
        dst += 2 * bytes;
    }
}

}  // namespace sonquill
