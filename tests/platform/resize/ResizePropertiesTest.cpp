// Properties every mode keeps: exact copy at 1.0, constant pictures stay constant, ramps stay
// monotonic, only the covered area is written, nothing outside the region is read.
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace test {
namespace {

// Source size and factors of one run. The sizes are small and partly odd, so the edges make up
// much of each picture.
struct FactorCase {
  int srcW, srcH;
  double fx, fy;
};

// Reductions, enlargements, mixed and non-integer factors.
const FactorCase kFactors[] = {
    {64, 48, 0.5, 0.5},       {32, 24, 2.0, 2.0},    {60, 40, 0.37, 1.7},
    {45, 30, 1280.0 / 1920.0, 720.0 / 1080.0},       {17, 13, 3.3, 0.61},
    {9, 7, 1.0, 2.5},         {50, 3, 0.2, 4.0},     {2, 2, 5.0, 5.0},
};

// At factor 1.0 each destination centre falls exactly on a source pixel, so that pixel should get
// the whole weight in each mode, the smooth edge modes included since no column is partly covered.
// Noise makes a shift by a single pixel or channel visible.
TEST(ResizeProperties, FactorOneCopiesTheRegionExactlyInEveryMode) {
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (int channels : {3, 4}) {
      const Picture src = NoisePicture(37, 23, channels, 5, 11);
      // Offset from the corner and ending at column 32 and row 21 of a 37 x 23 picture, so
      // ignoring the region's origin gives other pixels.
      const ResizeRect region{3, 2, 29, 19};
      for (uint32_t mode : AllModes()) {
        SCOPED_TRACE(ModeName(mode) + " " + VariantName(variant) + " C" + std::to_string(channels));
        // The destination rows carry 3 bytes of padding and the source rows 5, so using one
        // picture's step for the other skews the copy.
        Picture dst(region.width, region.height, channels, 3, 0x5A);
        ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, region, dst, dst.Size(), 1.0, 1.0, mode));
        for (int y = 0; y < region.height; ++y)
          for (int x = 0; x < region.width; ++x)
            for (int c = 0; c < channels; ++c)
              ASSERT_EQ(src.At(region.x + x, region.y + y, c), dst.At(x, y, c))
                  << "at " << x << "," << y;
      }
    }
  }
}

// Holds only if the weights of each destination pixel sum to exactly one after rounding; a sum
// slightly off would shift a level. The 255 channel also catches a sum that exceeds the byte range
// and wraps.
TEST(ResizeProperties, ConstantColourStaysConstant) {
  const uint8_t colour[4] = {12, 200, 255, 77};
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (int channels : {3, 4}) {
      for (const FactorCase& f : kFactors) {
        Picture src(f.srcW, f.srcH, channels, 1);
        for (int y = 0; y < src.height; ++y)
          for (int x = 0; x < src.width; ++x)
            for (int c = 0; c < channels; ++c) src.At(x, y, c) = colour[c];
        for (uint32_t mode : AllModes()) {
          SCOPED_TRACE(ModeName(mode) + " " + VariantName(variant) + " " +
                       std::to_string(f.fx) + "x" + std::to_string(f.fy));
          // 1000 x 1000 is far larger than any of these results, so the cover is not clipped and
          // the destination can be made to fit it exactly.
          const ResizeSize cover = ResizeCoveredSize(src.Size(), Whole(src), {1000, 1000}, f.fx, f.fy, mode);
          // With an empty cover the pixel loops below would check nothing and the test would pass
          // without proof.
          ASSERT_GT(cover.width, 0);
          // Black background so a smooth edge visibly blends; only whole pixels must be exact.
          Picture dst(cover.width, cover.height, channels, 0, 0);
          ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), f.fx, f.fy, mode));
          // Counts the whole pixels only: 17 * 3.3 = 56.1 gives 56, while a smooth edge mode
          // covers 57 and blends the last. The 1e-6 keeps a product such as 45 * (1280 / 1920) at
          // 30 should rounding land it just below.
          const int fullW = static_cast<int>(std::floor(f.srcW * f.fx + 1e-6));
          const int fullH = static_cast<int>(std::floor(f.srcH * f.fy + 1e-6));
          for (int y = 0; y < fullH; ++y)
            for (int x = 0; x < fullW; ++x)
              for (int c = 0; c < channels; ++c) ASSERT_EQ(colour[c], dst.At(x, y, c));
        }
      }
    }
  }
}

