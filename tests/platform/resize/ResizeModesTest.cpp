// What each mode computes at known positions, the smooth edge, and refused arguments.
#include "tests/platform/resize/ResizeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace test {
namespace {

// Reads channel 0 of row 0 only, which is enough because the table cases are one pixel high. At
// does not check its arguments, so count must not exceed the picture's width.
std::vector<int> Blue(const Picture& p, int count) {
  std::vector<int> v;
  for (int x = 0; x < count; ++x) v.push_back(p.At(x, 0, 0));
  return v;
}

struct ModeCase {
  const char* name;
  uint32_t mode;
  std::vector<int> src;
  double fx;
  // Worked out from the centre rule: for "linear halves" pixel 0 sits at 0.5 / 0.5 - 0.5 = 0.5,
  // midway between 0 and 100, giving 50; pixel 1 sits at 2.5, midway between 200 and 40, giving
  // 120.
  std::vector<int> expect;
};

TEST(ResizeModes, KnownValues) {
  const ModeCase cases[] = {
      // Centres at (i + 0.5) / f: reducing by 2 takes the right-hand pixel of each pair.
      {"nearest halves", kResizeNearest, {10, 20, 30, 40, 50, 60}, 0.5, {20, 40, 60}},
      {"nearest doubles", kResizeNearest, {10, 20, 30}, 2.0, {10, 10, 20, 20, 30, 30}},
      // Positions -0.25, 0.25, 0.75, 1.25, ...; the edge pixel repeats outside.
      {"linear doubles", kResizeLinear, {0, 100, 200}, 2.0, {0, 25, 75, 125, 175, 200}},
      {"linear halves", kResizeLinear, {0, 100, 200, 40}, 0.5, {50, 120}},
      {"super halves averages pairs", kResizeSuper, {0, 100, 200, 40, 7, 9}, 0.5, {50, 120, 8}},
      {"super thirds", kResizeSuper, {3, 6, 9, 30, 60, 90}, 1.0 / 3.0, {6, 60}},
      {"super enlarges linearly", kResizeSuper, {0, 100, 200}, 2.0, {0, 25, 75, 125, 175, 200}},
      {"smooth edge alone is linear", kResizeSmoothEdge, {0, 100, 200}, 2.0, {0, 25, 75, 125, 175, 200}},
      // Catmull-Rom weights at t = 0.25: -0.0703, 0.8672, 0.2266, -0.0234 (mirrored at 0.75).
      {"cubic between samples", kResizeCubic, {0, 100, 200, 255}, 2.0, {0, 18, 73, 126, 178, 218, 246, 255}},
      // A step overshoots on both sides (-17.9 and 272.9), clamped to 0..255.
      {"cubic overshoot clamps", kResizeCubic, {0, 0, 255, 255}, 2.0, {0, 0, 0, 52, 203, 255, 255, 255}},
  };
  // The expected numbers are the same for each variant, so a SIMD path may not round differently
  // from the portable one.
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    for (const ModeCase& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " " + VariantName(variant));
      Picture src(static_cast<int>(k.src.size()), 1, 3);
      // Only blue is set; the other channels keep the zero fill and are not compared.
      for (size_t i = 0; i < k.src.size(); ++i) src.At(static_cast<int>(i), 0, 0) = static_cast<uint8_t>(k.src[i]);
      const int n = static_cast<int>(k.expect.size());
      // The fill 0x33 is 51, a value no case expects, so a pixel left unwritten shows up as a
      // mismatch instead of passing by chance.
      Picture dst(n, 1, 3, 0, 0x33);
      // The vertical factor stays 1.0 on a single row, which leaves the horizontal filter alone to
      // decide the result.
      ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), k.fx, 1.0, k.mode));
      EXPECT_EQ(k.expect, Blue(dst, n));
    }
  }
}

TEST(ResizeModes, LanczosIsNormalisedAndInterpolating) {
  // Halfway between samples of a constant-slope ramp, away from the edges, Lanczos gives the
  // midpoint to within one level.
  Picture src(16, 1, 3);
  // The slope is 16 levels a pixel and the last value is 15 * 16 = 240, so the ramp fits a byte
  // without wrapping.
  for (int x = 0; x < 16; ++x) src.At(x, 0, 0) = static_cast<uint8_t>(x * 16);
  Picture dst(32, 1, 3);
  ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), 2.0, 1.0, kResizeLanczos));
  // Columns 8 to 23 map to source positions 3.75 to 11.25, which keeps at least four source pixels
  // on either side and the repeated edge pixel out of the sums.
  for (int i = 8; i < 24; ++i) {
    // Maps a destination centre back to the source: i = 8 gives 8.5 / 2 - 0.5 = 3.75, so the ramp
    // should read 3.75 * 16 = 60 there.
    const double pos = (i + 0.5) / 2.0 - 0.5;
    EXPECT_NEAR(pos * 16.0, dst.At(i, 0, 0), 1.0) << i;
  }
}

