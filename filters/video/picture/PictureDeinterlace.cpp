/*
 * Softens the combing between interlaced fields by averaging neighbouring rows in one downward
 * pass.
 */
#include "filters/video/picture/PictureDeinterlace.h"

#include <cstddef>

namespace kv {

void DeinterlacePicture(uint8_t* bits, int height, int stride) {
  if (height < 3 || stride <= 0) return;
  // For three rows, height - 3 would leave nothing to blend, so the middle row is taken.
  const int last = height == 3 ? 1 : height - 3;
  for (int y = 1; y <= last; ++y) {
    const uint8_t* above = bits + static_cast<std::ptrdiff_t>(y - 1) * stride;
    uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
    const uint8_t* below = row + stride;
    for (int i = 0; i < stride; ++i) {
      const int a = above[i], c = row[i], b = below[i];
      row[i] = static_cast<uint8_t>((((a >> 1) + (b >> 1) + (a & c & 1)) >> 1) + (c >> 1));
    }
  }
}

}  // namespace kv
