// PCM WAV fixtures: RIFF WAVE with fmt (WAVE_FORMAT_PCM) and data chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ByteBuffer.h"
#include "tests/support/MediaPattern.h"

namespace kvtest {

struct WavParams {
    PcmFormat pcm;  // 8 (unsigned), 16, 24 or 32-bit samples; 1 to 8 channels
    uint32_t durationMs = 1000;
    FileDamage damage;
};

struct WavLayout {
    uint64_t samples = 0;     // sample frames: floor(durationMs * rate / 1000)
    uint64_t dataBytes = 0;
    uint64_t dataOffset = 0;  // file offset of the first sample
    uint64_t fileBytes = 0;   // size of the undamaged file
};

// The PCM format block (WAVEFORMAT, 16 bytes; WAVEFORMATEX with cbSize 0, 18 bytes).
void PutWaveFormat(CByteBuffer &b, const PcmFormat &format, bool withCbSize);

std::string CheckWavParams(const WavParams &params);
WavLayout PlanWav(const WavParams &params);
std::vector<uint8_t> BuildWav(const WavParams &params, WavLayout *layout = nullptr);
bool WriteWav(const std::string &path, const WavParams &params, WavLayout *layout = nullptr,
              std::string *error = nullptr);

}  // namespace kvtest