// The "linear doubles" case turned on its side: rows 0, 100, 200 doubled with the horizontal
// factor at 1.0. Using the horizontal factor for the rows would cover only 3 of the 6 and fail
// from the second row on.
TEST(ResizeModes, VerticalAxisUsesItsOwnFactor) {
  Picture src(2, 3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) src.At(x, y, 1) = static_cast<uint8_t>(y * 100);
  Picture dst(2, 6, 3);
  ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), 1.0, 2.0, kResizeLinear));
  const int expect[6] = {0, 25, 75, 125, 175, 200};
  // Reads green in column 1, the channel and column the fill loop also set, so a result that holds
  // only for blue or for column 0 does not pass.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(expect[y], dst.At(1, y, 1)) << y;
}

TEST(ResizeModes, SmoothEdgeBlendsThePartlyCoveredColumnAndRow) {
  // 10 x 4 at 1.05 x 1.125 covers 10.5 x 4.5: the 11th column and 5th row are half covered.
  Picture src(10, 4, 3);
  // With one value everywhere, interpolation can only give 200, so any other result in the covered
  // area comes from blending with the background.
  for (uint8_t& b : src.bytes) b = 200;
  for (ResizeVariant variant : RunnableVariants()) {
    CVariantScope scope(variant);
    // At 12 x 6 the destination has one column and one row more than the 11 x 5 the smooth edge
    // covers, so a write that goes too far is seen. The background of 40 differs from 200 to make
    // the blend measurable.
    Picture plain(12, 6, 3, 0, 40);
    Picture smooth(12, 6, 3, 0, 40);
    ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), plain, plain.Size(), 1.05, 1.125, kResizeLinear));
    ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), smooth, smooth.Size(), 1.05, 1.125,
                                          kResizeLinear | kResizeSmoothEdge));
    // Without the flag a partly covered column is dropped: floor(10.5) is 10.
    EXPECT_EQ((ResizeSize{10, 4}.width), ResizeCoveredSize(src.Size(), Whole(src), plain.Size(), 1.05, 1.125, kResizeLinear).width);
    // With the flag the partial column and row are counted, so 10.5 x 4.5 rounds up to 11 x 5. A
    // caller sizing a buffer from this call has to pass the same mode as for the resize.
    const ResizeSize s = ResizeCoveredSize(src.Size(), Whole(src), smooth.Size(), 1.05, 1.125, kResizeLinear | kResizeSmoothEdge);
    EXPECT_EQ(11, s.width);
    EXPECT_EQ(5, s.height);
    // Column 10 and row 4 untouched without the flag; half way between 40 and 200 with it;
    // the corner a quarter of the way.
    EXPECT_EQ(40, plain.At(10, 0, 0));
    EXPECT_EQ(40, plain.At(0, 4, 0));
    EXPECT_EQ(200, smooth.At(9, 3, 2));
    // Half coverage gives 40 + (200 - 40) * 0.5 = 120.
    EXPECT_EQ(120, smooth.At(10, 0, 0));
    EXPECT_EQ(120, smooth.At(3, 4, 1));
    // The corner is half covered along both axes, so its share is 0.5 * 0.5 = 0.25 and the result
    // is 40 + 160 * 0.25 = 80.
    EXPECT_EQ(80, smooth.At(10, 4, 0));
    // Column 11 and row 5 lie beyond even the partial pixels and keep the background.
    EXPECT_EQ(40, smooth.At(11, 0, 0));
    EXPECT_EQ(40, smooth.At(0, 5, 0));
  }
}

// The destination holds just the 10 x 4 whole pixels, so the half covered 11th column and 5th row
// have nowhere to go. They must be dropped, not folded into the last column or row, which is why
// every byte has to be a full 200 with no trace of the 40.
TEST(ResizeModes, SmoothEdgeNeverWritesPastTheDestination) {
  Picture src(10, 4, 3, 0, 200);
  Picture dst(10, 4, 3, 0, 40);
  ASSERT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, {10, 4}, 1.05, 1.125, kResizeCubic | kResizeSmoothEdge));
  for (uint8_t b : dst.bytes) ASSERT_EQ(200, b);
}

