// Frame scaler: band kernels, the general resamplers and the per-plane and per-frame drivers.
#include "codecs/vp6/kernels/Vp6Scaler.h"

#include <algorithm>
#include <cstring>

#include "codecs/vp6/kernels/Vp6Kernels.h"

namespace {

// Sample i of a row of `width`, the last one standing in for those past the end.
inline uint32_t At(const uint8_t* row, uint32_t width, uint32_t i)
{
  // Needs a width of at least 1, or width - 1 would wrap; the line kernels ensure it by looping
  // only while s < srcWidth.
  return row[i < width ? i : width - 1];
}

// Spill rows after the band rows take the last band's rows that fall below the destination.
const int kBandRowsMax = 5;
// Four is the tallest band output, that of the 5 to 4 kernel.
const int kSpillRows = 4;

}  // namespace

// The four outputs sit at source positions 0, 1.25, 2.5 and 3.75 of each group of five, which
// gives the 3:1, 1:1 and 1:3 weights. Samples 10, 20, 30, 40, 50 become 10, 23, 35, 48.
void Vp6HorizontalLine5to4C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth)
{
  for (uint32_t s = 0, d = 0; s < srcWidth && d < dstWidth; s += 5, d += 4) {
    const uint32_t a = src[s], b = At(src, srcWidth, s + 1), c = At(src, srcWidth, s + 2),
                   dd = At(src, srcWidth, s + 3), e = At(src, srcWidth, s + 4);
    const uint8_t out[4] = {uint8_t(a), uint8_t((3 * b + c + 2) >> 2), uint8_t((c + dd + 1) >> 1),
                            uint8_t((dd + 3 * e + 2) >> 2)};
    // The last group may be partial, so the copy is cut short to keep writes inside dstWidth.
    std::memcpy(dst + d, out, std::min<uint32_t>(4, dstWidth - d));
  }
}

// Outputs sit at source positions 0, 1 2/3 and 3 1/3. The weights 85 and 171 approximate one third
// and two thirds of 256 and add up to exactly 256, so flat areas keep their value.
void Vp6HorizontalLine5to3C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth)
{
  for (uint32_t s = 0, d = 0; s < srcWidth && d < dstWidth; s += 5, d += 3) {
    const uint32_t a = src[s], b = At(src, srcWidth, s + 1), c = At(src, srcWidth, s + 2),
                   dd = At(src, srcWidth, s + 3), e = At(src, srcWidth, s + 4);
    const uint8_t out[3] = {uint8_t(a), uint8_t((85 * b + 171 * c + 128) >> 8),
                            uint8_t((171 * dd + 85 * e + 128) >> 8)};
    std::memcpy(dst + d, out, std::min<uint32_t>(3, dstWidth - d));
  }
}

void Vp6HorizontalLine2to1C(const uint8_t* src, uint32_t srcWidth, uint8_t* dst, uint32_t dstWidth)
{
  for (uint32_t s = 0, d = 0; s < srcWidth && d < dstWidth; s += 2, ++d)
    dst[d] = src[s];
}

// Applies the weights of the 5 to 4 line kernel down each column. It reads five full rows and
// writes four with no check for the picture's end, so Vp6Scale2D supplies repeated rows and a
// spill area where needed.
void Vp6VerticalBand5to4C(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width)
{
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* s = src + x;
    const uint32_t a = s[0], b = s[srcPitch], c = s[2 * srcPitch], d = s[3 * srcPitch], e = s[4 * srcPitch];
    uint8_t* o = dst + x;
    o[0] = uint8_t(a);
    o[dstPitch] = uint8_t((3 * b + c + 2) >> 2);
    o[2 * dstPitch] = uint8_t((c + d + 1) >> 1);
    o[3 * dstPitch] = uint8_t((d + 3 * e + 2) >> 2);
  }
}

void Vp6VerticalBand5to3C(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width)
{
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* s = src + x;
    const uint32_t a = s[0], b = s[srcPitch], c = s[2 * srcPitch], d = s[3 * srcPitch], e = s[4 * srcPitch];
    uint8_t* o = dst + x;
    o[0] = uint8_t(a);
    o[dstPitch] = uint8_t((85 * b + 171 * c + 128) >> 8);
    o[2 * dstPitch] = uint8_t((171 * d + 85 * e + 128) >> 8);
  }
}

// Keeps the first row of each pair unfiltered, so neither pitch is needed.
void Vp6VerticalBand2to1C(const uint8_t* src, int32_t, uint8_t* dst, int32_t, uint32_t width)
{
  std::memcpy(dst, src, width);
}

