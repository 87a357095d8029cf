// The scaling steps of the resizer's picture path end to end on generated pictures: square
// pixels, crop, keep-aspect with bars, scaling and an adjustment over the bars.
#include "filters/video/picture/PictureAdjust.h"
#include "filters/video/picture/PictureGeometry.h"
#include "filters/video/picture/PictureScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {
namespace {

// Runs the geometry results through the real scaling calls on generated pictures and inspects the
// bytes that come out. Dib is a zero-filled 24-bit buffer with padded rows, row 0 being the bottom
// of the picture; its View and Row pointers refer to its own storage. Since Pattern contains no
// zero byte, a zero in the output marks a place the scaler left alone. The later tests hold two
// shortcut predicates, PlacementFillsOutput and ScalingIsCopy, to what the scaler really writes.
struct Dib {
  int width, height, stride;
  std::vector<uint8_t> bits;
  Dib(int w, int h) : width(w), height(h), stride(PictureStride(w)), bits(PictureImageSize(w, h), 0) {}
  uint8_t* Row(int y) { return &bits[static_cast<size_t>(y) * stride]; }
  const uint8_t* Row(int y) const { return &bits[static_cast<size_t>(y) * stride]; }
  PictureView View() const { return PictureView{bits.data(), width, height, stride}; }
};

// Every pixel at least 16 in every channel, different per row and column.
Dib Pattern(int w, int h) {
  Dib d(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The modulo keeps values within 16 to 215, so the cast to a byte cannot wrap round to 0,
      // the value that stands for a bar.
      d.Row(y)[x * 3] = static_cast<uint8_t>(16 + x % 200);
      d.Row(y)[x * 3 + 1] = static_cast<uint8_t>(16 + y % 200);
      d.Row(y)[x * 3 + 2] = static_cast<uint8_t>(16 + (x + y) % 200);
    }
  return d;
}

bool RowIsBlack(const Dib& d, int y) {
  // Just the pixel bytes are examined; row padding does not count.
  for (int i = 0; i < d.width * 3; ++i)
    if (d.Row(y)[i] != 0) return false;
  return true;
}

bool RowHasNoBlack(const Dib& d, int y) {
  // A single zero channel fails the row, so a bar that reaches into even one pixel is noticed.
  for (int i = 0; i < d.width * 3; ++i)
    if (d.Row(y)[i] == 0) return false;
  return true;
}

TEST(PicturePath, WideInputLetterBoxedGivesTheBarsAboveAndBelow) {
  // 720 x 576 stored, shown 16:9 (pixels-per-metre as converted from a VideoInfo2 record).
  const Dib input = Pattern(720, 576);
  PictureSize square{};
  // The stored 720 x 576 is to be shown 16:9, so the height becomes 720 x 9 / 16 = 405. This has
  // to come before the placement, which works out the bars from the corrected shape.
  ASSERT_TRUE(SquarePixelSizeFromPels(720, 576, 720 * 9, 576 * 16, &square));
  ASSERT_EQ(720, square.width);
  ASSERT_EQ(405, square.height);
  Dib aspect(square.width, square.height);
  ASSERT_EQ(ResizeStatus::Ok, ScaleWholePicture(input.View(), aspect.bits.data(), square, aspect.stride, kResizeNearest));

  // Letter box on keeps the full 720 x 576, leaving 576 - 405 = 171 rows for the bars.
  const PictureSize out = ComputeOutputSize({720, 576, true, true, true, 720, 576, false, {0, 0, 0, 0}});
  ASSERT_EQ(720, out.width);
  ASSERT_EQ(576, out.height);
  const PictureRegion region = CropRegion(aspect.width, aspect.height, false, {0, 0, 0, 0});
  Dib output(out.width, out.height);
  // Half of 171 is 85.5, cut to 85, so the odd row goes to the second bar.
  const Placement placement = ComputePlacement(region.width, region.height, out, output.stride, true);
  EXPECT_DOUBLE_EQ(1.0, placement.xFactor);
  EXPECT_DOUBLE_EQ(1.0, placement.yFactor);
  ASSERT_EQ(ResizeStatus::Ok, ScaleRegionIntoOutput(aspect.View(), region, output.bits.data(), out,
                                                    output.stride, placement, InterpolationValue(0)));
  // 85 black rows first in memory (below the picture as seen), 86 last (above it).
  for (int y = 0; y < 85; ++y) ASSERT_TRUE(RowIsBlack(output, y)) << y;
  for (int y = 85; y < 490; ++y) {
    ASSERT_TRUE(RowHasNoBlack(output, y)) << y;
    // With both factors at 1.0 linear interpolation has nothing to mix, so the rows must equal the
    // source exactly, shifted by 85.
    ASSERT_EQ(0, std::memcmp(aspect.Row(y - 85), output.Row(y), static_cast<size_t>(720) * 3)) << y;
  }
  for (int y = 490; y < 576; ++y) ASSERT_TRUE(RowIsBlack(output, y)) << y;

  // Brightness runs over the bars too: black becomes 63.
  CHueSaturationLightness hsl;
  // The adjustment has to follow the scaling, as it covers the whole output and not just the
  // region the picture fills.
  ApplyPictureAdjustments(output.bits.data(), out.width, out.height, output.stride, {64, 0, 0, 0, 0}, hsl);
  EXPECT_EQ(63, output.Row(0)[0]);
  EXPECT_EQ(63, output.Row(575)[720 * 3 - 1]);
}

TEST(PicturePath, FourThreeInputGivesTheFullPictureWithoutBars) {
  PictureSize square{};
  ASSERT_TRUE(SquarePixelSizeFromPels(720, 480, 720 * 3, 480 * 4, &square));
  EXPECT_EQ(640, square.width);
  EXPECT_EQ(480, square.height);
  // The corrected picture already has the output's shape, so even with keep-aspect on there is no
  // offset.
  const Placement p = ComputePlacement(640, 480, {640, 480}, PictureStride(640), true);
  EXPECT_DOUBLE_EQ(1.0, p.xFactor);
  EXPECT_DOUBLE_EQ(1.0, p.yFactor);
  EXPECT_EQ(0u, p.offsetBytes);
}

TEST(PicturePath, CropTakesTheMarginsAsSeen) {
  // Left 10, top 20, right 30, bottom 40 on a 320 x 240 picture stored bottom-up.
  const Dib input = Pattern(320, 240);
  const PictureRegion region = CropRegion(320, 240, true, {10, 20, 30, 40});
  const PictureSize out{280, 180};
  Dib output(out.width, out.height);
  const Placement p = ComputePlacement(region.width, region.height, out, output.stride, false);
  // The region and the output are both 280 x 180, so nearest neighbour copies without scaling and
  // any difference is an error in the crop position.
  ASSERT_EQ(ResizeStatus::Ok, ScaleRegionIntoOutput(input.View(), region, output.bits.data(), out,
                                                    output.stride, p, InterpolationValue(1)));
  for (int y = 0; y < out.height; ++y)
    ASSERT_EQ(0, std::memcmp(input.Row(y + 40) + 10 * 3, output.Row(y), static_cast<size_t>(280) * 3)) << y;
}

// The factor is 360 / 240 = 1.5, so the picture is 480 columns wide and covers columns 80 to 559.
// A filter with a wide kernel, such as cubic or Lanczos, must not spill into the bars. The last
// index passes the smooth-edge flag without a base mode, and that must be accepted too.
TEST(PicturePath, EveryInterpolationIndexScalesWithinTheOutput) {
  const Dib input = Pattern(320, 240);
  for (int index = 0; index < kInterpolationCount; ++index) {
    SCOPED_TRACE(kInterpolationTable[index].text);
    // 4:3 into a 16:9 output with keep-aspect: bars left and right.
    const PictureSize out{640, 360};
    Dib output(out.width, out.height);
    const Placement p = ComputePlacement(320, 240, out, output.stride, true);
    EXPECT_EQ(80, p.offsetColumns);
    ASSERT_EQ(ResizeStatus::Ok, ScaleRegionIntoOutput(input.View(), {0, 0, 320, 240}, output.bits.data(),
                                                      out, output.stride, p, InterpolationValue(index)));
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < 80 * 3; ++x) ASSERT_EQ(0, output.Row(y)[x]) << "left bar " << y;
      for (int x = 560 * 3; x < 640 * 3; ++x) ASSERT_EQ(0, output.Row(y)[x]) << "right bar " << y;
      ASSERT_NE(0, output.Row(y)[80 * 3]) << y;
      // Source column 319 has blue 16 + 119 = 135, well away from the jump from 215 to 16 at
      // column 200, where an overshooting filter might produce a 0.
      ASSERT_NE(0, output.Row(y)[559 * 3]) << y;  // blue: a smooth ramp there
    }
  }
}

