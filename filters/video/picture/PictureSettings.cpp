/*
 * Checks a settings record field by field with pure range tests, changing nothing in it.
 */
#include "filters/video/picture/PictureSettings.h"

#include "filters/video/picture/PictureGeometry.h"

namespace kv {

namespace {

// Zero passes here, unlike in a real picture size, for the output sides as well as the margins.
bool SideOrZero(int side) { return side >= 0 && side <= kMaxPictureSide; }
bool Adjustment(int value) { return value >= -kPictureAdjustLimit && value <= kPictureAdjustLimit; }

}  // namespace

bool ResizeSettingsUsable(const ResizeSettings& s) {
  // The remainder tests let negative multiples through, since -4 % 4 is 0; the side checks below
  // refuse those.
  if (s.width % 4 != 0 || s.height % 2 != 0 || s.interpolation < 0 || s.interpolation >= kInterpolationCount)
    return false;
  if (!SideOrZero(s.width) || !SideOrZero(s.height) || !SideOrZero(s.cropLeft) || !SideOrZero(s.cropTop) ||
      !SideOrZero(s.cropRight) || !SideOrZero(s.cropBottom))
    return false;
  return Adjustment(s.brightness) && Adjustment(s.contrast) && Adjustment(s.hue) && Adjustment(s.saturation) &&
         Adjustment(s.gamma);
}

}  // namespace kv
