// Resize kernels for packed 8-bit pictures (3 or 4 channels per pixel).
//
// Geometry
//  - Rows are memory rows: row 0 is the first row at the source pointer, whatever way up the
//    picture is shown. A region's y counts memory rows too.
//  - The source region is clipped to the source picture; nothing outside the clipped region is
//    ever read. Taps that fall outside it repeat the region's edge pixels.
//  - Pixel centres are at integer + 0.5. Destination pixel i (counted from the region's first
//    column) takes the source position (i + 0.5) / xFactor - 0.5, counted from the region's first
//    column; the same for rows with yFactor. At a factor of 1.0 every mode copies exactly.
//  - Covered area: floor(region width * xFactor) columns by floor(region height * yFactor)
//    rows (a product within 1e-6 of an integer counts as that integer), clipped to the
//    destination size. Only the covered area is written; the rest of the destination is left
//    as it was.
//
// Modes (values of ResizeInterpolation, which may be or-ed with kResizeSmoothEdge)
//  - nearest: the source pixel whose centre is nearest (ties to the right/below).
//  - linear: 2 taps per axis.
//  - cubic: Catmull-Rom (a = -0.5), 4 taps per axis; reproduces linear ramps.
//  - Lanczos: sinc(x) sinc(x / 3), |x| < 3, 6 taps per axis, weights normalised.
//    The interpolating modes keep their width when reducing; reduction without aliasing is what
//    super-sampling is for.
//  - super-sampling: on an axis that is reduced, each destination pixel is the area average of
//    the source pixels it covers; on an axis kept or enlarged it is linear.
//  - smooth edge: the covered area extends by the last, partly covered column and row
//    (region size x factor has a fraction of at least 1/256), which are blended with what the
//    destination already holds in proportion to their coverage. Alone it uses linear.
//
// Arithmetic is fixed point (weights in 1/16384, a 16-bit intermediate in 1/64), so every
// processor variant gives the same bytes.
#pragma once

#include <cstdint>

namespace kv {

struct ResizeSize {
  int width;
  int height;
};

struct ResizeRect {
  int x;
  int y;
  int width;
  int height;
};

enum ResizeInterpolation : uint32_t {
  kResizeNearest = 1,
  kResizeLinear = 2,
  kResizeCubic = 4,
  kResizeSuper = 8,
  kResizeLanczos = 16,
  kResizeSmoothEdge = 0x80000000u,
};

enum class ResizeStatus {
  Ok = 0,
  NullPointer,       // a picture pointer is null
  BadSize,           // a size is zero or negative, or too large to address
  BadStep,           // a row step is smaller than the row's pixels
  BadRegion,         // the source region does not overlap the source picture
  BadFactor,         // a factor is not a finite positive number
  BadInterpolation,  // not one of the modes, optionally with kResizeSmoothEdge
  NoVariant,         // no kernel variant is selected (see ResizeSelectVariant)
  NoMemory,          // the work buffers could not be allocated
};

const char* ResizeStatusText(ResizeStatus status);

// Resizes the source region of a 3-channel picture into the destination, writing only the
// covered area (see above) from dst onwards. Steps are bytes from one memory row to the next.
ResizeStatus Resize8uC3(const uint8_t* src, ResizeSize srcSize, int srcStep, ResizeRect srcRegion,
                        uint8_t* dst, int dstStep, ResizeSize dstRegionSize,
                        double xFactor, double yFactor, uint32_t interpolation);

// The same for 4-channel pictures (all four channels are resampled alike).
ResizeStatus Resize8uC4(const uint8_t* src, ResizeSize srcSize, int srcStep, ResizeRect srcRegion,
                        uint8_t* dst, int dstStep, ResizeSize dstRegionSize,
                        double xFactor, double yFactor, uint32_t interpolation);

// The destination area that a call with these arguments writes (0 x 0 when it would fail or
// cover nothing). With kResizeSmoothEdge it includes the partly covered column and row.
ResizeSize ResizeCoveredSize(ResizeSize srcSize, ResizeRect srcRegion, ResizeSize dstRegionSize,
                             double xFactor, double yFactor, uint32_t interpolation);

// The part of that area the call covers wholly, so that what the destination held before
// leaves no trace in it; it lacks the partly covered column and row of kResizeSmoothEdge,
// which are blended with the destination.
ResizeSize ResizeWholeCoveredSize(ResizeSize srcSize, ResizeRect srcRegion, ResizeSize dstRegionSize,
                                  double xFactor, double yFactor, uint32_t interpolation);

// Kernel variants, chosen once per process by processor features. Every variant gives the same
// bytes; they differ only in speed.
enum class ResizeVariant { None, Portable, Sse2, Ssse3 };

// Picks the fastest variant the processor supports (idempotent) and returns it.
ResizeVariant ResizeDispatchInit();
// The variant in use (initialising on first call).
ResizeVariant ResizeActiveVariant();
// Whether the processor can run the variant.
bool ResizeVariantSupported(ResizeVariant variant);
// Forces a variant; None makes every resize fail with NoVariant, as on a processor without a
// suitable variant. Returns false, changing nothing, for a variant this processor cannot run.
bool ResizeSelectVariant(ResizeVariant variant);

// Exact-ratio shortcuts (both axes halved; two-tap weights in quarters, as when doubling) give
// the bytes of the general separable passes faster. They are on unless switched off, which
// only serves to compare the two.
void ResizeUseShortcuts(bool use);
bool ResizeShortcutsInUse();

}  // namespace kv
