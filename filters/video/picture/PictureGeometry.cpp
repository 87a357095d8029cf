/*
 * Computes sizes, crop regions, scale factors and offsets for pictures without touching pixels or
 * keeping state. CropRegion and ComputeOutputSize share CropMarginsFit, so margins that do not fit
 * are ignored by both and the region and output size stay consistent. Fitted sides pass through
 * TruncSide before they become integers. The functions that return bool write their result only
 * when they return true.
 */
#include "filters/video/picture/PictureGeometry.h"

#include "platform/resize/Resize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

bool ValidSide(int side) { return side >= 1 && side <= kMaxPictureSide; }

// trunc() of a double that may lie outside int, kept within the picture sides.
int TruncSide(double v) {
  // The negated test also catches NaN, whose conversion to int would be undefined.
  if (!(v > 0.0)) return 0;
  if (v >= kMaxPictureSide) return kMaxPictureSide;
  return static_cast<int>(v);
}

int RoundUp(int v, int multiple) { return (v + multiple - 1) / multiple * multiple; }

}  // namespace

// The position of an entry is the value kept in the settings, so reordering the rows would change
// what a stored setting selects.
const InterpolationEntry kInterpolationTable[kInterpolationCount] = {
    {"IPPI_INTER_LINEAR", kResizeLinear},   {"IPPI_INTER_NN", kResizeNearest},
    {"IPPI_INTER_CUBIC", kResizeCubic},     {"IPPI_INTER_SUPER", kResizeSuper},
    {"IPPI_INTER_LANCZOS", kResizeLanczos}, {"IPPI_SMOOTH_EDGE", kResizeSmoothEdge},
};

uint32_t InterpolationValue(int index) {
  if (index < 0 || index >= kInterpolationCount) return 0;
  return kInterpolationTable[index].value;
}

int PictureStride(int width) {
  if (!ValidSide(width)) return 0;
  return ((width * 24 + 31) / 32) * 4;
}

uint32_t PictureImageSize(int width, int height) {
  if (!ValidSide(width) || !ValidSide(height)) return 0;
  // At the largest sides this is 49152 * 16384 = 805306368, which fits 32 bits.
  return static_cast<uint32_t>(PictureStride(width)) * static_cast<uint32_t>(height);
}

bool CropMarginsFit(const CropMargins& crop, int width, int height) {
  if (crop.left < 0 || crop.top < 0 || crop.right < 0 || crop.bottom < 0) return false;
  // The sums are formed in 64 bits because two large margins could overflow an int and seem to
  // fit. The strict comparisons leave at least one pixel each way.
  const int64_t w = width, h = height;
  return crop.left < w && crop.top < h && int64_t{crop.left} + crop.right < w &&
         int64_t{crop.top} + crop.bottom < h;
}

PictureRegion CropRegion(int width, int height, bool cropEnabled, const CropMargins& crop) {
  if (!cropEnabled || !CropMarginsFit(crop, width, height)) return PictureRegion{0, 0, width, height};
  // For a 720x480 picture with top 10 and bottom 20, the region starts at memory row 20 and is 450
  // rows high.
  return PictureRegion{crop.left, crop.bottom, width - crop.left - crop.right,
                       height - crop.top - crop.bottom};
}

PictureSize ComputeOutputSize(const OutputSizeRequest& r) {
  PictureSize out{r.width != 0 ? r.width : r.inputWidth, r.height != 0 ? r.height : r.inputHeight};
  // These cases return the size as it stands, without the rounding to multiples of 4 and 2 applied
  // below.
  if (!r.inputConnected || !r.keepAspect || r.letterBox) return out;
  int a = r.inputWidth;
  int b = r.inputHeight;
  if (r.cropEnabled && CropMarginsFit(r.crop, a, b)) {
    a -= r.crop.left + r.crop.right;
    b -= r.crop.top + r.crop.bottom;
  }
  if (a <= 0 || b <= 0) return out;  // no ratio to keep
  const double ratio = static_cast<double>(a) / b;
  // c is the width that fills the whole height. A 720x576 input in 1280x718 gives 897, rounded up
  // to 900; in 640x720 c is 900, so the width stays and the height becomes 512.
  const int c = TruncSide(out.height * ratio);
  if (out.width > c)
    out.width = c;
  else
    out.height = TruncSide(out.width / ratio);
  // Rounding up can pass the configured side slightly: a kept width of 638 becomes 640.
  out.width = std::max(4, RoundUp(out.width, 4));
  out.height = std::max(2, RoundUp(out.height, 2));
  return out;
}

