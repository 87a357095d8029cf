/*
 * Draws numbered test pictures, reads the number back, and generates test tones, all in integer
 * arithmetic. PatternPixel decides every colour; the BGR24 and YUY2 makers differ in how they pack
 * it, and both readers hand a brightness sampler to ReadIndex. Writer and reader must derive the
 * same strip height and cell width from the picture size. No state is kept, so equal arguments
 * give equal bytes.
 */
#include "tests/support/MediaPattern.h"

#include <algorithm>

namespace kvtest {

namespace {

// Sixteen cells hold 0 to 65535; higher bits are dropped, so frame 65536 reads back as 0.
const int kIndexBits = 16;

uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

// BT.601 studio range.
void RgbToYuv(Rgb c, int *y, int *u, int *v)
{
    *y = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
    *u = ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128;
    *v = ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128;
}

// Decodes the strip from a luma sampler; a cell must be clearly dark or clearly light.
template <typename Luma>
int ReadIndex(int width, int height, Luma luma)
{
    if (!PatternSizeSupported(width, height))
        return -1;
    int cell = width / kIndexBits;
    int y = PatternStripRows(height) / 2;
    int index = 0;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        // Samples the middle of the cell, away from edges that lossy coding blurs. At 160x120 a
        // cell is 10 wide and the strip 6 high, so bit 3 is read at x = 35, y = 3.
        int l = luma(bit * cell + cell / 2, y);
        if (l > 180)
            index |= 1 << (kIndexBits - 1 - bit);
        else if (l > 70)
            return -1;
    }
    return index;
}

}  // namespace

int PatternStripRows(int height)
{
    // Rounded down to an even count: height 120 gives 7, then 6.
    return std::max(4, height / 16) & ~1;
}

bool PatternSizeSupported(int width, int height)
{
    return width >= 2 * kIndexBits && height >= 16;
}

Rgb PatternPixel(int frame, int x, int y, int width, int height)
{
    int strip = PatternStripRows(height);
    // This is a divisor below, so the width must be at least 16.
    int cell = width / kIndexBits;
    if (y < strip) {
        int bit = x / cell;
        // A width that is no multiple of 16 leaves spare columns: at 98 the cells are 6 wide, and
        // columns 96 and 97 would be bit 16. They stay black, and the test avoids a negative
        // shift.
        bool on = bit < kIndexBits && ((frame >> (kIndexBits - 1 - bit)) & 1);
        uint8_t v = on ? 255 : 0;
        return {v, v, v};
    }
    int side = std::max(2, (height - strip) / 4);
    // The square goes 4 right and 2 down per frame, wrapping separately in x and y. At 160x120 its
    // side is 28 and x wraps at 132, so frame 33 is back at the left edge.
    int sx = (frame * 4) % std::max(1, width - side);
    int sy = strip + (frame * 2) % std::max(1, height - strip - side);
    if (x >= sx && x < sx + side && y >= sy && y < sy + side)
        return {255, 255, 255};
    // The gradients stay within 20 to 219 and the blue drift within 40 to 199, so the background
    // is never as bright as the square.
    return {Clamp8(x * 200 / width + 20), Clamp8(y * 200 / height + 20), Clamp8((frame * 7) % 160 + 40)};
}

int DibStride(int width, int bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

std::vector<uint8_t> MakeBgr24Frame(int frame, int width, int height, bool bottomUp)
{
    int stride = DibStride(width, 24);
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Picture row y is stored at height - 1 - y when bottom-up. Padding bytes keep the zeros
        // from the allocation.
        uint8_t *row = &out[static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride];
        for (int x = 0; x < width; ++x) {
            Rgb c = PatternPixel(frame, x, y, width, height);
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return out;
}

std::vector<uint8_t> MakeYuy2Frame(int frame, int width, int height)
{
    int stride = width * 2;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = &out[static_cast<size_t>(y) * stride];
        for (int x = 0; x + 1 < width; x += 2) {
            int y0, u0, v0, y1, u1, v1;
            RgbToYuv(PatternPixel(frame, x, y, width, height), &y0, &u0, &v0);
            RgbToYuv(PatternPixel(frame, x + 1, y, width, height), &y1, &u1, &v1);
            row[2 * x] = Clamp8(y0);
            // Two pixels share one U and one V, so the pair's values are averaged, rounding up.
            row[2 * x + 1] = Clamp8((u0 + u1 + 1) / 2);
            row[2 * x + 2] = Clamp8(y1);
            row[2 * x + 3] = Clamp8((v0 + v1 + 1) / 2);
        }
    }
    return out;
}

int ReadFrameIndexBgr24(const uint8_t *data, int width, int height, int stride, bool bottomUp)
{
    return ReadIndex(width, height, [&](int x, int y) {
        const uint8_t *p = data + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride + 3 * x;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

int ReadFrameIndexYuy2(const uint8_t *data, int width, int height, int stride)
{
    return ReadIndex(width, height, [&](int x, int y) {
        // Studio-range luma: 16 is black, 235 white.
        return (data[static_cast<size_t>(y) * stride + 2 * x] - 16) * 255 / 219;
    });
}

// A format that passes has a nonzero rate, which PcmPatternValue divides by, and a sample size
// AppendPcm can write.
std::string CheckPcmFormat(const PcmFormat &f)
{
    int bits = f.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "PCM must have 8, 16, 24 or 32 bits";
    if (f.channels < 1 || f.channels > 8)
        return "PCM must have 1 to 8 channels";
    if (f.sampleRate < 1 || f.sampleRate > 768000)
        return "PCM sample rate out of range";
    return std::string();
}

int PcmPatternValue(const PcmFormat &format, int channel, uint64_t sampleIndex)
{
    // Triangle of 16384 peak at 220 Hz times the channel number (1-based).
    uint64_t pitch = 220u * static_cast<uint64_t>(channel + 1);
    // The position within a period, in 65536 steps. It comes from the absolute sample index, so
    // blocks appended in separate calls join without a jump. At 8000 Hz, channel 0, sample 10
    // gives 18022 and a value of 1638.
    uint64_t phase = (sampleIndex * pitch * 65536u / static_cast<uint64_t>(format.sampleRate)) & 0xFFFF;
    int p = static_cast<int>(phase);
    int tri = p < 32768 ? p - 16384 : 49152 - p;  // -16384 .. 16384
    return tri;
}

void AppendPcm(const PcmFormat &format, uint64_t firstSample, uint64_t count, std::vector<uint8_t> &out)
{
    int bytes = format.bitsPerSample / 8;
    out.reserve(out.size() + count * format.channels * bytes);
    for (uint64_t n = firstSample; n < firstSample + count; ++n) {
        for (int c = 0; c < format.channels; ++c) {
            int v = PcmPatternValue(format, c, n);  // 16-bit scale
            switch (bytes) {
            case 1:
                // Eight-bit PCM is unsigned with silence at 128, so the output spans 64 to 192.
                out.push_back(static_cast<uint8_t>((v >> 8) + 128));
                break;
            case 2:
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
                break;
            default: {
                // Scales the 16-bit value up so that it fills the top two bytes. In 24 bits, 1638
                // becomes 419328, written as 00 66 06.
                int64_t wide = static_cast<int64_t>(v) * (int64_t(1) << (8 * (bytes - 2)));
                for (int b = 0; b < bytes; ++b)
                    out.push_back(static_cast<uint8_t>(wide >> (8 * b)));
                break;
            }
            }
        }
    }
}

}  // namespace kvtest
