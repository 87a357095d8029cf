// Strides, output size, crop region, placement with bars, square pixels and the preview fit.
#include "filters/video/picture/PictureGeometry.h"

#include "platform/resize/Resize.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks the arithmetic that turns stored sizes and user settings into strides, crop regions,
// output sizes, bar offsets and preview rectangles. The tables share one pattern: valid rows pin
// the rounding, and unusable input must give zero, false or the whole picture instead of a wrapped
// number. A stride is width x 3 rounded up to 4, so 405 gives 1215 and then 1216. Rows are counted
// from the bottom of the picture, which is why a crop region's y is the bottom margin.
TEST(PictureGeometry, StrideAndImageSize) {
  const struct {
    int width;
    int stride;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {320, 960}, {405, 1216}, {720, 2160},
               {0, 0}, {-4, 0}, {kMaxPictureSide + 1, 0}};
  for (const auto& k : cases) EXPECT_EQ(k.stride, PictureStride(k.width)) << k.width;
  EXPECT_EQ(2160u * 576u, PictureImageSize(720, 576));
  EXPECT_EQ(0u, PictureImageSize(720, 0)) << "a zero height has no image size";
  EXPECT_EQ(0u, PictureImageSize(-720, 576));
  EXPECT_EQ(0u, PictureImageSize(1 << 30, 1 << 30)) << "no 32-bit overflow";
}

// The margins are ordered left, top, right, bottom and the region x, y, width, height.
struct CropCase {
  const char* name;
  int width, height;
  bool enabled;
  CropMargins crop;
  PictureRegion expect;
};

// Margins 10, 20, 30, 40 on 320 x 240 leave 320 - 40 = 280 by 240 - 60 = 180, starting at x = 10
// and y = 40. If a margin is negative or a pair leaves no pixel, the whole picture is returned, so
// a caller always gets at least one pixel in these cases. The huge margins would wrap to a small
// sum in 32-bit arithmetic and look valid.
TEST(PictureGeometry, CropRegionTable) {
  const CropCase cases[] = {
      {"8 all round", 320, 240, true, {8, 8, 8, 8}, {8, 8, 304, 224}},
      {"y origin is the bottom margin", 320, 240, true, {10, 20, 30, 40}, {10, 40, 280, 180}},
      {"off", 320, 240, false, {8, 8, 8, 8}, {0, 0, 320, 240}},
      {"left plus right is the width", 320, 240, true, {160, 0, 160, 0}, {0, 0, 320, 240}},
      {"top plus bottom is the height", 320, 240, true, {0, 100, 0, 140}, {0, 0, 320, 240}},
      {"left alone is the width", 320, 240, true, {320, 0, 0, 0}, {0, 0, 320, 240}},
      {"negative margin", 320, 240, true, {-8, 0, 8, 0}, {0, 0, 320, 240}},
      {"huge margins do not overflow", 320, 240, true, {0x7FFFFFFF, 0, 0x7FFFFFFF, 0}, {0, 0, 320, 240}},
      {"one pixel left", 320, 240, true, {319, 0, 0, 239}, {319, 239, 1, 1}},
  };
  for (const CropCase& k : cases) {
    SCOPED_TRACE(k.name);
    const PictureRegion r = CropRegion(k.width, k.height, k.enabled, k.crop);
    EXPECT_EQ(k.expect.x, r.x);
    EXPECT_EQ(k.expect.y, r.y);
    EXPECT_EQ(k.expect.width, r.width);
    EXPECT_EQ(k.expect.height, r.height);
  }
}

struct OutputCase {
  const char* name;
  OutputSizeRequest request;
  PictureSize expect;
};