// Negative weights in cubic and Lanczos can overshoot beside a step. Clamping to the byte range
// has to hide this on a full-range ramp, so that no pixel falls back below its left neighbour.
TEST(ResizeProperties, HorizontalRampStaysMonotonic) {
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (const FactorCase& f : kFactors) {
      // Steep ramp, one step per channel: blue rises, red falls, green rises slowly.
      Picture src(f.srcW, f.srcH, 3, 2);
      for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
          // Spreads 0 to 255 over the width, so the last column always reaches 255: a width of 9
          // gives steps of 31 or 32 levels. The width test avoids dividing by zero for a single
          // column.
          const int v = f.srcW > 1 ? x * 255 / (f.srcW - 1) : 0;
          src.At(x, y, 0) = static_cast<uint8_t>(v);
          src.At(x, y, 1) = static_cast<uint8_t>(v / 4 + y % 3);
          src.At(x, y, 2) = static_cast<uint8_t>(255 - v);
        }
      for (uint32_t mode : AllModes()) {
        if (mode & kResizeSmoothEdge) continue;  // the blended edge column is not part of the ramp
        SCOPED_TRACE(ModeName(mode) + " " + VariantName(variant) + " " + std::to_string(f.fx));
        const ResizeSize cover = ResizeCoveredSize(src.Size(), Whole(src), {1000, 1000}, f.fx, f.fy, mode);
        Picture dst(cover.width, cover.height, 3);
        ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), f.fx, f.fy, mode));
        for (int y = 0; y < dst.height; ++y)
          for (int x = 1; x < dst.width; ++x) {
            // Equal neighbours are allowed, since enlarging repeats levels at the edges and
            // clamping flattens the ends. Red runs the other way, so its comparison is reversed.
            ASSERT_LE(dst.At(x - 1, y, 0), dst.At(x, y, 0)) << x << "," << y;
            ASSERT_GE(dst.At(x - 1, y, 2), dst.At(x, y, 2)) << x << "," << y;
          }
      }
    }
  }
}

// A region, its factors and the area that must be written. Each axis is worked out alone as the
// smaller of floor(region * factor) and the destination size: 100 * 2.0 = 200 is cut to 150.
struct CoverCase {
  int regionW, regionH;
  double fx, fy;
  int dstW, dstH;     // destination region size
  int expectW, expectH;
};

// Ratios such as 720 / 704 have no exact double, yet 704 times that ratio must count as 720
// columns and not 719.
const CoverCase kCoverCases[] = {
    {720, 405, 1.0, 1.0, 720, 576, 720, 405},           // letter box: 405 rows of 576
    {640, 480, 0.5, 0.5, 320, 240, 320, 240},
    {100, 50, 0.333, 0.333, 100, 100, 33, 16},           // floor of 33.3 and 16.65
    {100, 50, 2.0, 2.0, 150, 80, 150, 80},               // clipped to the destination
    {1920, 1080, 1280.0 / 1920.0, 720.0 / 1080.0, 1280, 720, 1280, 720},
    {704, 576, 720.0 / 704.0, 405.0 / 576.0, 720, 576, 720, 405},
};

TEST(ResizeProperties, WritesExactlyTheCoveredArea) {
  for (const CoverCase& k : kCoverCases) {
    // The smooth edge modes are left out because they blend with the background, so their edge
    // bytes would rightly differ between the two runs below.
    for (uint32_t mode : {kResizeNearest, kResizeLinear, kResizeCubic, kResizeSuper, kResizeLanczos}) {
      SCOPED_TRACE(ModeName(mode) + " " + std::to_string(k.regionW) + "x" + std::to_string(k.regionH));
      const Picture src = NoisePicture(k.regionW, k.regionH, 3, 0, 3);
      EXPECT_EQ(k.expectW, ResizeCoveredSize(src.Size(), Whole(src), {k.dstW, k.dstH}, k.fx, k.fy, mode).width);
      EXPECT_EQ(k.expectH, ResizeCoveredSize(src.Size(), Whole(src), {k.dstW, k.dstH}, k.fx, k.fy, mode).height);
      // The destination picture is larger than the region given, with row padding; two runs
      // over different backgrounds show which bytes were written.
      Picture first(k.dstW + 7, k.dstH + 5, 3, 4, 0x00);
      Picture second(k.dstW + 7, k.dstH + 5, 3, 4, 0xFF);
      // Passes the smaller region size, not the picture's own, so there are real columns and rows
      // beyond it in which a stray write can be caught.
      ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), first, {k.dstW, k.dstH}, k.fx, k.fy, mode));
      ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), second, {k.dstW, k.dstH}, k.fx, k.fy, mode));
      // Walks whole rows by step, so the row padding is checked along with the pixels.
      for (int y = 0; y < first.height; ++y)
        for (int b = 0; b < first.step; ++b) {
          const bool covered = y < k.expectH && b < k.expectW * 3;
          const uint8_t a = first.Row(y)[b];
          const uint8_t s = second.Row(y)[b];
          // A byte equal over backgrounds 0x00 and 0xFF must have been written in both runs. One
          // that still shows each background was written in neither. A single run could not tell a
          // written 0 from an untouched one.
          if (covered)
            ASSERT_EQ(a, s) << "covered byte " << b << " of row " << y << " not written";
          else
            ASSERT_TRUE(a == 0x00 && s == 0xFF) << "byte " << b << " of row " << y << " outside the covered area written";
        }
    }
  }
}

