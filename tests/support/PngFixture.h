// PNG files written by the test itself (zlib, straight alpha, 8-bit RGBA), so images that
// the program under test decodes have an independent origin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvtest {

// Straight-alpha colour 0xAARRGGBB of the pixel at (x, y), top row first.
using PngPixelFn = std::function<uint32_t(int x, int y)>;

// Writes a complete PNG; false when the file cannot be written.
bool WritePng(const std::string &path, int width, int height, const PngPixelFn &pixel);

enum class PngFixture {
    Opaque,           // every pixel `argb` with alpha 255
    HalfTransparent,  // every pixel white with alpha 128
    ClearCorners,     // `argb` opaque, the 2 x 2 pixels at each corner fully clear
    Clear,            // every pixel fully clear
    Truncated,        // a valid file cut in the middle of its image data
    NotPng,           // text, not an image
};

bool WritePngFixture(const std::string &path, PngFixture kind, int width = 10, int height = 10,
                     uint32_t argb = 0xFF2040C0);

} // namespace kvtest
