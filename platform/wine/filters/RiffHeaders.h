// Headers of the RIFF files the stand-in multiplexers write: AVI 1.0 (hdrl, movi, idx1) and
// WAVE (fmt, fact, data). Portable: byte records only, no Windows headers.
#pragma once

#include <cstdint>
#include <vector>

namespace kvriff {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

void PutU16(std::vector<uint8_t> &b, uint16_t v);
void PutU32(std::vector<uint8_t> &b, uint32_t v);

struct AviStream {
    bool video = false;
    uint32_t fccHandler = 0;
    uint32_t scale = 1;
    uint32_t rate = 1;
    uint32_t length = 0;           // frames, or audio blocks
    uint32_t suggestedBuffer = 0;  // largest chunk
    uint32_t sampleSize = 0;       // 0 for video, block align for audio
    int16_t width = 0, height = 0;
    std::vector<uint8_t> format;   // strf: BITMAPINFOHEADER (+ extra) or WAVEFORMATEX (+ cbSize bytes)
};

struct AviMain {
    uint32_t microSecPerFrame = 0;
    uint32_t totalFrames = 0;
    uint32_t suggestedBuffer = 0;
    uint32_t width = 0, height = 0;
};

// RIFF 'AVI ' header, hdrl list and the 'LIST' 'movi' header that follows it, sized for
// a file of riffBytes (everything after the RIFF size field) and a movi list of moviBytes
// (everything after its size field). The length does not depend on the sizes or counts.
std::vector<uint8_t> BuildAviHeader(const AviMain &main, const std::vector<AviStream> &streams, uint32_t riffBytes,
                                    uint32_t moviBytes);

struct AviIndexEntry {
    uint32_t chunkId;
    uint32_t flags;   // 0x10: key frame
    uint32_t offset;  // chunk header position relative to the 'movi' form type
    uint32_t size;
};

std::vector<uint8_t> BuildAviIndex(const std::vector<AviIndexEntry> &entries);

constexpr uint32_t kAviKeyFrame = 0x10;

// RIFF 'WAVE' header up to the start of the sample data: fmt (the whole format block), a fact
// chunk when factSamples is given, and the data chunk header. Its length does not depend on
// dataBytes or factSamples.
std::vector<uint8_t> BuildWavHeader(const std::vector<uint8_t> &format, bool withFact, uint32_t factSamples,
                                    uint32_t dataBytes);

}  // namespace kvriff