// Weights the rows 3:10:3 over 16. It reads the row before src, so the caller has to keep a valid
// row there. Values 100, 100 and 20 give (360 + 1000 + 8) >> 4 = 85.
void Vp6VerticalBand2to1InterpC(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t, uint32_t width)
{
  const uint8_t* up = src - srcPitch;
  const uint8_t* down = src + srcPitch;
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t above = up[x], centre = src[x], below = down[x];
    dst[x] = uint8_t((3 * (above + below) + 10 * centre + 8) >> 4);
  }
}

// Linear resampler that moves srcScale / dstScale source samples per output. The steps allow the
// same code to run along a row or down a column, and srcLength must be at least 1 because reads
// past the end repeat the last sample.
void Vp6Scale1D(const uint8_t* src, int32_t srcStep, uint32_t srcScale, uint32_t srcLength, uint8_t* dst,
                int32_t dstStep, uint32_t dstScale, uint32_t dstLength)
{
  const uint64_t s = srcScale ? srcScale : 1, d = dstScale ? dstScale : 1;
  auto sample = [&](uint32_t i) -> uint64_t { return src[int64_t(i < srcLength ? i : srcLength - 1) * srcStep]; };
  uint32_t position = 0;
  // The two weights always add up to d. With srcScale 3 and dstScale 2, the first output is sample
  // 0, the second averages samples 1 and 2, and the third is sample 3.
  uint64_t leftWeight = d, rightWeight = 0, left = sample(0), right = sample(1);
  for (uint32_t n = 0; n < dstLength; ++n) {
    dst[int64_t(n) * dstStep] = uint8_t((leftWeight * left + rightWeight * right + d / 2) / d);
    rightWeight += s;
    // The strict comparison lets rightWeight stop at d, where the output is exactly the right
    // sample and the left weight is 0.
    while (rightWeight > d) {
      rightWeight -= d;
      ++position;
      left = sample(position);
      right = sample(position + 1);
    }
    leftWeight = d - rightWeight;
  }
}

// Takes every second sample. The unnamed scale arguments are there so that it fits the same
// function pointer type as Vp6Scale1D.
void Vp6Scale1DHalfPoint(const uint8_t* src, int32_t srcStep, uint32_t, uint32_t srcLength, uint8_t* dst,
                         int32_t dstStep, uint32_t, uint32_t dstLength)
{
  for (uint32_t i = 0; i < dstLength; ++i)
    dst[int64_t(i) * dstStep] = src[int64_t(std::min(2 * i, srcLength - 1)) * srcStep];
}

// Uses the 3:10:3 weights of the interpolating 2 to 1 band. The first output is a plain copy
// because no sample precedes it.
void Vp6Scale1DHalfInterp(const uint8_t* src, int32_t srcStep, uint32_t, uint32_t srcLength, uint8_t* dst,
                          int32_t dstStep, uint32_t, uint32_t dstLength)
{
  auto s = [&](uint32_t i) -> uint32_t { return src[int64_t(i < srcLength ? i : srcLength - 1) * srcStep]; };
  for (uint32_t i = 0; i < dstLength; ++i)
    dst[int64_t(i) * dstStep] =
        i == 0 ? uint8_t(s(0)) : uint8_t((3 * (s(2 * i - 1) + s(2 * i + 1)) + 10 * s(2 * i) + 8) >> 4);
}

size_t Vp6ScaleWorkSize(int32_t dstPitch, int workRows)
{
  // The fixed-ratio path needs ten rows whatever workRows says: one context row, up to five band
  // rows and four spill rows. A pitch of 720 therefore takes at least 7200 bytes.
  const int rows = std::max(workRows, kBandRowsMax + 1 + kSpillRows);
  return size_t(rows) * size_t(dstPitch < 0 ? -dstPitch : dstPitch);
}

