// Which resizer settings records the picture path can work with. The records come from the
// configuration interface and from saved graphs (outside input); both are checked here.
#pragma once

#include "filters/include/ResizeSettings.h"

namespace kv {

// Limit of each picture adjustment (brightness, contrast, hue, saturation, gamma), either way.
constexpr int kPictureAdjustLimit = 255;

// True when the record can be taken: width a multiple of 4 and height of 2, both and the crop
// margins 0..kMaxPictureSide, an interpolation index of the table, adjustments within their
// limit. The reserved bytes and the flags' other values are not looked at.
bool ResizeSettingsUsable(const ResizeSettings& settings);

}  // namespace kv
