// The video sizes the media format readers hand on: a picture size with its pixels-per-metre
// values made square, and a native size placed in a preview owner. Any values, extreme
// aspects included, stay inside the int range and inside the owner.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/engine/model/VideoPlacement.h"
#include "filters/video/picture/PictureGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Owner width and height, video width and height, X and Y pixels per metre, the flag.
    int32_t v[6] = {};
    std::memcpy(v, data, size < sizeof v ? size : sizeof v);
    const bool keepAspect = size > sizeof v && (data[sizeof v] & 1);

    const VideoPlacement place = ComputeVideoPlacement(v[0], v[1], v[2], v[3], keepAspect);
    if (v[0] >= 0 && v[1] >= 0 &&
        (place.left < 0 || place.top < 0 || place.width < 0 || place.height < 0 || place.width > v[0] ||
         place.height > v[1]))
        __builtin_trap();

    kv::PreviewFit fit;
    if (kv::FitPreview(kv::PictureSize{v[0], v[1]}, kv::PictureSize{v[2], v[3]}, &fit) &&
        (fit.width <= 0 || fit.height <= 0 || fit.width > v[0] || fit.height > v[1]))
        __builtin_trap();

    kv::PictureSize square;
    if (kv::SquarePixelSizeFromPels(v[2], v[3], v[4], v[5], &square) &&
        (square.width <= 0 || square.height <= 0 || square.width > v[2] || square.height > v[3]))
        __builtin_trap();
    return 0;
}