Placement ComputePlacement(int regionWidth, int regionHeight, PictureSize output,
                           int outputStride, bool keepAspect) {
  Placement p{0.0, 0.0, 0, 0, 0};
  if (regionWidth <= 0 || regionHeight <= 0) return p;
  p.xFactor = static_cast<double>(output.width) / regionWidth;
  p.yFactor = static_cast<double>(output.height) / regionHeight;
  if (keepAspect) {
    // Region 720x576 in 1280x720 has factors 1.78 and 1.25; both become 1.25, the picture is 900
    // wide and starts at column 190. Factors within 0.01 are left unequal, so a tiny mismatch
    // stretches the picture instead of adding thin bars.
    if (p.xFactor - p.yFactor > 0.01) {
      p.xFactor = p.yFactor;
      p.offsetColumns = static_cast<int>(output.width - regionWidth * p.yFactor) / 2;
    } else if (p.yFactor - p.xFactor > 0.01) {
      p.yFactor = p.xFactor;
      p.offsetRows = static_cast<int>(output.height - regionHeight * p.xFactor) / 2;
    }
  }
  p.offsetBytes = static_cast<size_t>(p.offsetColumns) * 3 +
                  static_cast<size_t>(p.offsetRows) * static_cast<size_t>(outputStride);
  return p;
}

bool SquarePixelSize(int width, int height, int64_t aspectX, int64_t aspectY,
                     PictureSize* corrected) {
  if (!ValidSide(width) || !ValidSide(height) || aspectX <= 0 || aspectY <= 0) return false;
  // Exact integer arithmetic: with sides below 2^15 and aspect parts below 2^47 no product
  // leaves int64. Larger parts are brought down to that range, keeping their ratio closely.
  while (aspectX >= (int64_t{1} << 47) || aspectY >= (int64_t{1} << 47)) {
    // Both parts are halved together to keep the ratio, and the floor of 1 stops the smaller one
    // from reaching 0 and being divided by later.
    aspectX = std::max<int64_t>(aspectX >> 1, 1);
    aspectY = std::max<int64_t>(aspectY >> 1, 1);
  }
  // Cross-multiplying avoids a division. 720x480 at 4:3 compares 2160 with 1920 and narrows to
  // 640; 720x576 at 4:3 compares 2160 with 2304 and the height drops to 540.
  const int64_t storedSide = width * aspectY;  // compares W / H with aspectX / aspectY
  const int64_t shownSide = height * aspectX;
  if (storedSide == shownSide) return false;
  PictureSize size{width, height};
  if (storedSide > shownSide) {
    size.width = static_cast<int>(height * aspectX / aspectY) / 4 * 4;
    if (size.width <= 0) return false;
  } else {
    size.height = static_cast<int>(width * aspectY / aspectX);
    if (size.height <= 0) return false;
  }
  *corrected = size;
  return true;
}

bool SquarePixelSizeFromPels(int width, int height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                             PictureSize* corrected) {
  if (xPelsPerMeter <= 0 || yPelsPerMeter <= 0 || xPelsPerMeter == yPelsPerMeter) return false;
  // More pixels per metre down than across means wide pixels: 720x576 with X = 3000 and Y = 4000
  // becomes 720x432.
  return SquarePixelSize(width, height, int64_t{width} * yPelsPerMeter,
                         int64_t{height} * xPelsPerMeter, corrected);
}

bool FitPreview(PictureSize area, PictureSize picture, PreviewFit* fit) {
  if (area.width <= 0 || area.height <= 0 || picture.width <= 0 || picture.height == 0)
    return false;
  // The height may be negative, as in a top-down DIB; only its size matters for the ratio.
  const double ratio = static_cast<double>(picture.width) / std::abs(picture.height);
  PreviewFit f{area.width, area.height, 0, 0};
  // A 720x576 picture in a 400x400 area gives c = 500, too wide, so the height becomes 320 and y
  // becomes 40.
  const int c = TruncSide(area.height * ratio);
  if (c != area.width) {
    if (c > area.width)
      f.height = TruncSide(area.width / ratio);
    else
      f.width = c;
  }
  // A very narrow or flat picture can truncate to a side of 0, which leaves nothing to show.
  if (f.width <= 0 || f.height <= 0) return false;
  f.x = f.width < area.width ? (area.width - f.width) / 2 : 0;
  f.y = f.height < area.height ? (area.height - f.height) / 2 : 0;
  *fit = f;
  return true;
}

}  // namespace kv
