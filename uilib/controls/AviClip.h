// The layout of a silent AVI clip for the animation control: headers, picture format and
// the frame table, read from a clip held in memory. Every size the file states is checked
// against the bytes that hold it; nothing is allocated by a count the file states alone.
// No Windows headers: tested natively and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lqa {

// FourCC of four characters, first in the low byte.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Limits of a clip the control plays.
const int kAviClipMaxSide = 4096;
const uint32_t kAviClipMaxImageBytes = 64u << 20;

struct AviClip {
    uint8_t mainHeader[56];    // "avih"
    uint8_t streamHeader[64];  // "strh"
    // "strf": a BITMAPINFOHEADER and a colour table of exactly `colors` entries.
    std::vector<uint8_t> format;
    uint32_t handler = 0;             // strh fccHandler after the fixes ("DIB " for plain frames)
    uint32_t microSecPerFrame = 0;
    uint32_t suggestedBufferSize = 0;  // strh
    int32_t width = 0;
    int32_t height = 0;  // as stored (negative: top row first)
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;  // bytes of one uncompressed frame
    uint32_t colors = 0;
    std::vector<uint32_t> frameOffsets;  // offset of each frame's data in the clip
    std::vector<uint32_t> frameSizes;
    uint32_t frameBufferSize = 0;  // max(avih suggested buffer size, largest frame)
};

// Reads the clip; false with `why` set when it is not a playable clip.
bool ParseAviClip(const uint8_t *data, size_t size, AviClip *clip, std::string *why);

// Plain frames (no decompressor): uncompressed or RLE-coded pictures the platform draws.
bool AviClipIsPlain(const AviClip &clip);

} // namespace lqa
