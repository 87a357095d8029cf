/*
 * Turns one input picture into the output picture in a fixed order: check the arguments, blacken
 * the output, blend lines, correct to square pixels, crop, scale, adjust. The working picture
 * travels as a view that starts on the caller's bits and moves to m_aspect once a correction has
 * been made. The three refusals come before the first write. Geometry and resize status are kept
 * in members for the getters.
 */
#include "filters/video/picture/PicturePath.h"

#include "filters/video/picture/PictureDeinterlace.h"
#include "filters/video/picture/PictureScale.h"

#include <cstring>

namespace kv {

PicturePathStatus CPicturePath::Render(const PictureInput& in, uint8_t* out, size_t outSize,
                                       const PicturePathSettings& s) {
  const uint32_t inImage = PictureImageSize(in.width, in.height);
  if (!in.bits || inImage == 0 || in.size < inImage) return PicturePathStatus::BadInput;
  const uint32_t outImage = PictureImageSize(s.output.width, s.output.height);
  if (!out || outImage == 0 || outSize < outImage) return PicturePathStatus::BadOutput;
  const uint32_t interpolation = InterpolationValue(s.interpolation);
  if (interpolation == 0) return PicturePathStatus::BadInterpolation;

  std::memset(out, 0, outImage);
  const int inStride = PictureStride(in.width);
  // Must come before any scaling, while each row is still one line of the input; a resize would
  // already have mixed neighbouring lines.
  if (s.deinterlace) DeinterlacePicture(in.bits, in.height, inStride);

  PictureView source{in.bits, in.width, in.height, inStride};
  PictureSize square{};
  if (SquarePixelSizeFromPels(in.width, in.height, in.xPelsPerMeter, in.yPelsPerMeter, &square)) {
    m_aspect.resize(PictureImageSize(square.width, square.height));
    const int stride = PictureStride(square.width);
    m_resizeStatus = ScaleWholePicture(source, m_aspect.data(), square, stride, kResizeNearest);
    if (m_resizeStatus != ResizeStatus::Ok) {
      ApplyPictureAdjustments(out, s.output.width, s.output.height, PictureStride(s.output.width),
                              s.adjustments, m_hsl);
      return PicturePathStatus::ResizeFailed;
    }
    source = PictureView{m_aspect.data(), square.width, square.height, stride};
  }
  m_sourceSize = PictureSize{source.width, source.height};

  // Measured on the view chosen above, so the crop margins count square-pixel columns and rows
  // when a correction was made.
  const PictureRegion region = CropRegion(source.width, source.height, s.cropEnabled, s.crop);
  const int outStride = PictureStride(s.output.width);
  m_placement = ComputePlacement(region.width, region.height, s.output, outStride, s.keepAspect);
  m_resizeStatus = ScaleRegionIntoOutput(source, region, out, s.output, outStride, m_placement,
                                         interpolation);
  // Runs whatever the resize returned, over the whole output, bars included.
  ApplyPictureAdjustments(out, s.output.width, s.output.height, outStride, s.adjustments, m_hsl);
  return m_resizeStatus == ResizeStatus::Ok ? PicturePathStatus::Ok : PicturePathStatus::ResizeFailed;
}

void CPicturePath::Reset() {
  m_aspect.clear();
  m_aspect.shrink_to_fit();
}

}  // namespace kv
