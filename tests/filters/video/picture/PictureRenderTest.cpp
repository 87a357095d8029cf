// The whole picture path of one input picture through CPicturePath.
#include "filters/video/picture/PictureDeinterlace.h"
#include "filters/video/picture/PicturePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kv {
namespace {

// Renders patterned frames through CPicturePath and compares the output bytes, the reported source
// size and the placement with values worked out by hand. Pattern fills a Frame, Input and Settings
// turn it into a request, and Render writes into a separate output buffer, usually a second Frame.
// Rows are counted in memory order, so row 0 is the bottom line of the picture. Input carries a
// bare pointer into the Frame's vector, so that Frame has to outlive the Render call.
struct Frame {
  int width, height, stride;
  std::vector<uint8_t> bits;
  Frame(int w, int h, uint8_t fill = 0)
      : width(w), height(h), stride(PictureStride(w)), bits(PictureImageSize(w, h), fill) {}
  uint8_t* Row(int y) { return &bits[static_cast<size_t>(y) * stride]; }
  const uint8_t* Row(int y) const { return &bits[static_cast<size_t>(y) * stride]; }
};

// Every pixel at least 16 in every channel; rows and columns distinguishable.
Frame Pattern(int w, int h) {
  Frame f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The moduli keep the sums inside a byte: the largest values are 226, 238 and 242, so
      // nothing wraps to 0 and passes for a black bar.
      f.Row(y)[x * 3] = static_cast<uint8_t>(16 + x % 211);
      f.Row(y)[x * 3 + 1] = static_cast<uint8_t>(16 + y % 223);
      f.Row(y)[x * 3 + 2] = static_cast<uint8_t>(16 + (x * 7 + y) % 227);
    }
  return f;
}

// Takes the Frame by non-const reference because Render may change the input pixels, as it does
// when deinterlacing. With both pixels-per-metre values left at 0 the picture keeps its stored
// size.
PictureInput Input(Frame& f, int32_t xPels = 0, int32_t yPels = 0) {
  return PictureInput{f.bits.data(), f.bits.size(), f.width, f.height, xPels, yPels};
}

PicturePathSettings Settings(int w, int h, bool keepAspect) {
  PicturePathSettings s{};
  s.output = PictureSize{w, h};
  s.keepAspect = keepAspect;
  return s;
}

// Walks from start in direction step and stops at the first row holding a non-zero byte. Stride
// padding is not looked at, and a wholly black frame counted from either edge gives its full
// height.
int BlackRowsFrom(const Frame& f, int start, int step) {
  int n = 0;
  for (int y = start; y >= 0 && y < f.height; y += step, ++n)
    for (int i = 0; i < f.width * 3; ++i)
      if (f.Row(y)[i] != 0) return n;
  return n;
}

TEST(PictureRender, WideLetterBoxHas85RowsBelowAnd86Above) {
  Frame in = Pattern(720, 576);
  // The 0xEE fill makes the bars count as black only if Render really writes them.
  Frame out(720, 576, 0xEE);
  CPicturePath path;
  // The densities 6480 and 9216 make the picture 1/9 by 1/16 metre, which is 16:9, so 720 columns
  // need 720 * 9 / 16 = 405 rows. That leaves 576 - 405 = 171 bar rows; halving rounds down to 85
  // below, and the odd row goes above.
  ASSERT_EQ(PicturePathStatus::Ok,
            path.Render(Input(in, 720 * 9, 576 * 16), out.bits.data(), out.bits.size(), Settings(720, 576, true)));
  EXPECT_EQ(720, path.SourceSize().width);
  EXPECT_EQ(405, path.SourceSize().height);
  EXPECT_EQ(85, BlackRowsFrom(out, 0, 1)) << "first in memory: below the picture";
  EXPECT_EQ(86, BlackRowsFrom(out, 575, -1)) << "last in memory: above the picture";
}

TEST(PictureRender, BrightnessReachesTheBars) {
  Frame in = Pattern(720, 576);
  Frame out(720, 576);
  PicturePathSettings s = Settings(720, 576, true);
  s.adjustments.brightness = 64;
  CPicturePath path;
  ASSERT_EQ(PicturePathStatus::Ok, path.Render(Input(in, 720 * 9, 576 * 16), out.bits.data(), out.bits.size(), s));
  EXPECT_EQ(63, out.Row(0)[0]);
  EXPECT_EQ(63, out.Row(575)[100]);
  // Inside the picture: the brightness table of the nearest-sampled source pixel.
  uint8_t table[256];
  BuildBrightnessTable(64, table);
  // Row 85 is the first picture row after bar rows 0 to 84, and it samples source row 0, whose
  // first byte is 16.
  EXPECT_EQ(table[in.Row(0)[0]], out.Row(85)[0]);
}

