/*
 * Drives the resize kernel in two ways: a source region placed at an offset inside an output, and
 * a whole picture stretched to an exact size. Two predicates judge a placement before a pixel is
 * written: whether it overwrites the whole output, which spares the clearing pass, and whether it
 * leaves every byte as it was, which makes scaling needless.
 */
#include "filters/video/picture/PictureScale.h"

#include <cstring>

namespace kv {

ResizeStatus ScaleRegionIntoOutput(const PictureView& src, const PictureRegion& region,
                                   uint8_t* out, PictureSize outSize, int outStride,
                                   const Placement& placement, uint32_t interpolation) {
  if (!out) return ResizeStatus::NullPointer;
  // The room left after the bars, not the size of the scaled picture: in a 640x480 output with 60
  // rows of offset it is 640x420, even if the picture covers only 360 rows.
  const ResizeSize room{outSize.width - placement.offsetColumns,
                        outSize.height - placement.offsetRows};
  return Resize8uC3(src.bits, ResizeSize{src.width, src.height}, src.stride,
                    ResizeRect{region.x, region.y, region.width, region.height},
                    out + placement.offsetBytes, outStride, room, placement.xFactor,
                    placement.yFactor, interpolation);
}

ResizeStatus ScalePictureIntoOutput(const PictureView& src, const PictureRegion& region,
                                    uint8_t* out, PictureSize outSize, int outStride,
                                    const Placement& placement, uint32_t interpolation) {
  // Clears stride times height, so row padding is blackened along with the bars; the product is
  // taken in size_t to keep it out of int range limits.
  if (!PlacementFillsOutput(src, region, outSize, outStride, placement, interpolation))
    std::memset(out, 0, static_cast<size_t>(outStride) * static_cast<size_t>(outSize.height));
  return ScaleRegionIntoOutput(src, region, out, outSize, outStride, placement, interpolation);
}

bool PlacementFillsOutput(const PictureView& src, const PictureRegion& region, PictureSize outSize,
                          int outStride, const Placement& placement, uint32_t interpolation) {
  // Any offset means a bar, and a stride wider than the pixels means padding the kernel never
  // touches: 638 columns take 1914 bytes, so a stride of 1916 leaves two stale bytes per row.
  if (placement.offsetColumns != 0 || placement.offsetRows != 0 ||
      static_cast<int64_t>(outStride) != static_cast<int64_t>(outSize.width) * 3)
    return false;
  // A partly covered edge is blended with what the buffer held: it does not count as filled.
  const ResizeSize covered = ResizeWholeCoveredSize(
      ResizeSize{src.width, src.height}, ResizeRect{region.x, region.y, region.width, region.height},
      ResizeSize{outSize.width, outSize.height}, placement.xFactor, placement.yFactor, interpolation);
  return covered.width == outSize.width && covered.height == outSize.height;
}

bool ScalingIsCopy(const PictureView& src, const PictureRegion& region, PictureSize outSize, int outStride,
                   const Placement& placement) {
  // Widened before multiplying, so no width can overflow the comparison with the strides.
  const int64_t rowBytes = static_cast<int64_t>(src.width) * 3;
  return region.x == 0 && region.y == 0 && region.width == src.width && region.height == src.height &&
         outSize.width == src.width && outSize.height == src.height && src.stride == rowBytes &&
         outStride == rowBytes && placement.xFactor == 1.0 && placement.yFactor == 1.0 &&
         placement.offsetColumns == 0 && placement.offsetRows == 0;
}

ResizeStatus ScaleWholePicture(const PictureView& src, uint8_t* dst, PictureSize dstSize,
                               int dstStride, uint32_t interpolation) {
  // Guards the divisions below, which turn the sizes into factors: 720 columns to 768 gives about
  // 1.067.
  if (src.width <= 0 || src.height <= 0) return ResizeStatus::BadSize;
  return Resize8uC3(src.bits, ResizeSize{src.width, src.height}, src.stride,
                    ResizeRect{0, 0, src.width, src.height}, dst, dstStride,
                    ResizeSize{dstSize.width, dstSize.height},
                    static_cast<double>(dstSize.width) / src.width,
                    static_cast<double>(dstSize.height) / src.height, interpolation);
}

}  // namespace kv
