/*
 * Describes a source bitmap from its header values and rewrites it as bottom-up 24-bit rows.
 * SourceLayoutOf comes first, because it settles the sign of the height into topDown; the other
 * functions then work from that record.
 */
#include "filters/video/picture/PictureUnpack.h"

#include <cstring>

#include "filters/video/picture/PictureGeometry.h"

namespace kv {

bool SourceLayoutOf(int32_t width, int32_t height, int bitsPerPixel, SourceLayout* layout) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (width < 1 || width > kMaxPictureSide) return false;
  // Compared before negating: INT32_MIN has no positive counterpart.
  if (height == 0 || height < -kMaxPictureSide || height > kMaxPictureSide) return false;
  *layout = SourceLayout{width, height < 0 ? -height : height, bitsPerPixel, height < 0};
  return true;
}

int SourceStride(const SourceLayout& layout) {
  if (layout.width < 1 || layout.width > kMaxPictureSide || (layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32))
    return 0;
  // Rounds the row's bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 is 4 units, so 16 bytes for 15 bytes of pixels.
  return ((layout.width * layout.bitsPerPixel + 31) / 32) * 4;
}

uint32_t SourceImageSize(const SourceLayout& layout) {
  if (layout.height < 1 || layout.height > kMaxPictureSide) return 0;
  return static_cast<uint32_t>(SourceStride(layout)) * static_cast<uint32_t>(layout.height);
}

bool IsPictureLayout(const SourceLayout& layout) { return layout.bitsPerPixel == 24 && !layout.topDown; }

void UnpackToPicture(const uint8_t* src, const SourceLayout& layout, uint8_t* dst) {
  const int srcStride = SourceStride(layout);
  const int dstStride = PictureStride(layout.width);
  if (!srcStride || !dstStride || layout.height < 1) return;
  const int rowBytes = layout.width * 3;
  for (int y = 0; y < layout.height; ++y) {
    // Mirrors the row number: with 480 top-down rows, output row 0 reads source row 479.
    const int srcRow = layout.topDown ? layout.height - 1 - y : y;
    const uint8_t* in = src + static_cast<size_t>(srcRow) * srcStride;
    uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
    if (layout.bitsPerPixel == 24) {
      std::memcpy(out, in, static_cast<size_t>(rowBytes));
    } else {
      for (int x = 0; x < layout.width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
      // The pixel loop has moved out to the end of the row, so it is set back for the padding
      // offset below.
      out = dst + static_cast<size_t>(y) * dstStride;
    }
    std::memset(out + rowBytes, 0, static_cast<size_t>(dstStride - rowBytes));
  }
}

}  // namespace kv
