/*
 * Runs whole-picture colour conversions as loops over row kernels. Each conversion checks the size
 * and depths before it writes, then walks the rows with the kernel for the output depth. Planar
 * and YUY2 pictures are flipped vertically by that walk, while RGB rows keep their order. Nothing
 * is kept between calls; the processor record passed in decides the kernel table.
 */
#include "filters/video/colorcnv/ColorConvert.h"

#include <cstring>

#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {

// Repeats the choice ConvertPlanar makes, so the two have to change together. An SSE2 record
// reports Sse because that table holds the SSE planar members. Width 644 leaves 4 over a multiple
// of 8 and reports Integer.
PlanarVariant ChoosePlanarVariant(const CpuFeatures &cpu, int width)
{
    const ColorVariant variant = ChooseColorVariant(cpu);
    if (variant == ColorVariant::Portable || width % ColorKernelsFor(variant)->planarWidthMultiple != 0)
        return PlanarVariant::Integer;
    return variant == ColorVariant::Mmx ? PlanarVariant::Mmx : PlanarVariant::Sse;
}

// Adding 31 before the division rounds up: 5 pixels of 24 bits are 120 bits, 151 / 32 gives 4
// words, so 16 bytes.
size_t DibStride(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

namespace {

// The pointer is never null, since ChooseColorVariant returns only variants that have a table.
const ColorKernels &KernelsOf(const CpuFeatures &cpu) { return *ColorKernelsFor(ChooseColorVariant(cpu)); }

}  // namespace

bool ConvertPlanar(const uint8_t *yPlane, const uint8_t *uPlane, const uint8_t *vPlane, int width, int height,
                   uint8_t *out, size_t outStride, int outBits, const CpuFeatures &cpu)
{
    if (width < 2 || height < 2 || width % 2 || height % 2 || (outBits != 24 && outBits != 32))
        return false;
    const ColorKernels &chosen = KernelsOf(cpu);
    // The width decides for the whole picture, so one picture never mixes the integer and the
    // 6-bit formula.
    const ColorKernels &k = width % chosen.planarWidthMultiple == 0 ? chosen : *ColorKernelsFor(ColorVariant::Portable);
    const PlanarRowPairFn convert = outBits == 32 ? k.planar32 : k.planar24;
    const size_t yStride = size_t(width), cStride = size_t(width / 2);
    // Luma rows 0 and 1 go to the last two output rows in memory, and so on toward the first.
    for (int row = 0; row < height; row += 2) {
        // With a height of 4, row 0 fills output rows 3 and 2, and row 2 fills rows 1 and 0.
        uint8_t *out0 = out + size_t(height - 1 - row) * outStride;
        uint8_t *out1 = out + size_t(height - 2 - row) * outStride;
        const size_t chromaRow = size_t(row / 2) * cStride;
        convert(yPlane + size_t(row) * yStride, yPlane + size_t(row + 1) * yStride, uPlane + chromaRow,
                vPlane + chromaRow, out0, out1, width);
    }
    // Must follow the last row pair: the SSE members' non-temporal stores need the fence before
    // the buffer is handed on.
    k.planarDone();
    return true;
}

bool ConvertYuy2(const uint8_t *in, size_t inStride, int width, int height, uint8_t *out, size_t outStride,
                 int outBits, const CpuFeatures &cpu)
{
    // A pixel pair shares its chroma, so the width must be even; the height may be odd.
    if (width < 2 || height < 1 || width % 2 || (outBits != 24 && outBits != 32))
        return false;
    const ColorKernels &k = KernelsOf(cpu);
    const Yuy2RowFn convert = outBits == 32 ? k.yuy2Row32 : k.yuy2Row24;
    // Source rows from the last to the first, so the output is bottom-up.
    for (int row = 0; row < height; ++row)
        convert(in + size_t(height - 1 - row) * inStride, out + size_t(row) * outStride, width / 2);
    return true;
}

bool ConvertRgb(const uint8_t *in, size_t inStride, int inBits, int width, int height, uint8_t *out,
                size_t outStride, int outBits, const CpuFeatures &cpu)
{
    if (width < 1 || height < 1)
        return false;
    void (*convert)(const uint8_t *, uint8_t *, int) = nullptr;
    // Only the pixel bytes are copied, not the row padding. RGB565 to 16 bits matches neither this
    // branch nor the ones below and returns false.
    if (inBits == outBits && (inBits == 24 || inBits == 32)) {
        const size_t bytes = size_t(width) * size_t(inBits / 8);
        const RowCopyFn copy = KernelsOf(cpu).rowCopy;
        for (int row = 0; row < height; ++row)
            copy(out + size_t(row) * outStride, in + size_t(row) * inStride, bytes);
        return true;
    }
    if (inBits == 16 && outBits == 24)
        convert = Rgb565RowTo24;
    else if (inBits == 16 && outBits == 32)
        convert = Rgb565RowTo32;
    else if (inBits == 32 && outBits == 24)
        convert = Rgb32RowTo24;
    else if (inBits == 24 && outBits == 32)
        convert = Rgb24RowTo32;
    else
        return false;
    for (int row = 0; row < height; ++row)
        convert(in + size_t(row) * inStride, out + size_t(row) * outStride, width);
    return true;
}

void FastRowCopy(uint8_t *dst, const uint8_t *src, size_t count, const CpuFeatures &cpu)
{
    KernelsOf(cpu).rowCopy(dst, src, count);
}

}  // namespace colorcnv
}  // namespace kv