// Filter taps that reach over the region's edge must repeat its edge pixel and not pick up the
// picture around it. The region is therefore resized twice, once in place among noise and once cut
// out, and the results must match byte for byte.
TEST(ResizeProperties, ReadsOnlyTheSourceRegion) {
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (uint32_t mode : AllModes()) {
      SCOPED_TRACE(ModeName(mode) + " " + VariantName(variant));
      const ResizeRect region{8, 5, 30, 20};
      Picture src = NoisePicture(50, 33, 3, 2, 21);
      // The region alone, as a picture of its own.
      Picture alone(region.width, region.height, 3);
      // Copies row by row because the two steps differ: the source has 2 bytes of padding, the
      // cut-out none.
      for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width * 3; ++x) alone.Row(y)[x] = src.Row(region.y + y)[region.x * 3 + x];
      for (const FactorCase& f : kFactors) {
        // Both destinations start from the same zeros, so uncovered bytes and blended edges agree
        // and the whole buffers can be compared. A factor of 5.0 would need 150 columns and is
        // clipped to 80.
        Picture fromRegion(80, 80, 3, 0, 0);
        Picture fromAlone(80, 80, 3, 0, 0);
        ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, region, fromRegion, fromRegion.Size(), f.fx, f.fy, mode));
        ASSERT_EQ(ResizeStatus::Ok, ResizeAny(alone, Whole(alone), fromAlone, fromAlone.Size(), f.fx, f.fy, mode));
        ASSERT_EQ(fromAlone.bytes, fromRegion.bytes) << f.fx << "x" << f.fy;
      }
    }
  }
}

TEST(ResizeProperties, NeverReadsPastTheSourceBuffer) {
  // Exactly sized buffers: under AddressSanitizer a read past the last pixel fails the test.
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (int channels : {3, 4}) {
      for (const FactorCase& f : kFactors) {
        const Picture src = NoisePicture(f.srcW, f.srcH, channels, 0, 8);
        // The source has no padding, so the last pixel ends exactly at the end of this buffer.
        const std::vector<uint8_t> exact(src.bytes);
        for (uint32_t mode : AllModes()) {
          const ResizeSize cover = ResizeCoveredSize(src.Size(), Whole(src), {1000, 1000}, f.fx, f.fy, mode);
          // The destination is sized to the cover as well, including the extra column and row of a
          // smooth edge, so a write past its end is caught in the same way.
          std::vector<uint8_t> dst(static_cast<size_t>(cover.width) * cover.height * channels);
          // Uses the entry points directly because ResizeAny would pass the Picture's own buffers
          // instead of these.
          const auto fn = channels == 3 ? Resize8uC3 : Resize8uC4;
          ASSERT_EQ(ResizeStatus::Ok, fn(exact.data(), src.Size(), src.step, Whole(src), dst.data(),
                                         cover.width * channels, cover, f.fx, f.fy, mode));
        }
      }
    }
  }
}

// The part of {-4, -3, 14, 9} inside the picture is {0, 0, 10, 6}. The result must start at the
// destination's corner as if that smaller region had been given, without a gap for the 4 columns
// and 3 rows cut off.
TEST(ResizeProperties, RegionIsClippedToThePicture) {
  const Picture src = NoisePicture(20, 10, 3, 0, 5);
  Picture clipped(40, 40, 3, 0, 0);
  Picture inside(40, 40, 3, 0, 0);
  ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, {-4, -3, 14, 9}, clipped, clipped.Size(), 2.0, 2.0, kResizeLinear));
  ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, {0, 0, 10, 6}, inside, inside.Size(), 2.0, 2.0, kResizeLinear));
  EXPECT_EQ(inside.bytes, clipped.bytes);
  // 10 remaining columns * 2.0 = 20, not the 28 that the unclipped width of 14 would give.
  EXPECT_EQ(20, ResizeCoveredSize(src.Size(), {-4, -3, 14, 9}, {40, 40}, 2.0, 2.0, kResizeLinear).width);
}

}  // namespace
}  // namespace test
}  // namespace kv