// Scales rows horizontally into work, then scales vertically from there, a band at a time.
// Fixed-ratio kernels are used when both directions have one, and the general resamplers
// otherwise. The work buffer must hold at least Vp6ScaleWorkSize(dstPitch, workRows) bytes.
void Vp6Scale2D(const uint8_t* src, int32_t srcPitch, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                int32_t dstPitch, uint32_t dstWidth, uint32_t dstHeight, uint8_t* work, int workRows, uint32_t hScale,
                uint32_t hRatio, uint32_t vScale, uint32_t vRatio, int interlaced)
{
  if (!srcWidth || !srcHeight || !dstWidth || !dstHeight)
    return;
  // A scale with a zero part is treated as 1:1, which also keeps the divisions below from dividing
  // by zero.
  if (!hScale || !hRatio)
    hScale = hRatio = 1;
  if (!vScale || !vRatio)
    vScale = vRatio = 1;
  // Rows past either end of the picture read its first or last row again.
  auto row = [&](int64_t r) {
    r = r < 0 ? 0 : (r >= int64_t(srcHeight) ? int64_t(srcHeight) - 1 : r);
    return src + r * srcPitch;
  };
  // Work rows always run forward, even when the destination pitch is negative.
  const int32_t pitch = dstPitch < 0 ? -dstPitch : dstPitch;
  auto workRow = [&](int64_t i) { return work + i * pitch; };

  const Vp6ScalerKernels& kernels = Vp6Kernels().scaler;
  Vp6HorizontalLineFn line = nullptr;
  // The ratio is compared in truncated tenths: 4 to 5 gives 8, 3 to 5 gives 6 and 1 to 2 gives 5.
  switch (uint64_t(hRatio) * 10 / hScale) {
  case 8: line = kernels.line5to4; break;
  case 6: line = kernels.line5to3; break;
  case 5: line = kernels.line2to1; break;
  }
  Vp6VerticalBandFn band = nullptr;
  uint32_t in = 0, out = 0;
  bool interpolate = false;
  switch (uint64_t(vRatio) * 10 / vScale) {
  case 8: band = kernels.band5to4, in = 5, out = 4; break;
  case 6: band = kernels.band5to3, in = 5, out = 3; break;
  case 5:
    // Interlaced pictures take the plain row-dropping kernel, since blending neighbouring rows
    // would mix the two fields.
    interpolate = !interlaced;
    band = interlaced ? kernels.band2to1 : kernels.band2to1Interp;
    in = 2, out = 1;
    break;
  }

  // One missing kernel sends both directions through the general resamplers.
  if (line && band) {
    // With equal heights there is no vertical work, so rows go straight to the destination.
    if (srcHeight == dstHeight) {
      for (uint32_t r = 0; r < dstHeight; ++r)
        line(row(r), srcWidth, dst + int64_t(r) * dstPitch, dstWidth);
      return;
    }
    // The interpolating kernel reads the row above its band. The first band has none, so picture
    // row 0 stands in for it.
    if (interpolate)
      line(row(0), srcWidth, workRow(0), dstWidth);
    // The spill area follows the context row and the band rows; for a band of five that is work
    // rows 6 to 9, the last of the ten guaranteed.
    uint8_t* spill = workRow(in + 1);
    for (uint32_t k = 0; k * out < dstHeight; ++k) {
      for (uint32_t r = 0; r < in; ++r)
        line(row(int64_t(k) * in + r), srcWidth, workRow(1 + r), dstWidth);
      uint8_t* target = dst + int64_t(k) * out * dstPitch;
      const uint32_t left = dstHeight - k * out;
      if (left >= out) {
        band(workRow(1), pitch, target, dstPitch, dstWidth);
      } else {
        // A band kernel writes all its rows, so a short last band goes through the spill area.
        // With 10 destination rows and 4 per band, the third band has 2 left and only those are
        // copied.
        band(workRow(1), pitch, spill, pitch, dstWidth);
        for (uint32_t r = 0; r < left; ++r)
          std::memcpy(target + int64_t(r) * dstPitch, spill + int64_t(r) * pitch, dstWidth);
      }
      // The last source row of this band is the row above the next one, and has to be saved before
      // the next pass overwrites it.
      if (interpolate)
        std::memcpy(workRow(0), workRow(in), dstWidth);
    }
    return;
  }

  typedef void (*Resample)(const uint8_t*, int32_t, uint32_t, uint32_t, uint8_t*, int32_t, uint32_t, uint32_t);
  // A 2 to 1 direction can still arrive here when the other direction has no fixed kernel.
  const Resample across = hScale == 2 && hRatio == 1 ? Vp6Scale1DHalfPoint : Vp6Scale1D;
  const Resample down =
      vScale == 2 && vRatio == 1 ? (interlaced ? Vp6Scale1DHalfPoint : Vp6Scale1DHalfInterp) : Vp6Scale1D;
  if (srcHeight == dstHeight) {
    for (uint32_t r = 0; r < dstHeight; ++r)
      across(row(r), 1, hScale, srcWidth, dst + int64_t(r) * dstPitch, 1, hRatio, dstWidth);
    return;
  }
  // One work row is set aside for the row shared with the previous band.
  const uint32_t rows = workRows > 1 ? uint32_t(workRows) - 1 : 1;
  // The side with more rows fills the work limit and the other is derived from it. With 8 rows
  // available, enlarging 100 rows to 200 takes 4 in and 8 out per band; shrinking 4 to 3 takes 8
  // in and 6 out.
  if (dstHeight > srcHeight) {
    out = rows;
    in = uint32_t(uint64_t(out) * srcHeight / dstHeight);
  } else {
    in = rows;
    out = uint32_t(uint64_t(in) * vRatio / vScale);
  }
  in = in ? in : 1;
  // A zero here would hold k * out at 0 and the loop below would never end.
  out = out ? out : 1;
  // Bands overlap by one row: work row 0 holds picture row k * in, and rows 1 to in hold those
  // after it. The first band's row 0 is filled here.
  across(row(0), 1, hScale, srcWidth, workRow(0), 1, hRatio, dstWidth);
  for (uint32_t k = 0; k * out < dstHeight; ++k) {
    for (uint32_t i = 1; i <= in; ++i) {
      const uint64_t r = uint64_t(k) * in + i;
      // Below the picture the previous work row is repeated, which carries the last real row down.
      if (r < srcHeight)
        across(row(int64_t(r)), 1, hScale, srcWidth, workRow(i), 1, hRatio, dstWidth);
      else
        std::memcpy(workRow(i), workRow(i - 1), dstWidth);
    }
    const uint32_t count = std::min(out, dstHeight - k * out);
    uint8_t* target = dst + int64_t(k) * out * dstPitch;
    // Using the pitch as source step turns the one-dimensional resampler into a vertical one,
    // column by column. It starts afresh at work row 0 for each band.
    for (uint32_t j = 0; j < dstWidth; ++j)
      down(work + j, pitch, vScale, in + 1, target + j, dstPitch, vRatio, count);
    // Carries the shared row over as the start of the next band.
    std::memcpy(workRow(0), workRow(in), dstWidth);
  }
}

