// The colour converters' kernel tables and the choice among them.
#include <cstring>
#include <initializer_list>

#include "filters/video/colorcnv/ColorConvert.h"
#include "filters/video/colorcnv/kernels/ColorKernels.h"

namespace kv {
namespace colorcnv {
namespace {

// Fills planarDone in the tables whose stores need no fence, so ConvertPlanar can call it without
// a null test.
void Nothing() {}

void RowCopyPortable(uint8_t *dst, const uint8_t *src, size_t count) { std::memcpy(dst, src, count); }

// A width multiple of 1 accepts every width, which makes this the table ConvertPlanar can fall
// back to.
const ColorKernels kPortable = {PlanarRowPair24Integer, PlanarRowPair32Integer, 1, Nothing,
                                Yuy2Row24Portable,     Yuy2Row32Portable,      RowCopyPortable};

#if defined(KV_COLORCNV_X86)

bool Aligned(const uint8_t *dst, const uint8_t *src, uintptr_t mask)
{
    // A low bit set in either address survives the OR, so one test covers both. Addresses 0x1000
    // and 0x1008 pass mask 7 but fail mask 15.
    return ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & mask) == 0;
}

// MMX 64-byte blocks when count >= 64 and both addresses are 8-byte aligned.
void RowCopyWithMmx(uint8_t *dst, const uint8_t *src, size_t count)
{
    if (count >= 64 && Aligned(dst, src, 7))
        RowCopyMmx(dst, src, count);
    else
        std::memcpy(dst, src, count);
}

// 128-byte blocks when count >= 128 and both addresses are 16-byte aligned, else as MMX.
void RowCopyWithSse(uint8_t *dst, const uint8_t *src, size_t count)
{
    // RowCopySse requires 16-byte alignment, so this test must stay ahead of the call. A copy of
    // 200 bytes between addresses aligned only to 8 still gets the MMX blocks.
    if (count >= 128 && Aligned(dst, src, 15))
        RowCopySse(dst, src, count);
    else
        RowCopyWithMmx(dst, src, count);
}

void RowCopyWithSse2(uint8_t *dst, const uint8_t *src, size_t count)
{
    if (count >= 128 && Aligned(dst, src, 15))
        RowCopySse2(dst, src, count);
    else
        RowCopyWithMmx(dst, src, count);
}

const ColorKernels kMmx = {PlanarRowPair24Mmx, PlanarRowPair32Mmx, 8, Nothing,
                           Yuy2Row24Mmx,       Yuy2Row32Mmx,       RowCopyWithMmx};
// The YUY2 members are the MMX ones, which is why ColorKernelsFor asks for MMX as well as SSE
// before it gives out this table.
const ColorKernels kSse = {PlanarRowPair24Sse, PlanarRowPair32Sse, 8, SseStoreFence,
                           Yuy2Row24Mmx,       Yuy2Row32Mmx,       RowCopyWithSse};
// Differs from the SSE table in the row copy alone.
const ColorKernels kSse2 = {PlanarRowPair24Sse, PlanarRowPair32Sse, 8, SseStoreFence,
                            Yuy2Row24Mmx,       Yuy2Row32Mmx,       RowCopyWithSse2};

#endif

}  // namespace

const ColorKernels *ColorKernelsFor(ColorVariant variant)
{
#if defined(KV_COLORCNV_X86)
    // The test uses the record of the real processor, not one from a caller, so a record naming
    // features the machine lacks cannot obtain a table it could not run.
    const CpuFeatures &cpu = ProcessCpuFeatures();
    switch (variant) {
    case ColorVariant::Portable:
        return &kPortable;
    case ColorVariant::Mmx:
        return cpu.mmx ? &kMmx : nullptr;
    case ColorVariant::Sse:
        return cpu.mmx && cpu.sse ? &kSse : nullptr;
    case ColorVariant::Sse2:
        return cpu.mmx && cpu.sse && cpu.sse2 ? &kSse2 : nullptr;
    }
    return nullptr;
#else
    return variant == ColorVariant::Portable ? &kPortable : nullptr;
#endif
}

ColorVariant ChooseColorVariant(const CpuFeatures &cpu)
{
    // SSE members stand on the MMX ones, as every processor with SSE has MMX.
    const bool named[] = {true, cpu.mmx, cpu.mmx && cpu.sse, cpu.mmx && cpu.sse && cpu.sse2};
    // Tries the largest feature set first. The array is indexed by the enum's value, so its
    // entries must stay in the order Portable, Mmx, Sse, Sse2. A record with MMX and SSE but not
    // SSE2 skips the first candidate and takes Sse if the processor has it.
    for (ColorVariant v : {ColorVariant::Sse2, ColorVariant::Sse, ColorVariant::Mmx})
        if (named[int(v)] && ColorKernelsFor(v))
            return v;
    return ColorVariant::Portable;
}

const char *ColorVariantName(ColorVariant variant)
{
    switch (variant) {
    case ColorVariant::Portable: return "portable";
    case ColorVariant::Mmx: return "MMX";
    case ColorVariant::Sse: return "SSE";
    case ColorVariant::Sse2: return "SSE2";
    }
    // Reached only by a value outside the enum.
    return "?";
}

}  // namespace colorcnv
}  // namespace kv
