// The resizer's persisted settings record (a saved graph is outside input) and the picture
// path it drives: a record the resizer takes must scale, place and adjust any picture without
// touching memory outside it, and the same input must give the same bytes whatever the output
// buffer held before.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/include/ResizeSettings.h"
#include "filters/video/picture/PictureAdjust.h"
#include "filters/video/picture/PictureDeinterlace.h"
#include "filters/video/picture/PictureGeometry.h"
#include "filters/video/picture/PictureScale.h"
#include "filters/video/picture/PictureSettings.h"

namespace {

// Output sides the harness works through; larger records are valid but slow to fuzz.
constexpr int kLargestSide = 256;
// After the record: input width and height (1..256 each), pixels-per-metre X and Y, pixels.
constexpr size_t kHeaderBytes = sizeof(ResizeSettings) + 2 + 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    ResizeSettings s;
    std::memcpy(&s, data, sizeof s);
    if (!kv::ResizeSettingsUsable(s) || s.width > kLargestSide || s.height > kLargestSide)
        return 0;
    const int inWidth = 1 + data[sizeof s], inHeight = 1 + data[sizeof s + 1];
    int32_t xPels, yPels;
    std::memcpy(&xPels, data + sizeof s + 2, 4);
    std::memcpy(&yPels, data + sizeof s + 6, 4);

    // The pixels repeat the input's remaining bytes (a ramp when there are none).
    std::vector<uint8_t> input(kv::PictureImageSize(inWidth, inHeight));
    const size_t pixelBytes = size - kHeaderBytes;
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i) ^ (pixelBytes ? data[kHeaderBytes + i % pixelBytes] : 0);
    const int inStride = kv::PictureStride(inWidth);
    if (s.deinterlace)
        kv::DeinterlacePicture(input.data(), inHeight, inStride);

    kv::PictureView source{input.data(), inWidth, inHeight, inStride};
    kv::PictureSize square;
    std::vector<uint8_t> squared;
    if (kv::SquarePixelSizeFromPels(inWidth, inHeight, xPels, yPels, &square)) {
        if (square.width > kLargestSide || square.height > kLargestSide)
            return 0;
        squared.resize(kv::PictureImageSize(square.width, square.height));
        const int stride = kv::PictureStride(square.width);
        kv::ScaleWholePicture(source, squared.data(), square, stride, kv::kResizeNearest);
        source = kv::PictureView{squared.data(), square.width, square.height, stride};
    }

    kv::OutputSizeRequest request;
    request.width = s.width;
    request.height = s.height;
    request.keepAspect = s.keepAspect != 0;
    request.letterBox = s.letterBox != 0;
    request.inputConnected = true;
    request.inputWidth = inWidth;
    request.inputHeight = inHeight;
    request.cropEnabled = s.cropEnabled != 0;
    request.crop = kv::CropMargins{s.cropLeft, s.cropTop, s.cropRight, s.cropBottom};
    const kv::PictureSize out = kv::ComputeOutputSize(request);
    const int outStride = kv::PictureStride(out.width);
    const uint32_t outBytes = kv::PictureImageSize(out.width, out.height);
    if (!outBytes)
        return 0;
    const kv::PictureRegion region = kv::CropRegion(source.width, source.height, request.cropEnabled, request.crop);
    const kv::Placement placement =
        kv::ComputePlacement(region.width, region.height, out, outStride, request.keepAspect);
    const uint32_t mode = kv::InterpolationValue(s.interpolation);

    std::vector<uint8_t> zeros(outBytes, 0x00), ones(outBytes, 0xFF);
    kv::ScalePictureIntoOutput(source, region, zeros.data(), out, outStride, placement, mode);
    kv::ScalePictureIntoOutput(source, region, ones.data(), out, outStride, placement, mode);
    if (zeros != ones)
        __builtin_trap();
    kv::CHueSaturationLightness hsl;
    const kv::PictureAdjustments adjust{s.brightness, s.contrast, s.hue, s.saturation, s.gamma};
    kv::ApplyPictureAdjustments(zeros.data(), out.width, out.height, outStride, adjust, hsl);
    return 0;
}
