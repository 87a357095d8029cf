// RGB rows between 16, 24 and 32 bits per pixel.
#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {
namespace {

// Reads the pixel low byte first and shifts each field to the top of its byte, leaving the low
// bits zero: 0xFFFF gives 248, 252, 248, not 255.
inline void Split565(const uint8_t *p, uint8_t *bgr)
{
    const unsigned v = unsigned(p[0]) | (unsigned(p[1]) << 8);
    bgr[0] = uint8_t((v & 0x1F) << 3);
    bgr[1] = uint8_t(((v >> 5) & 0x3F) << 2);
    bgr[2] = uint8_t(((v >> 11) & 0x1F) << 3);
}

}  // namespace

void Rgb565RowTo24(const uint8_t *src, uint8_t *out, int width)
{
    for (int x = 0; x < width; ++x)
        Split565(src + 2 * x, out + 3 * x);
}

void Rgb565RowTo32(const uint8_t *src, uint8_t *out, int width)
{
    for (int x = 0; x < width; ++x) {
        Split565(src + 2 * x, out + 4 * x);
        out[4 * x + 3] = 0;
    }
}

void Rgb32RowTo24(const uint8_t *src, uint8_t *out, int width)
{
    // Writes never overtake reads, as 3x is at most 4x, so src and out may start at the same
    // address.
    for (int x = 0; x < width; ++x) {
        out[3 * x] = src[4 * x];
        out[3 * x + 1] = src[4 * x + 1];
        out[3 * x + 2] = src[4 * x + 2];
    }
}

void Rgb24RowTo32(const uint8_t *src, uint8_t *out, int width)
{
    // Here writes run ahead of reads: pixel 0 fills byte 3, where source pixel 1 begins, so the
    // rows must not overlap.
    for (int x = 0; x < width; ++x) {
        out[4 * x] = src[3 * x];
        out[4 * x + 1] = src[3 * x + 1];
        out[4 * x + 2] = src[3 * x + 2];
        out[4 * x + 3] = 0;
    }
}

}  // namespace colorcnv
}  // namespace kv
