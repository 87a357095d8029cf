// The resizer's picture path for one input picture: black output, line blending, square-pixel
// correction, crop, scaling with keep-aspect bars, and the adjustments, on 24-bit bottom-up
// pictures. One object per filter: it owns the square-pixel picture and the adjustment tables.
#pragma once

#include "filters/video/picture/PictureAdjust.h"
#include "filters/video/picture/PictureGeometry.h"
#include "platform/resize/Resize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

struct PicturePathSettings {
  PictureSize output;      // the output picture's size
  bool keepAspect;
  bool deinterlace;
  bool cropEnabled;
  CropMargins crop;
  int interpolation;       // index 0..5 into kInterpolationTable
  PictureAdjustments adjustments;
};

// The input picture. Its rows are blended in place when deinterlacing is on. The row size is
// the stride of its width (PictureStride), never image size / height.
struct PictureInput {
  uint8_t* bits;
  size_t size;             // bytes available at bits
  int width;
  int height;
  int32_t xPelsPerMeter;   // the format's values: square-pixel correction when they differ
  int32_t yPelsPerMeter;
};

enum class PicturePathStatus {
  Ok,
  BadInput,          // no picture, a size out of range, or fewer bytes than its rows need
  BadOutput,         // no buffer, a size out of range, or a buffer smaller than the picture
  BadInterpolation,  // index outside 0..5
  ResizeFailed,      // the resize refused (the output stays black)
};

class CPicturePath {
 public:
  // Renders one picture into out (outSize bytes). Nothing is written when the input or the
  // output is refused; after a refused resize the output is black and the adjustments still run.
  PicturePathStatus Render(const PictureInput& in, uint8_t* out, size_t outSize,
                           const PicturePathSettings& settings);
  // Frees the square-pixel picture (end of streaming).
  void Reset();

  // Last render's geometry, for callers that report or test it.
  PictureSize SourceSize() const { return m_sourceSize; }
  Placement LastPlacement() const { return m_placement; }
  ResizeStatus LastResizeStatus() const { return m_resizeStatus; }

 private:
  std::vector<uint8_t> m_aspect;  // sized for the current square-pixel size, resized on change
  CHueSaturationLightness m_hsl;
  PictureSize m_sourceSize{0, 0};
  Placement m_placement{0.0, 0.0, 0, 0, 0};
  ResizeStatus m_resizeStatus = ResizeStatus::Ok;
};

}  // namespace kv
