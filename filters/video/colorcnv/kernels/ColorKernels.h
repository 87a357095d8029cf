// Row kernels of the colour converters. Each family has a portable member that states its
// arithmetic and, on x86, SIMD members that must give the same bytes; the SIMD members exist
// only where KV_COLORCNV_X86 is defined and run only on a processor that has their features.
//
// Output pixels are blue, green, red (and a fourth byte for 32 bits, whose value is part of
// each member's contract).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__) && defined(__GNUC__)
// The 32-bit Windows ABI keeps the stack only 4-byte aligned; SIMD entries realign it.
#define KV_SIMD_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KV_SIMD_ENTRY
#endif

namespace kv {
namespace colorcnv {

// ---- planar 4:2:0 (YV12, IYUV): two rows of `width` pixels sharing one chroma row ----
// y0/y1 are the two luma rows, u/v the chroma row (width / 2 samples); out0 receives the
// pixels of y0, out1 those of y1. Width is even; the SIMD members need a multiple of 8.
using PlanarRowPairFn = void (*)(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                                 uint8_t *out0, uint8_t *out1, int width);

// Integer member through lookup tables: c(k, d) = floor(k * d + 0.5) with the coefficients
// 1.164, 1.596, -0.391, -0.813, 2.018 as single-precision values, clamped to 0..255; the
// fourth byte is 0.
void PlanarRowPair24Integer(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                            uint8_t *out0, uint8_t *out1, int width);
void PlanarRowPair32Integer(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                            uint8_t *out0, uint8_t *out1, int width);

// 6-bit coefficients: R = sat((74(Y-16) + 102(V-128)) >> 6), G = sat((74(Y-16) - 25(U-128)
// - 52(V-128)) >> 6), B = sat((74(Y-16) + 129(U-128)) >> 6); the fourth byte repeats green.
// The portable member states the arithmetic; MMX and SSE (prefetch, non-temporal stores)
// give the same bytes.
void PlanarRowPair24SixBit(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                           uint8_t *out0, uint8_t *out1, int width);
void PlanarRowPair32SixBit(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                           uint8_t *out0, uint8_t *out1, int width);
#if defined(KV_COLORCNV_X86)
void PlanarRowPair24Mmx(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *out0, uint8_t *out1, int width);
void PlanarRowPair32Mmx(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *out0, uint8_t *out1, int width);
void PlanarRowPair24Sse(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *out0, uint8_t *out1, int width);
void PlanarRowPair32Sse(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *out0, uint8_t *out1, int width);
// Makes the non-temporal stores of the SSE members visible.
void SseStoreFence();
#endif

// ---- packed YUY2 (Y0 U Y1 V per pixel pair): one row of `pairs` pixel pairs ----
// 14-bit fixed point with rounding: R = (19077(Y-16) + 13075 Vd + 8192) >> 14,
// G = (19077(Y-16) - 3209 Ud - 6660 Vd + 8192) >> 14, B = (19077(Y-16) + 16525 Ud + 8192) >> 14,
// each limited to the signed 16-bit range and then to 0..255. The first pixel of a pair uses
// its doubled chroma, the second the sum with the next pair's (the last pair its own doubled
// chroma again). The fourth byte is 255.
using Yuy2RowFn = void (*)(const uint8_t *src, uint8_t *out, int pairs);
void Yuy2Row24Portable(const uint8_t *src, uint8_t *out, int pairs);
void Yuy2Row32Portable(const uint8_t *src, uint8_t *out, int pairs);
#if defined(KV_COLORCNV_X86)
void Yuy2Row24Mmx(const uint8_t *src, uint8_t *out, int pairs);
void Yuy2Row32Mmx(const uint8_t *src, uint8_t *out, int pairs);
#endif

// ---- RGB rows of `width` pixels (portable only) ----
// RGB565: blue = low 5 bits << 3, green = middle 6 bits << 2, red = high 5 bits << 3.
// The fourth byte of a 32-bit output is 0.
void Rgb565RowTo24(const uint8_t *src, uint8_t *out, int width);
void Rgb565RowTo32(const uint8_t *src, uint8_t *out, int width);
void Rgb32RowTo24(const uint8_t *src, uint8_t *out, int width);
void Rgb24RowTo32(const uint8_t *src, uint8_t *out, int width);

// ---- row copies: blocks through SIMD registers, then the rest byte by byte ----
#if defined(KV_COLORCNV_X86)
// 128-byte blocks, aligned loads and non-temporal stores, ending with a store fence; both
// addresses 16-byte aligned.
void RowCopySse2(uint8_t *dst, const uint8_t *src, size_t count);
void RowCopySse(uint8_t *dst, const uint8_t *src, size_t count);
// 64-byte blocks through the MMX registers; both addresses 8-byte aligned.
void RowCopyMmx(uint8_t *dst, const uint8_t *src, size_t count);
#endif

// ---- the kernel table: one const table per variant ----
using RowCopyFn = void (*)(uint8_t *dst, const uint8_t *src, size_t count);

struct ColorKernels {
    // Planar row pairs for widths that are a multiple of planarWidthMultiple; other widths
    // take the portable table's members. The portable table's members are the integer ones,
    // the SIMD tables' the 6-bit ones: the two differ on purpose (see docs/KERNELS.md).
    PlanarRowPairFn planar24;
    PlanarRowPairFn planar32;
    int planarWidthMultiple;
    // Called once after a picture's planar rows (the SSE members' store fence).
    void (*planarDone)();
    Yuy2RowFn yuy2Row24;
    Yuy2RowFn yuy2Row32;
    // Any count at any alignment: the variant's block copy where the count and both
    // addresses suit it, a smaller member's or a plain memory copy elsewhere.
    RowCopyFn rowCopy;
};

}  // namespace colorcnv
}  // namespace kv
