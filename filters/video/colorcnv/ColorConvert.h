// Whole-picture colour conversions into bottom-up RGB24 or RGB32 DIBs, each taking its row
// converters from the kernel table that a processor-feature record chooses. A conversion that
// cannot be done returns false and leaves the output alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/video/colorcnv/CpuFeatures.h"

namespace kv {
namespace colorcnv {

struct ColorKernels;

// The kernel tables: MMX; SSE (with MMX); SSE2 (with MMX and SSE), whose only own member is
// the row copy.
enum class ColorVariant { Portable, Mmx, Sse, Sse2 };

// The variant's table, or null where this build has no such members or the processor cannot
// run them. The portable table is always there.
const ColorKernels *ColorKernelsFor(ColorVariant variant);
// The fastest variant the record names that ColorKernelsFor has a table for.
ColorVariant ChooseColorVariant(const CpuFeatures &cpu);
const char *ColorVariantName(ColorVariant variant);

// The formula a planar picture of this width is converted by.
enum class PlanarVariant { Integer, Mmx, Sse };

// SSE when the processor has it and the width is a multiple of 8; else the integer member
// when MMX is missing or the width is not a multiple of 8; else MMX.
PlanarVariant ChoosePlanarVariant(const CpuFeatures &cpu, int width);

// The DIB row size: width x bits rounded up to whole 32-bit words.
size_t DibStride(int width, int bits);

// A YV12/IYUV picture (top-down Y plane of width bytes per row, chroma planes of width / 2
// bytes per row and height / 2 rows) into a bottom-up picture of outBits (24 or 32) with rows
// outStride bytes apart. False for a width or height that is not even and at least 2.
bool ConvertPlanar(const uint8_t *yPlane, const uint8_t *uPlane, const uint8_t *vPlane, int width, int height,
                   uint8_t *out, size_t outStride, int outBits, const CpuFeatures &cpu);

// A top-down YUY2 picture with rows inStride bytes apart into a bottom-up picture. Converted
// by the MMX member when the processor has MMX, else by the portable member, which gives the
// same bytes. False for an odd width.
bool ConvertYuy2(const uint8_t *in, size_t inStride, int width, int height, uint8_t *out, size_t outStride,
                 int outBits, const CpuFeatures &cpu);

// An RGB picture of inBits (16 = RGB565, 24, 32) into outBits (24 or 32), rows in the same
// order; equal depths are copied with FastRowCopy. False for any other pair of depths.
bool ConvertRgb(const uint8_t *in, size_t inStride, int inBits, int width, int height, uint8_t *out,
                size_t outStride, int outBits, const CpuFeatures &cpu);

// Copies count bytes: SSE2 (or else SSE) 128-byte blocks when count >= 128 and both addresses
// are 16-byte aligned, else MMX 64-byte blocks when count >= 64 and both are 8-byte aligned,
// else a plain memory copy.
void FastRowCopy(uint8_t *dst, const uint8_t *src, size_t count, const CpuFeatures &cpu);

}  // namespace colorcnv
}  // namespace kv