// The size shrinks to the input's ratio just when keep-aspect is on, letter box is off and the
// input is connected with a usable size. The side that is too long is cut, truncated, then rounded
// up to 4 for the width or 2 for the height: 100 wide at 300:101 gives 33.67, then 33, then 34. A
// crop changes the ratio first: 576 - 144 = 432 rows, and 640 x 432 / 720 = 384. At 8000:1 the
// height truncates to 0 and is raised to 2.
TEST(PictureGeometry, OutputSizeTable) {
  const CropMargins none{0, 0, 0, 0};
  const OutputCase cases[] = {
      {"keep aspect without letter box", {640, 480, true, false, true, 640, 360, false, none}, {640, 360}},
      {"keep aspect with letter box keeps the size", {640, 480, true, true, true, 640, 360, false, none}, {640, 480}},
      {"letter box alone has no effect", {640, 480, false, true, true, 640, 360, false, none}, {640, 480}},
      {"zero takes the input's size", {0, 0, true, true, true, 720, 576, false, none}, {720, 576}},
      {"width limited by the ratio", {640, 240, true, false, true, 720, 576, false, none}, {300, 240}},
      // 320 x 240 at 16:9 -> trunc(320 / 1.777...) = 180.
      {"height limited by the ratio", {320, 240, true, false, true, 1920, 1080, false, none}, {320, 180}},
      // Ratio 4:3 of 704 x 528 -> width trunc(200 x 1.3333) = 266, rounded up to 268.
      {"rounded up to 4 and 2", {400, 200, true, false, true, 704, 528, false, none}, {268, 200}},
      {"odd height rounded up", {100, 100, true, false, true, 300, 101, false, none}, {100, 34}},
      {"crop enters the ratio", {640, 480, true, false, true, 720, 576, true, {0, 72, 0, 72}}, {640, 384}},
      {"crop that does not fit is ignored", {640, 480, true, false, true, 720, 576, true, {720, 0, 0, 0}}, {600, 480}},
      {"not connected: as configured", {640, 480, true, false, false, 0, 0, false, none}, {640, 480}},
      {"input without height: as configured", {640, 480, true, false, true, 640, 0, false, none}, {640, 480}},
      {"extreme ratio keeps a picture", {320, 240, true, false, true, 16000, 2, false, none}, {320, 2}},
  };
  for (const OutputCase& k : cases) {
    SCOPED_TRACE(k.name);
    const PictureSize s = ComputeOutputSize(k.request);
    EXPECT_EQ(k.expect.width, s.width);
    EXPECT_EQ(k.expect.height, s.height);
  }
}

struct PlacementCase {
  const char* name;
  int regionW, regionH;
  PictureSize out;
  bool keepAspect;
  double fx, fy;
  int columns, rows;
};

// With keep-aspect both factors are the smaller of the two ratios, and half of the unused space,
// fraction dropped, becomes the offset. For 304 x 224 in 320 x 240 the factor is 320 / 304, the
// picture is 235.8 rows high, and 4.2 / 2 gives 2. For 716 x 576 in 720 x 576 the ratios 1.243 and
// 1.25 count as equal, so the picture is stretched slightly instead of getting thin bars.
TEST(PictureGeometry, PlacementTable) {
  const PlacementCase cases[] = {
      {"letter box rows", 720, 405, {720, 576}, true, 1.0, 1.0, 0, 85},
      {"pillar box columns", 720, 576, {1024, 576}, true, 1.0, 1.0, 152, 0},
      {"fills without keep aspect", 320, 240, {640, 480}, false, 2.0, 2.0, 0, 0},
      {"no bars for the same ratio", 640, 480, {640, 480}, true, 1.0, 1.0, 0, 0},
      {"within the tolerance", 716, 576, {720, 576}, true, 720.0 / 716.0, 1.0, 0, 0},
      {"stretch without keep aspect", 720, 405, {720, 576}, false, 1.0, 576.0 / 405.0, 0, 0},
      {"crop region letter box", 304, 224, {320, 240}, true, 320.0 / 304.0, 320.0 / 304.0, 0, 2},
      {"remainder dropped", 300, 100, {301, 202}, true, 301.0 / 300.0, 301.0 / 300.0, 0, 50},
  };
  for (const PlacementCase& k : cases) {
    SCOPED_TRACE(k.name);
    const int stride = PictureStride(k.out.width);
    const Placement p = ComputePlacement(k.regionW, k.regionH, k.out, stride, k.keepAspect);
    EXPECT_DOUBLE_EQ(k.fx, p.xFactor);
    EXPECT_DOUBLE_EQ(k.fy, p.yFactor);
    EXPECT_EQ(k.columns, p.offsetColumns);
    EXPECT_EQ(k.rows, p.offsetRows);
    // The byte offset must use the output's padded stride for rows and 3 bytes for columns: 85
    // rows of 2160 bytes give 183600.
    EXPECT_EQ(static_cast<size_t>(k.columns) * 3 + static_cast<size_t>(k.rows) * stride, p.offsetBytes);
  }
}

struct SquareCase {
  const char* name;
  int width, height;
  int32_t xPels, yPels;
  bool applies;
  PictureSize expect;
};

