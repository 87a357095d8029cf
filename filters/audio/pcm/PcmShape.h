// The shape of an uncompressed PCM stream (rate, channels, bits) and the quantities derived
// from it. Block alignment and byte rate are always computed here, never taken from a
// caller's format block, so no later division can meet a zero the caller made up.
#pragma once

#include <cstdint>

namespace sonquill {

struct PcmShape {
    uint32_t rate = 0;      // sample frames per second
    uint32_t channels = 0;
    uint32_t bits = 0;      // bits per sample: 8 (unsigned), 16, 24 or 32

    uint32_t BytesPerSample() const { return bits / 8; }
    uint32_t BlockAlign() const { return channels * (bits / 8); }
    uint32_t BytesPerSecond() const { return BlockAlign() * rate; }
};

// Limits of what the filter converts. It produces at most two channels and takes up to
// kMaxInputChannels, folding more than two into stereo first (Downmix.h).
constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kMaxInputChannels = 8;
constexpr uint32_t kMaxRate = 1000000;

inline bool IsSupportedBits(uint32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// True when the shape describes a stream the filter can take or produce: 1 or 2 channels,
// 8/16/24/32 bits and a rate of 1 Hz to kMaxRate.
bool IsValidShape(const PcmShape &shape);
// The same with up to kMaxInputChannels channels.
bool IsValidInputShape(const PcmShape &shape);

// Duration in 100-ns units of `bytes` at `bytesPerSecond` (rounded down); 0 when the rate is 0.
int64_t BytesToTime(uint64_t bytes, uint32_t bytesPerSecond);
// Bytes played in `time` 100-ns units, rounded down to whole blocks; 0 for a negative time.
uint64_t TimeToBytes(int64_t time, uint32_t bytesPerSecond, uint32_t blockAlign);

// Fills `bytes` bytes with the shape's silence: 0x80 for unsigned 8-bit samples, 0 otherwise.
void FillSilence(uint8_t *data, uint64_t bytes, uint32_t bits);

}  // namespace sonquill