TEST(PicturePath, RefusedResizeLeavesTheOutputAlone) {
  const Dib input = Pattern(16, 16);
  Dib output(16, 16);
  const Placement p = ComputePlacement(16, 16, {16, 16}, output.stride, false);
  // Index 9 is outside the table and gives 0, so the status must be BadInterpolation. The input
  // has no zero byte, so even a partial write before the refusal would show in the output.
  EXPECT_EQ(ResizeStatus::BadInterpolation,
            ScaleRegionIntoOutput(input.View(), {0, 0, 16, 16}, output.bits.data(), {16, 16},
                                  output.stride, p, InterpolationValue(9)));
  for (uint8_t b : output.bits) ASSERT_EQ(0, b);
}

// The resizer skips blackening the output when the scaled picture writes all of it: where that
// is claimed, every byte must really be written (a stale byte would reach the encoder).
TEST(PicturePath, FillsOutputOnlyWhenEveryByteIsWritten) {
  // The last two rows are the subtle ones. A width of 322 needs 966 bytes in a stride of 968, so
  // two bytes per row stay unwritten. For 99 columns in 100 the offset (100 - 99) / 2 truncates to
  // 0, yet the last column is still a bar, so a zero offset alone does not prove a full output.
  struct Case {
    const char* what;
    int inW, inH;
    PictureRegion region;
    PictureSize out;
    bool keepAspect;
    int interpolation;
    bool fills;
  } cases[] = {
      {"same size", 640, 480, {0, 0, 640, 480}, {640, 480}, true, 0, true},
      {"halved", 640, 480, {0, 0, 640, 480}, {320, 240}, false, 1, true},
      {"enlarged, cubic", 320, 240, {0, 0, 320, 240}, {640, 480}, false, 2, true},
      {"cropped to the output", 352, 288, {8, 4, 320, 240}, {320, 240}, false, 0, true},
      {"letter box", 640, 360, {0, 0, 640, 360}, {640, 480}, true, 1, false},
      {"pillar box", 320, 240, {0, 0, 320, 240}, {640, 360}, true, 1, false},
      {"row padding", 322, 240, {0, 0, 322, 240}, {322, 240}, false, 0, false},
      {"one-column bar, no offset", 99, 100, {0, 0, 99, 100}, {100, 100}, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dib input = Pattern(c.inW, c.inH);
    // Scaled over two different fillings: a byte that differs was never written.
    Dib first(c.out.width, c.out.height), second(c.out.width, c.out.height);
    // The first buffer is zero-filled by Dib and this one holds 0xFF, so a skipped byte differs
    // between the two whatever the picture contains.
    std::fill(second.bits.begin(), second.bits.end(), uint8_t(0xFF));
    const Placement p = ComputePlacement(c.region.width, c.region.height, c.out, first.stride, c.keepAspect);
    const uint32_t interpolation = InterpolationValue(c.interpolation);
    EXPECT_EQ(c.fills, PlacementFillsOutput(input.View(), c.region, c.out, first.stride, p, interpolation));
    for (Dib* output : {&first, &second})
      ASSERT_EQ(ResizeStatus::Ok, ScaleRegionIntoOutput(input.View(), c.region, output->bits.data(), c.out,
                                                        output->stride, p, interpolation));
    if (c.fills) {
      for (size_t i = 0; i < first.bits.size(); ++i)
        ASSERT_EQ(first.bits[i], second.bits[i]) << "byte " << i << " never written";
    } else {
      // A negative answer is checked as well: some byte must really stay unwritten, so in these
      // cases the predicate is not just being cautious.
      EXPECT_NE(first.bits, second.bits);
    }
  }
}

// The resizer passes the picture on untouched where ScalingIsCopy says so: for every
// interpolation, the scaled picture must then equal the source byte for byte.
TEST(PicturePath, ScalingIsCopyOnlyWhereEveryInterpolationCopies) {
  // A copy needs the whole picture, equal sizes and rows without padding. The cropped case has
  // equal sizes and no padding but starts at column 8, so passing the input on would show the
  // wrong pixels.
  struct Case {
    const char* what;
    int inW, inH;
    PictureRegion region;
    PictureSize out;
    bool keepAspect;
    bool copy;
  } cases[] = {
      {"same size", 640, 480, {0, 0, 640, 480}, {640, 480}, true, true},
      {"same size, keep-aspect off", 64, 36, {0, 0, 64, 36}, {64, 36}, false, true},
      {"cropped", 640, 480, {8, 0, 632, 480}, {632, 480}, false, false},
      {"halved", 640, 480, {0, 0, 640, 480}, {320, 240}, false, false},
      {"row padding", 322, 240, {0, 0, 322, 240}, {322, 240}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dib input = Pattern(c.inW, c.inH);
    Dib output(c.out.width, c.out.height);
    const Placement p = ComputePlacement(c.region.width, c.region.height, c.out, output.stride, c.keepAspect);
    EXPECT_EQ(c.copy, ScalingIsCopy(input.View(), c.region, c.out, output.stride, p));
    // Where no copy is claimed nothing more is checked, since scaling is then simply carried out.
    if (!c.copy) continue;
    for (int index = 0; index < kInterpolationCount; ++index) {
      SCOPED_TRACE(kInterpolationTable[index].text);
      // Without clearing, the bytes of the previous interpolation would still match the input and
      // hide a mode that writes too little.
      std::fill(output.bits.begin(), output.bits.end(), uint8_t(0));
      ASSERT_EQ(ResizeStatus::Ok, ScaleRegionIntoOutput(input.View(), c.region, output.bits.data(), c.out,
                                                        output.stride, p, InterpolationValue(index)));
      // The comparison covers the entire buffer, which works because the cases claimed as copies
      // have no row padding.
      EXPECT_TRUE(output.bits == input.bits);
    }
  }
}

TEST(PicturePath, SmoothEdgeLetterBoxGivesTheSameBytesWhateverTheBufferHeld) {
  // 48 x 200 kept at its aspect inside 48 x 196: the picture is 47.04 columns wide, so the
  // last column is only partly covered and must not carry the buffer's old bytes.
  const Dib input = Pattern(48, 200);
  // Letter box on keeps 48 x 196 instead of shrinking the width to the picture's own shape.
  const PictureSize out = ComputeOutputSize({48, 196, true, true, true, 48, 200, false, {0, 0, 0, 0}});
  ASSERT_EQ(48, out.width);
  ASSERT_EQ(196, out.height);
  const int stride = PictureStride(out.width);
  const PictureRegion region = CropRegion(48, 200, false, {0, 0, 0, 0});
  // The factor is 196 / 200 = 0.98. The spare 0.96 column halves to 0.48 and is dropped, so the
  // offset is 0 and the whole remainder falls on the right edge.
  const Placement placement = ComputePlacement(region.width, region.height, out, stride, true);
  const uint32_t mode = kResizeLinear | kResizeSmoothEdge;
  // One buffer starts black and the other white, so any old byte that survives or is blended into
  // the edge makes the results differ.
  std::vector<uint8_t> first(PictureImageSize(out.width, out.height), 0x00);
  std::vector<uint8_t> second(first.size(), 0xFF);
  // Unlike the raw region call in the earlier tests, ScalePictureIntoOutput must give a result
  // that does not depend on the buffer's former content.
  ASSERT_EQ(ResizeStatus::Ok, ScalePictureIntoOutput(input.View(), region, first.data(), out, stride, placement, mode));
  ASSERT_EQ(ResizeStatus::Ok, ScalePictureIntoOutput(input.View(), region, second.data(), out, stride, placement, mode));
  EXPECT_TRUE(first == second);
  // The predicate has to say no here; a yes would let the blackening be skipped and the old bytes
  // show through in the last column.
  EXPECT_FALSE(PlacementFillsOutput(input.View(), region, out, stride, placement, mode));
}

}  // namespace
}  // namespace kv
