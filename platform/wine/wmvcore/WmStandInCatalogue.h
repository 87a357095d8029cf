// The codecs the runtime stand-in offers: what the ASF writer stand-in writes. Video: "WMV1",
// "WMV2" and "WMV3" (the last written as WMV2, the nearest format an encoder here has); audio:
// WAVE tags 0x161 (WMA v2) and 0x162 (WMA 9, written as WMA v2), each in the rate, channel and
// bit-rate combinations of the table in the source.
#pragma once

#include "platform/wine/wmvcore/WmProfileManager.h"

WmCodecCatalogue StandInCatalogue();
