// Frame scaler: scales a planar 4:2:0 picture down into the encoder's source frame. The
// ratios 4/5, 3/5 and 1/2 have band kernels with exact integer weights; any other ratio goes
// through a linear resampler that works in bands through a small work area.
//
// Settled here:
// - A numerator or denominator of 0 scales 1/1 instead of dividing by it.
// - Reads never leave the source plane: groups and bands that reach past the last column or
//   row read that column or row again. Writes never leave the destination plane.
#pragma once
#include <cstdint>

#include "codecs/vp6/Vp6Memory.h"

// A picture to scale; a negative stride means its rows are stored bottom-up (the plane
// pointers are at the first row in picture order).
struct Vp6ScaleSource {
  int32_t yWidth;
  int32_t yHeight;
  int32_t yStride;
  int32_t uvWidth;
  int32_t uvHeight;
  int32_t uvStride;
  const uint8_t* yPlane;
  const uint8_t* uPlane;
  const uint8_t* vPlane;
};

// Band kernels. A horizontal kernel scales one row of `srcWidth` samples; it reads the
// samples of its last group only up to the row's end and writes at most `dstWidth` samples.
typedef void (*Vp6HorizontalLineFn)(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth);
// A vertical kernel turns 5 (or 2) rows, `srcPitch` apart, into 4, 3 (or 1) rows.
typedef void (*Vp6VerticalBandFn)(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                  uint32_t width);

// The band kernels' members, a part of the encoder's kernel table (Vp6Kernels.h).
struct Vp6ScalerKernels {
  Vp6HorizontalLineFn line5to4;
  Vp6HorizontalLineFn line5to3;
  Vp6HorizontalLineFn line2to1;
  Vp6VerticalBandFn band5to4;
  Vp6VerticalBandFn band5to3;
  Vp6VerticalBandFn band2to1;
  Vp6VerticalBandFn band2to1Interp;  // above = one pitch before src, below = one pitch after
};

void Vp6HorizontalLine5to4C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth);
void Vp6HorizontalLine5to3C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth);
void Vp6HorizontalLine2to1C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth);
void Vp6VerticalBand5to4C(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width);
void Vp6VerticalBand5to3C(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width);
void Vp6VerticalBand2to1C(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width);
void Vp6VerticalBand2to1InterpC(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                uint32_t width);

// Linear resamplers along one direction (step in bytes); `srcLength` samples are readable.
void Vp6Scale1D(const uint8_t* src, int32_t srcStep, uint32_t srcScale, uint32_t srcLength, uint8_t* dst,
                int32_t dstStep, uint32_t dstScale, uint32_t dstLength);
void Vp6Scale1DHalfPoint(const uint8_t* src, int32_t srcStep, uint32_t srcScale, uint32_t srcLength, uint8_t* dst,
                         int32_t dstStep, uint32_t dstScale, uint32_t dstLength);
void Vp6Scale1DHalfInterp(const uint8_t* src, int32_t srcStep, uint32_t srcScale, uint32_t srcLength, uint8_t* dst,
                          int32_t dstStep, uint32_t dstScale, uint32_t dstLength);

// Bytes of work area that Vp6ScaleFrame needs for a destination of `dstPitch` bytes a row.
size_t Vp6ScaleWorkSize(int32_t dstPitch, int workRows);

// Scales one plane to dstWidth x dstHeight. `work` holds Vp6ScaleWorkSize(dstPitch, workRows).
void Vp6Scale2D(const uint8_t* src, int32_t srcPitch, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                int32_t dstPitch, uint32_t dstWidth, uint32_t dstHeight, uint8_t* work, int workRows, uint32_t hScale,
                uint32_t hRatio, uint32_t vScale, uint32_t vRatio, int interlaced);

// Scales the three planes by hRatio/hScale across and vRatio/vScale down and fills the part
// of the destination that the scaled picture leaves uncovered by repeating its edge.
void Vp6ScaleFrame(const Vp6ScaleSource* src, Vp6FrameBuffer* dst, uint8_t* work, int workRows, uint32_t hScale,
                   uint32_t hRatio, uint32_t vScale, uint32_t vRatio, int interlaced);

// Output length of `length` samples scaled by ratio/scale, rounded up.
inline uint32_t Vp6ScaledLength(uint32_t length, uint32_t scale, uint32_t ratio)
{
  if (scale == 0 || ratio == 0)
    return length;
  return static_cast<uint32_t>((uint64_t(length) * ratio + scale - 1) / scale);
}
