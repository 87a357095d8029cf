// Source pictures the resizer takes besides its own layout: 24- or 32-bit RGB stored
// bottom-up or top-down (a negative biHeight, as many capture tools and encoders write
// uncompressed video). The picture path works on bottom-up 24-bit rows only, so these are
// copied into that layout first.
#pragma once

#include <cstdint>

namespace kv {

// How a source's uncompressed RGB rows are stored.
struct SourceLayout {
  int width;
  int height;        // rows, always positive
  int bitsPerPixel;  // 24 or 32
  bool topDown;      // the first row in memory is the top row as seen
};

// The layout of a bitmap header's width, height and bit count; false when the resizer cannot
// take it: other than 24 or 32 bits, a side outside 1..kMaxPictureSide (height either sign).
bool SourceLayoutOf(int32_t width, int32_t height, int bitsPerPixel, SourceLayout* layout);

// Row size in bytes of the source, padded to 4 bytes; 0 for a layout SourceLayoutOf refuses.
int SourceStride(const SourceLayout& layout);
// SourceStride x height.
uint32_t SourceImageSize(const SourceLayout& layout);

// True when the source is already the picture path's own layout (24-bit, bottom-up).
bool IsPictureLayout(const SourceLayout& layout);

// Copies the source into a bottom-up 24-bit picture of the same size (dst holds
// PictureImageSize(width, height) bytes, rows PictureStride(width) apart): rows reversed
// when top-down, the fourth byte of 32-bit pixels left out, row padding zeroed.
void UnpackToPicture(const uint8_t* src, const SourceLayout& layout, uint8_t* dst);

}  // namespace kv
