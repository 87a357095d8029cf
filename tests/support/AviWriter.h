// Uncompressed AVI 1.0 fixtures: RIFF AVI with hdrl/avih/strl/strh/strf, a movi list of
// 00db video and 01wb audio chunks (00wb when there is no video) and an idx1 index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ByteBuffer.h"
#include "tests/support/MediaPattern.h"

namespace kvtest {

// Bgr24TopDown stores the rows top first with a negative biHeight, as ffmpeg and capture tools do.
enum class AviVideo { None, Bgr24, Yuy2, Bgr24TopDown };

struct AviParams {
    AviVideo video = AviVideo::Bgr24;
    int width = 160;
    int height = 120;
    uint32_t fpsNum = 25;  // frame rate fpsNum / fpsDen
    uint32_t fpsDen = 1;

    bool audio = true;
    PcmFormat pcm;  // 44100 Hz, stereo, 16-bit unless stated

    uint32_t durationMs = 1000;
    uint32_t audioChunkMs = 100;  // chunk length of audio-only files; with video one chunk per frame

    FileDamage damage;  // cut and garbage, applied after the file is built
};

// What the file holds (before damage), for tests to compare against.
struct AviLayout {
    uint32_t frames = 0;          // video frames: floor(durationMs * fps / 1000)
    uint32_t frameBytes = 0;      // bytes of one video frame
    uint64_t audioSamples = 0;    // sample frames: floor(durationMs * rate / 1000)
    uint64_t audioBytes = 0;
    uint32_t audioChunks = 0;
    uint64_t moviOffset = 0;      // file offset of the "movi" form type
    uint64_t firstChunkOffset = 0;
    uint64_t idx1Offset = 0;      // file offset of the "idx1" chunk id
    uint64_t fileBytes = 0;       // size of the undamaged file
};

AviLayout PlanAvi(const AviParams &params);
// Builds the file in memory (damage applied); *layout describes the undamaged file.
std::vector<uint8_t> BuildAvi(const AviParams &params, AviLayout *layout = nullptr);
// Builds and writes the file; false with *error set when the parameters or the write fail.
bool WriteAvi(const std::string &path, const AviParams &params, AviLayout *layout = nullptr,
              std::string *error = nullptr);

// The picture of frame `frame` exactly as stored in the movi chunk.
std::vector<uint8_t> AviFrameBytes(const AviParams &params, int frame);

// What lies wholly inside the first `bytes` bytes of the file, for tests of cut files.
struct AviPrefix {
    uint32_t frames = 0;
    uint64_t audioBytes = 0;         // audio chunks present in full
    uint64_t partialAudioBytes = 0;  // bytes of the audio chunk the cut runs through
};
AviPrefix AviContentWithin(const AviParams &params, uint64_t bytes);

// Empty when the parameters can be written; otherwise why not.
std::string CheckAviParams(const AviParams &params);

}  // namespace kvtest
