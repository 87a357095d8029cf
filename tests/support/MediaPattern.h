// Deterministic picture and sound for generated fixtures. Every frame differs (a moving
// square, a colour drift and the frame index written as 16 black/white cells across the top),
// so a test can tell which frame it holds even after a colour-space conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct Rgb {
    uint8_t r, g, b;
};

// Rows of the frame-index strip at the top of every picture.
int PatternStripRows(int height);
// Smallest picture that carries the frame index: 32x16.
bool PatternSizeSupported(int width, int height);

Rgb PatternPixel(int frame, int x, int y, int width, int height);

// Row length of an uncompressed DIB: rounded up to four bytes.
int DibStride(int width, int bitsPerPixel);

// A BGR24 DIB, rows padded to four bytes; bottom-up like a DIB with positive height.
std::vector<uint8_t> MakeBgr24Frame(int frame, int width, int height, bool bottomUp = true);
// YUY2 (Y0 U Y1 V, BT.601 studio range), top-down; width must be even.
std::vector<uint8_t> MakeYuy2Frame(int frame, int width, int height);

// Reads the frame index back; -1 when a cell is neither clearly black nor clearly white.
int ReadFrameIndexBgr24(const uint8_t *data, int width, int height, int stride, bool bottomUp = true);
int ReadFrameIndexYuy2(const uint8_t *data, int width, int height, int stride);

// Integer-only triangle tones, one pitch per channel, half of full scale.
struct PcmFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;  // 8 (unsigned), 16, 24 or 32 (signed little-endian)

    int BlockAlign() const { return channels * (bitsPerSample / 8); }
    int BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

// Empty when the format can be written (8, 16, 24 or 32 bits, 1 to 8 channels, a sane rate).
std::string CheckPcmFormat(const PcmFormat &format);

// Value of one sample as a signed fraction of full scale, in 1/32768 units.
int PcmPatternValue(const PcmFormat &format, int channel, uint64_t sampleIndex);
// Appends `count` interleaved sample frames starting at `firstSample`.
void AppendPcm(const PcmFormat &format, uint64_t firstSample, uint64_t count, std::vector<uint8_t> &out);

}  // namespace kvtest
