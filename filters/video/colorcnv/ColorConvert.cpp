#include "filters/video/colorcnv/ColorConvert.h"

#include <cstring>

#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {

CpuFeatures UsableFeatures(const CpuFeatures &cpu)
{
#if defined(KV_COLORCNV_X86)
    return cpu;
#else
    (void)cpu;
    return CpuFeatures();
#endif
}

PlanarVariant ChoosePlanarVariant(const CpuFeatures &given, int width)
{
    const CpuFeatures cpu = UsableFeatures(given);
    if (cpu.sse && width % 8 == 0)
        return PlanarVariant::Sse;
    if (!cpu.mmx || width % 8 != 0)
        return PlanarVariant::Integer;
    return PlanarVariant::Mmx;
}

size_t DibStride(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

namespace {

PlanarRowPairFn PlanarMember(PlanarVariant variant, int outBits)
{
    const bool wide = (outBits == 32);
    switch (variant) {
#if defined(KV_COLORCNV_X86)
    case PlanarVariant::Sse:
        return wide ? PlanarRowPair32Sse : PlanarRowPair24Sse;
    case PlanarVariant::Mmx:
        return wide ? PlanarRowPair32Mmx : PlanarRowPair24Mmx;
#else
    case PlanarVariant::Sse:
    case PlanarVariant::Mmx:
        break;
#endif
    case PlanarVariant::Integer:
        break;
    }
    return wide ? PlanarRowPair32Integer : PlanarRowPair24Integer;
}

}  // namespace

bool ConvertPlanar(const uint8_t *yPlane, const uint8_t *uPlane, const uint8_t *vPlane, int width, int height,
                   uint8_t *out, size_t outStride, int outBits, const CpuFeatures &cpu)
{
    if (width < 2 || height < 2 || width % 2 || height % 2 || (outBits != 24 && outBits != 32))
        return false;
    const PlanarVariant variant = ChoosePlanarVariant(cpu, width);
    const PlanarRowPairFn convert = PlanarMember(variant, outBits);
    const size_t yStride = size_t(width), cStride = size_t(width / 2);
    // Luma rows 0 and 1 go to the last two output rows in memory, and so on toward the first.
    for (int row = 0; row < height; row += 2) {
        uint8_t *out0 = out + size_t(height - 1 - row) * outStride;
        uint8_t *out1 = out + size_t(height - 2 - row) * outStride;
        const size_t chromaRow = size_t(row / 2) * cStride;
        convert(yPlane + size_t(row) * yStride, yPlane + size_t(row + 1) * yStride, uPlane + chromaRow,
                vPlane + chromaRow, out0, out1, width);
    }
#if defined(KV_COLORCNV_X86)
    if (variant == PlanarVariant::Sse)
        SseStoreFence();
#endif
    return true;
}

bool ConvertYuy2(const uint8_t *in, size_t inStride, int width, int height, uint8_t *out, size_t outStride,
                 int outBits, const CpuFeatures &given)
{
    if (width < 2 || height < 1 || width % 2 || (outBits != 24 && outBits != 32))
        return false;
    Yuy2RowFn convert = (outBits == 32) ? Yuy2Row32Portable : Yuy2Row24Portable;
#if defined(KV_COLORCNV_X86)
    if (UsableFeatures(given).mmx)
        convert = (outBits == 32) ? Yuy2Row32Mmx : Yuy2Row24Mmx;
#else
    (void)given;
#endif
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
    if (inBits == outBits && (inBits == 24 || inBits == 32)) {
        const size_t bytes = size_t(width) * size_t(inBits / 8);
        for (int row = 0; row < height; ++row)
            FastRowCopy(out + size_t(row) * outStride, in + size_t(row) * inStride, bytes, cpu);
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

void FastRowCopy(uint8_t *dst, const uint8_t *src, size_t count, const CpuFeatures &given)
{
#if defined(KV_COLORCNV_X86)
    const CpuFeatures cpu = UsableFeatures(given);
    const uintptr_t both = reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src);
    if (count >= 128 && (both & 15) == 0 && (cpu.sse2 || cpu.sse)) {
        if (cpu.sse2)
            RowCopySse2(dst, src, count);
        else
            RowCopySse(dst, src, count);
        return;
    }
    if (cpu.mmx && count >= 64 && (both & 7) == 0) {
        RowCopyMmx(dst, src, count);
        return;
    }
#else
    (void)given;
#endif
    std::memcpy(dst, src, count);
}

}  // namespace colorcnv
}  // namespace kv
