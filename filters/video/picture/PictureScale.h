// Scaling steps of the resizer's picture path on 24-bit pictures, through the resize kernels.
#pragma once

#include "filters/video/picture/PictureGeometry.h"
#include "platform/resize/Resize.h"

#include <cstdint>

namespace kv {

struct PictureView {
  const uint8_t* bits;
  int width;
  int height;
  int stride;
};

// The source region scaled into the output at the placement's factors, from the placement's
// offset on. Only the covered area is written, so the bars keep what the output held. The
// destination region runs from the offset to the output's far edges, so no rounding of the
// factors can write past the output picture.
ResizeStatus ScaleRegionIntoOutput(const PictureView& src, const PictureRegion& region,
                                   uint8_t* out, PictureSize outSize, int outStride,
                                   const Placement& placement, uint32_t interpolation);

// The whole output picture: black where the scaled picture does not wholly cover it (bars,
// row padding, a partly covered edge), then the picture as ScaleRegionIntoOutput places it.
// The same input always gives the same bytes, whatever the output buffer held.
ResizeStatus ScalePictureIntoOutput(const PictureView& src, const PictureRegion& region,
                                    uint8_t* out, PictureSize outSize, int outStride,
                                    const Placement& placement, uint32_t interpolation);

// True when ScaleRegionIntoOutput writes every byte of the output with nothing of what it
// held mixed in: no bars, no row padding, the scaled picture wholly covering both far edges.
bool PlacementFillsOutput(const PictureView& src, const PictureRegion& region, PictureSize outSize,
                          int outStride, const Placement& placement, uint32_t interpolation);

// True when ScaleRegionIntoOutput would write the source's bytes unchanged, whatever the
// interpolation: the whole source, factor 1, no offset, rows without padding on both sides.
// The picture can then be passed on as it is.
bool ScalingIsCopy(const PictureView& src, const PictureRegion& region, PictureSize outSize, int outStride,
                   const Placement& placement);

// The whole source scaled to exactly dstSize (the square-pixel step and the preview).
ResizeStatus ScaleWholePicture(const PictureView& src, uint8_t* dst, PictureSize dstSize,
                               int dstStride, uint32_t interpolation);

}  // namespace kv
