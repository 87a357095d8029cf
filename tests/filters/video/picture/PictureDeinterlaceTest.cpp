// The in-place [1 2 1] line blend.
#include "filters/video/picture/PictureDeinterlace.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kv {
namespace {

// Checks the in-place line blend against a separate model, on random rows and on hand-worked
// bytes. Blend halves each value before adding, so the sum stays within a byte, and adds a carry
// just when above and current are both odd. For 3, 5, 7 that is (1 + 3 + 1) >> 1 = 2, plus 2,
// giving 4; three times 255 gives 254.
int Blend(int above, int current, int below) {
  return (((above >> 1) + (below >> 1) + (above & current & 1)) >> 1) + (current >> 1);
}

TEST(PictureDeinterlace, KeepsTheFirstRowAndTheLastTwo) {
  const int stride = 12, height = 7;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (uint8_t& b : bits) b = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> before = bits;
  DeinterlacePicture(bits.data(), height, stride);
  for (int y : {0, height - 2, height - 1})
    for (int i = 0; i < stride; ++i) EXPECT_EQ(before[y * stride + i], bits[y * stride + i]) << y;
  // Rows 1..4 blend downwards: the row above as already blended, the row below as received.
  std::vector<uint8_t> expect = before;
  // Rows must go in ascending order, because each one reads the already blended row above from
  // expect; taking it from before would model a different filter.
  for (int y = 1; y <= height - 3; ++y)
    for (int i = 0; i < stride; ++i)
      expect[y * stride + i] = static_cast<uint8_t>(
          Blend(expect[(y - 1) * stride + i], before[y * stride + i], before[(y + 1) * stride + i]));
  EXPECT_EQ(expect, bits);
}

TEST(PictureDeinterlace, ByteValues) {
  const struct {
    int above, current, below, result;
  } cases[] = {{255, 255, 255, 254}, {10, 20, 30, 20}, {0, 255, 0, 127}, {255, 0, 255, 127},
               {1, 1, 0, 0}, {3, 5, 7, 4}, {0, 0, 0, 0}};
  for (const auto& k : cases) {
    // Three rows: only the middle one is blended.
    uint8_t bits[12] = {};
    for (int i = 0; i < 4; ++i) {
      bits[i] = static_cast<uint8_t>(k.above);
      bits[4 + i] = static_cast<uint8_t>(k.current);
      bits[8 + i] = static_cast<uint8_t>(k.below);
    }
    DeinterlacePicture(bits, 3, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(k.above, bits[i]);
      EXPECT_EQ(k.result, bits[4 + i]) << k.above << " " << k.current << " " << k.below;
      EXPECT_EQ(k.below, bits[8 + i]);
    }
  }
}

TEST(PictureDeinterlace, FewerThanThreeRowsStay) {
  uint8_t bits[8] = {1, 2, 3, 4, 200, 201, 202, 203};
  DeinterlacePicture(bits, 2, 4);
  EXPECT_EQ(200, bits[4]);
  EXPECT_EQ(1, bits[0]);
}

}  // namespace
}  // namespace kv