namespace {

// Repeats the next-to-last scaled column and row over the last one and the uncovered part,
// as the scaled picture's own last column and row come from a partial group.
void PadPlane(uint8_t* plane, int32_t stride, uint32_t width, uint32_t height, uint32_t scaledWidth,
              uint32_t scaledHeight, uint32_t columnRows)
{
  if (scaledWidth < width) {
    // The last scaled column is overwritten too. Scaling to 80 of 100 columns fills columns 79 to
    // 99 from column 78; with a single scaled column, that one is kept and repeated.
    const uint32_t from = scaledWidth >= 2 ? scaledWidth - 1 : scaledWidth;
    const uint32_t source = scaledWidth >= 2 ? scaledWidth - 2 : 0;
    for (uint32_t r = 0; r < columnRows; ++r) {
      uint8_t* row = plane + int64_t(r) * stride;
      std::memset(row + from, row[source], width - from);
    }
  }
  // Rows are filled after columns, so the copied source row already has its right edge padded.
  if (scaledHeight < height) {
    const uint32_t from = scaledHeight >= 2 ? scaledHeight - 1 : (scaledHeight ? 1 : 0);
    const uint8_t* source = plane + int64_t(scaledHeight >= 2 ? scaledHeight - 2 : 0) * stride;
    for (uint32_t r = from; r < height; ++r)
      std::memcpy(plane + int64_t(r) * stride, source, width);
  }
}

}  // namespace

// The three planes are scaled one after another through the same work buffer, so it has to suit
// the larger of the two destination strides.
void Vp6ScaleFrame(const Vp6ScaleSource* src, Vp6FrameBuffer* dst, uint8_t* work, int workRows, uint32_t hScale,
                   uint32_t hRatio, uint32_t vScale, uint32_t vRatio, int interlaced)
{
  if (!hScale || !hRatio)
    hScale = hRatio = 1;
  if (!vScale || !vRatio)
    vScale = vRatio = 1;
  // Capping at the destination size keeps the scaler's writes inside the plane; PadPlane then
  // fills whatever the scaled picture leaves uncovered.
  const uint32_t dw = std::min(Vp6ScaledLength(uint32_t(src->yWidth), hScale, hRatio), uint32_t(dst->yWidth));
  const uint32_t dh = std::min(Vp6ScaledLength(uint32_t(src->yHeight), vScale, vRatio), uint32_t(dst->yHeight));
  Vp6Scale2D(src->yPlane, src->yStride, uint32_t(src->yWidth), uint32_t(src->yHeight), dst->yPlane, dst->yStride, dw,
             dh, work, workRows, hScale, hRatio, vScale, vRatio, interlaced);
  PadPlane(dst->yPlane, dst->yStride, uint32_t(dst->yWidth), uint32_t(dst->yHeight), dw, dh, dh);
  // Chroma sizes are half the scaled luma sizes, rounded down, so a luma width of 101 gives 50.
  const uint32_t cw = std::min(dw / 2, uint32_t(dst->uvWidth)), ch = std::min(dh / 2, uint32_t(dst->uvHeight));
  const uint8_t* planes[2] = {src->uPlane, src->vPlane};
  uint8_t* targets[2] = {dst->uPlane, dst->vPlane};
  for (int p = 0; p < 2; ++p) {
    Vp6Scale2D(planes[p], src->uvStride, uint32_t(src->uvWidth), uint32_t(src->uvHeight), targets[p],
               dst->uvStride, cw, ch, work, workRows, hScale, hRatio, vScale, vRatio, interlaced);
    PadPlane(targets[p], dst->uvStride, uint32_t(dst->uvWidth), uint32_t(dst->uvHeight), cw, ch,
             uint32_t(dst->uvHeight));
  }
}