// The shown ratio is width x yPels to height x xPels. For 640 x 480 with 2835 and 3780 that is
// 1.778, so the height drops to 360. A side is shrunk and not enlarged, and the width is rounded
// down to 4: 482 x 4 / 3 = 642.67 becomes 640.
TEST(PictureGeometry, SquarePixelTable) {
  const SquareCase cases[] = {
      // Converted 4:3 record: X = 720 x 3, Y = 480 x 4; the width shrinks to 480 x 4 / 3.
      {"720x480 at 4:3", 720, 480, 720 * 3, 480 * 4, true, {640, 480}},
      // Converted 16:9 record: X = 720 x 9, Y = 576 x 16; the height shrinks to 720 x 9 / 16.
      {"720x576 at 16:9", 720, 576, 720 * 9, 576 * 16, true, {720, 405}},
      {"equal values", 320, 240, 2835, 2835, false, {0, 0}},
      {"no values", 640, 480, 0, 0, false, {0, 0}},
      {"vertical value missing", 640, 480, 2835, 0, false, {0, 0}},
      // Physical resolution with pixels 4:3 wider than tall: shown 16:9, height shrinks to 360.
      {"physical 2835 by 3780", 640, 480, 2835, 3780, true, {640, 360}},
      // Pixels taller than wide: the width shrinks (640 x 2835 / 3780 = 480); nothing grows.
      {"physical 3780 by 2835", 640, 480, 3780, 2835, true, {480, 480}},
      {"width rounded down to 4", 720, 482, 720 * 3, 482 * 4, true, {640, 482}},
      {"1:1 shown as 1:1 after all", 480, 480, 480, 480, false, {0, 0}},
  };
  for (const SquareCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Starting from zero also shows that a refused conversion leaves the result untouched, since
    // those rows expect {0, 0}.
    PictureSize s{0, 0};
    EXPECT_EQ(k.applies, SquarePixelSizeFromPels(k.width, k.height, k.xPels, k.yPels, &s));
    EXPECT_EQ(k.expect.width, s.width);
    EXPECT_EQ(k.expect.height, s.height);
    if (k.applies) {
      EXPECT_LE(s.width, k.width);
      EXPECT_LE(s.height, k.height);
    }
  }
  PictureSize s{0, 0};
  EXPECT_TRUE(SquarePixelSize(720, 576, 16, 9, &s));
  EXPECT_EQ(405, s.height);
  EXPECT_FALSE(SquarePixelSize(720, 576, 5, 4, &s)) << "720 x 576 is already 5:4";
  // 480 / 1000 is less than one column, so the call must refuse instead of returning an empty
  // picture.
  EXPECT_FALSE(SquarePixelSize(4, 480, 1, 1000, &s)) << "a width that would round to 0";
}

// The picture is scaled to touch two sides of the area and centred with fractions dropped. In 300
// x 100 a 320 x 240 picture becomes 133 x 100, and (300 - 133) / 2 gives x = 83. The negative
// height counts by its size, while a zero side in either argument is refused.
TEST(PictureGeometry, PreviewFitTable) {
  const struct {
    PictureSize area, picture;
    PreviewFit expect;
  } cases[] = {
      {{200, 200}, {320, 240}, {200, 150, 0, 25}},
      {{200, 200}, {240, 320}, {150, 200, 25, 0}},
      {{320, 240}, {640, 480}, {320, 240, 0, 0}},
      {{300, 100}, {320, -240}, {133, 100, 83, 0}},
  };
  for (const auto& k : cases) {
    PreviewFit f{};
    ASSERT_TRUE(FitPreview(k.area, k.picture, &f));
    EXPECT_EQ(k.expect.width, f.width);
    EXPECT_EQ(k.expect.height, f.height);
    EXPECT_EQ(k.expect.x, f.x);
    EXPECT_EQ(k.expect.y, f.y);
  }
  PreviewFit f{};
  EXPECT_FALSE(FitPreview({200, 200}, {320, 0}, &f));
  EXPECT_FALSE(FitPreview({0, 200}, {320, 240}, &f));
}

// The list position differs from the flag value: index 0 is linear with value 2, and index 1 is
// nearest neighbour with value 1. Reordering the table would change what an index selects. Indexes
// outside the table give 0, which the resize step refuses as an interpolation.
TEST(PictureGeometry, InterpolationTable) {
  const uint32_t expect[kInterpolationCount] = {2, 1, 4, 8, 16, 0x80000000u};
  const char* texts[kInterpolationCount] = {"IPPI_INTER_LINEAR", "IPPI_INTER_NN", "IPPI_INTER_CUBIC",
                                            "IPPI_INTER_SUPER", "IPPI_INTER_LANCZOS", "IPPI_SMOOTH_EDGE"};
  for (int i = 0; i < kInterpolationCount; ++i) {
    EXPECT_EQ(expect[i], InterpolationValue(i));
    EXPECT_STREQ(texts[i], kInterpolationTable[i].text);
  }
  EXPECT_EQ(0u, InterpolationValue(6));
  EXPECT_EQ(0u, InterpolationValue(-1));
  EXPECT_EQ(static_cast<uint32_t>(kResizeLinear), InterpolationValue(0));
}

}  // namespace
}  // namespace kv