// Arguments of one call that must be refused. Each table row starts from a valid call (8 x 8
// pixels, steps of 24, the whole region, factors of 1, linear) and spoils one argument, so the
// status names the check that caught it.
struct BadCase {
  const char* name;
  bool nullSrc, nullDst;
  // In the "zero width" case the region lies outside the picture too, yet BadSize is expected:
  // sizes are reported ahead of regions.
  ResizeSize srcSize;
  // Eight pixels of three bytes need 24 bytes a row, the smallest step accepted; 23 is one byte
  // short.
  int srcStep;
  // The refused regions share no pixel with the picture: x = 8 starts just after column 7, and y =
  // -5 with height 5 ends above row 0. A region that only sticks out is clipped, not refused.
  ResizeRect region;
  int dstStep;
  ResizeSize dstSize;
  double fx, fy;
  uint32_t mode;
  ResizeStatus expect;
};

TEST(ResizeModes, RefusesBadArgumentsAndWritesNothing) {
  // NaN compares false with everything, so a test such as "factor <= 0" lets it through; it needs
  // a case of its own, as does infinity, which is positive.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const BadCase cases[] = {
      {"null source", true, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::NullPointer},
      {"null destination", false, true, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::NullPointer},
      {"zero width", false, false, {0, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadSize},
      {"negative height", false, false, {8, -8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadSize},
      {"zero destination", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 0}, 1, 1, kResizeLinear, ResizeStatus::BadSize},
      {"short source step", false, false, {8, 8}, 23, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadStep},
      {"short destination step", false, false, {8, 8}, 24, {0, 0, 8, 8}, 21, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadStep},
      {"region right of picture", false, false, {8, 8}, 24, {8, 0, 4, 4}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadRegion},
      {"region above picture", false, false, {8, 8}, 24, {0, -5, 4, 5}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadRegion},
      {"empty region", false, false, {8, 8}, 24, {0, 0, 0, 4}, 24, {8, 8}, 1, 1, kResizeLinear, ResizeStatus::BadRegion},
      {"zero factor", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 0, 1, kResizeLinear, ResizeStatus::BadFactor},
      {"negative factor", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, -1, kResizeLinear, ResizeStatus::BadFactor},
      {"NaN factor", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, nan, 1, kResizeLinear, ResizeStatus::BadFactor},
      {"infinite factor", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, inf, kResizeLinear, ResizeStatus::BadFactor},
      {"mode 0", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, 0, ResizeStatus::BadInterpolation},
      {"two modes", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, kResizeLinear | kResizeCubic, ResizeStatus::BadInterpolation},
      {"mode 32", false, false, {8, 8}, 24, {0, 0, 8, 8}, 24, {8, 8}, 1, 1, 32, ResizeStatus::BadInterpolation},
  };
  for (const BadCase& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> src(8 * 24, 100);
    std::vector<uint8_t> dst(8 * 24, 7);
    // Calls the function directly because ResizeAny takes pointers, sizes and steps from a Picture
    // and could not pass these bad ones.
    EXPECT_EQ(k.expect, Resize8uC3(k.nullSrc ? nullptr : src.data(), k.srcSize, k.srcStep, k.region,
                                   k.nullDst ? nullptr : dst.data(), k.dstStep, k.dstSize, k.fx,
                                   k.fy, k.mode));
    // The source is filled with 100 and the destination with 7, so even a single pixel copied
    // before the refusal is noticed.
    for (uint8_t b : dst) ASSERT_EQ(7, b);
    EXPECT_STRNE("unknown status", ResizeStatusText(k.expect));
  }
}

// 4 * 0.2 = 0.8 covers no whole column. That is not an error: the call returns Ok, the covered
// width is 0 and the destination keeps its fill. Callers cannot take Ok to mean that something was
// drawn.
TEST(ResizeModes, TooSmallAFactorCoversNothing) {
  Picture src(4, 4, 3, 0, 9);
  Picture dst(4, 4, 3, 0, 1);
  EXPECT_EQ(ResizeStatus::Ok, ResizeAny(src, Whole(src), dst, dst.Size(), 0.2, 1.0, kResizeCubic));
  for (uint8_t b : dst.bytes) ASSERT_EQ(1, b);
  EXPECT_EQ(0, ResizeCoveredSize(src.Size(), Whole(src), dst.Size(), 0.2, 1.0, kResizeCubic).width);
}

}  // namespace
}  // namespace test
}  // namespace kv