TEST(PictureRender, CropWithoutScalingCopiesTheRegion) {
  Frame in = Pattern(320, 240);
  Frame out(304, 224);
  PicturePathSettings s = Settings(304, 224, false);
  s.cropEnabled = true;
  s.crop = CropMargins{8, 8, 8, 8};
  s.interpolation = 2;  // cubic: at 1.0 every mode copies
  CPicturePath path;
  ASSERT_EQ(PicturePathStatus::Ok, path.Render(Input(in), out.bits.data(), out.bits.size(), s));
  // Skips 8 rows and 8 pixels of 3 bytes, hence the 24. Rows are compared one by one because the
  // strides differ, 960 bytes in and 912 out.
  for (int y = 0; y < 224; ++y) ASSERT_EQ(0, std::memcmp(in.Row(y + 8) + 24, out.Row(y), 304 * 3)) << y;
}

TEST(PictureRender, DeinterlaceBlendsTheInputBeforeScaling) {
  Frame in = Pattern(64, 48);
  // This deep copy must be taken before Render, which overwrites the pixels of the original.
  Frame blended = in;
  DeinterlacePicture(blended.bits.data(), 48, blended.stride);
  Frame out(64, 48);
  PicturePathSettings s = Settings(64, 48, false);
  s.deinterlace = true;
  CPicturePath path;
  ASSERT_EQ(PicturePathStatus::Ok, path.Render(Input(in), out.bits.data(), out.bits.size(), s));
  EXPECT_EQ(blended.bits, out.bits);
  EXPECT_EQ(blended.bits, in.bits) << "blended in place";
}

TEST(PictureRender, SquarePictureFollowsInputSizeChanges) {
  // Large, small, large again: the square-pixel picture must grow back (under ASan an
  // undersized buffer fails here).
  CPicturePath path;
  // 720 * 9 / 16 is 405 and 352 * 9 / 16 is 198. Both shrink to about 180 rows at width 320, so
  // the bar offset is 30 each time, even if the floating-point product truncates to 179.
  const struct {
    int w, h;
    int squareH;
  } inputs[] = {{720, 576, 405}, {352, 288, 198}, {720, 576, 405}};
  for (const auto& k : inputs) {
    Frame in = Pattern(k.w, k.h);
    Frame out(320, 240);
    ASSERT_EQ(PicturePathStatus::Ok, path.Render(Input(in, k.w * 9, k.h * 16), out.bits.data(),
                                                 out.bits.size(), Settings(320, 240, true)));
    EXPECT_EQ(k.squareH, path.SourceSize().height);
    // 16:9 into 4:3 with keep-aspect: bars of (240 - trunc(h * 320 / w)) / 2 rows.
    EXPECT_EQ((240 - static_cast<int>(k.squareH * (320.0 / k.w))) / 2, path.LastPlacement().offsetRows);
  }
  path.Reset();
}

TEST(PictureRender, RefusesWhatDoesNotFitAndWritesNothing) {
  Frame in = Pattern(64, 48);
  const struct {
    const char* name;
    size_t inSize;
    PictureSize outSize;
    size_t outBytes;
    int interpolation;
    PicturePathStatus expect;
  } cases[] = {
      {"output buffer one byte short", in.bits.size(), {64, 48}, PictureImageSize(64, 48) - 1, 0, PicturePathStatus::BadOutput},
      {"output larger than its buffer", in.bits.size(), {128, 96}, PictureImageSize(64, 48), 0, PicturePathStatus::BadOutput},
      {"output without height", in.bits.size(), {64, 0}, PictureImageSize(64, 48), 0, PicturePathStatus::BadOutput},
      {"input shorter than its rows", in.bits.size() - 1, {64, 48}, PictureImageSize(64, 48), 0, PicturePathStatus::BadInput},
      {"interpolation 6", in.bits.size(), {64, 48}, PictureImageSize(64, 48), 6, PicturePathStatus::BadInterpolation},
      {"interpolation -1", in.bits.size(), {64, 48}, PictureImageSize(64, 48), -1, PicturePathStatus::BadInterpolation},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The buffer is sized for the largest output in the table, while Render is told only outBytes.
    // A write past the stated size therefore still lands in this vector and shows up as a changed
    // byte.
    std::vector<uint8_t> out(PictureImageSize(128, 96), 0x5C);
    PictureInput input{in.bits.data(), k.inSize, 64, 48, 0, 0};
    PicturePathSettings s = Settings(k.outSize.width, k.outSize.height, false);
    s.interpolation = k.interpolation;
    CPicturePath path;
    EXPECT_EQ(k.expect, path.Render(input, out.data(), k.outBytes, s));
    for (uint8_t b : out) ASSERT_EQ(0x5C, b);
  }
}

}  // namespace
}  // namespace kv
