// Helpers for the colour converter's filter tests: input types and pictures of each format,
// and the output the reference arithmetic gives for them.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"

namespace kvtest {

// A VideoInfo type of the subtype (YUY2, YV12, IYUV, RGB565, RGB24, RGB32) with the bit count,
// compression and image size that format has.
CMediaType MakeColorType(const GUID &subtype, LONG width, LONG height);
// The bit count of the subtype's pictures.
WORD ColorBits(const GUID &subtype);
// Bytes of one picture of the subtype.
size_t ColorImageBytes(const GUID &subtype, int width, int height);
// A picture of the subtype filled from a seed.
std::vector<BYTE> RandomPicture(const GUID &subtype, int width, int height, unsigned seed);
// The bottom-up RGB picture of outBits the converter must deliver for `in` on this processor,
// padding bytes 0.
std::vector<BYTE> ExpectedOutput(const GUID &subtype, int width, int height, const std::vector<BYTE> &in, int outBits);

}  // namespace kvtest
