// Brightness, contrast and hue / saturation / lightness on 24-bit pictures.
#include "filters/video/picture/PictureAdjust.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace kv {
namespace {

// Pins the byte results of the brightness, contrast and hue / saturation / lightness passes, first
// each alone and then through ApplyPictureAdjustments. Tables of hand-worked values cover the
// arithmetic, and small buffers with marked padding show which bytes a pass may write.
// CHueSaturationLightness holds lookup tables built for one saturation and gamma pair, so the
// later tests check when those tables are rebuilt and that two owners on two threads do not mix
// them. Pixels are stored blue, green, red.
struct ByteCase {
  int value;
  uint8_t in;
  uint8_t out;
};

// The expected bytes move the input by value/256 of its distance to white, or to black for a
// negative value, and drop the fraction. For 64 on 100: 155 x 64 / 256 = 38.75, so 138. For -64 on
// 200: 200 - 50 = 150. A value of 255 therefore stops at 254 for black instead of reaching 255.
TEST(PictureAdjust, BrightnessTable) {
  const ByteCase cases[] = {
      {255, 0, 254},   {255, 255, 255}, {-255, 255, 1}, {-255, 0, 0},
      {64, 0, 63},     {64, 100, 138},  {-64, 200, 150}, {1, 0, 0},
      {128, 128, 191}, {-128, 128, 64},
  };
  for (const ByteCase& k : cases) {
    uint8_t table[256];
    BuildBrightnessTable(k.value, table);
    EXPECT_EQ(k.out, table[k.in]) << "brightness " << k.value << " on " << int(k.in);
  }
}

// The rows agree with scaling the distance from 128 by 1 + value/128 and limiting the result to a
// byte. For 64 on 200: 72 x 1.5 = 108, giving 236. For 128 on 192: 128 + 128 = 256, held at 255.
// At -128 the factor is 0, and -255 must give the same flat 128 instead of inverting the picture.
TEST(PictureAdjust, ContrastTable) {
  const ByteCase cases[] = {
      {128, 64, 0},   {128, 192, 255}, {-255, 0, 128}, {-255, 255, 128},
      {64, 64, 32},   {64, 200, 236},  {-64, 0, 64},   {-64, 255, 191},
      {255, 127, 126}, {255, 128, 128}, {1, 0, 0},      {-1, 0, 1},
  };
  for (const ByteCase& k : cases)
    EXPECT_EQ(k.out, ContrastByte(k.in, k.value)) << "contrast " << k.value << " on " << int(k.in);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(128, ContrastByte(static_cast<uint8_t>(v), -128)) << v;
}

// Hues that are 256 apart must share an offset: -1 and 511 both give the 1524 of 255, and -128
// gives the 764 of 128. A negative or oversized hue thus wraps around the circle instead of being
// clamped.
TEST(PictureAdjust, HueOffsetTable) {
  const struct {
    int hue;
    int offset;
  } cases[] = {
      {0, 0}, {255, 1524}, {-1, 1524}, {85, 508}, {43, 256}, {1, 6}, {128, 764}, {-128, 764}, {511, 1524},
  };
  for (const auto& k : cases) EXPECT_EQ(k.offset, HueOffset(k.hue)) << "hue " << k.hue;
}

TEST(PictureAdjust, BrightnessLeavesRowPaddingAlone) {
  // Two pixels per row, stride 8: bytes 6 and 7 of each row are padding.
  std::vector<uint8_t> bits(16, 0);
  ApplyBrightness(bits.data(), 2, 2, 8, 64);
  // Black becomes 63 at brightness 64, so a written byte is told apart from padding, which stays
  // 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(i % 8 < 6 ? 63 : 0, bits[i]) << i;
}

TEST(PictureAdjust, ContrastIncludesRowPadding) {
  std::vector<uint8_t> bits(16, 64);
  // Contrast is given no width, just 2 rows of 8 bytes, so it cannot tell padding from pixels. At
  // 128 a byte of 64 becomes 0, which makes every byte of the buffer show that it was reached.
  ApplyContrast(bits.data(), 2, 8, 128);
  for (uint8_t b : bits) EXPECT_EQ(0, b);
}

struct HslCase {
  const char* name;
  int hue, saturation, gamma;
  uint8_t in[3];   // blue, green, red
  uint8_t out[3];
};

TEST(PictureAdjust, HueSaturationLightnessTable) {
  const HslCase cases[] = {
      // One third of a turn takes red to green; s = 0 scales the chroma by 255/256.
      {"red turned a third", 85, 0, 0, {0, 0, 255}, {0, 254, 3}},
      // A sixth of a turn takes blue toward magenta.
      {"blue turned a sixth", 43, 0, 0, {255, 0, 0}, {253, 0, 254}},
      {"full saturation keeps pure red", 0, 255, 0, {0, 0, 255}, {0, 0, 255}},
      {"no saturation gives the mid grey", 0, -255, 0, {50, 100, 200}, {125, 125, 125}},
      {"lighter grey", 0, 0, 128, {100, 100, 100}, {177, 177, 177}},
      {"darker grey", 0, 0, -128, {100, 100, 100}, {50, 50, 50}},
      {"white stays white at no lightness change", 0, 1, 0, {255, 255, 255}, {255, 255, 255}},
  };
  for (const HslCase& k : cases) {
    SCOPED_TRACE(k.name);
    CHueSaturationLightness hsl;
    // One pixel with a stride of 4 leaves one padding byte. The 0x77 marker there reveals a pass
    // that writes four bytes per pixel.
    uint8_t pixel[4] = {k.in[0], k.in[1], k.in[2], 0x77};
    hsl.Apply(pixel, 1, 1, 4, k.hue, k.saturation, k.gamma);
    EXPECT_EQ(k.out[0], pixel[0]);
    EXPECT_EQ(k.out[1], pixel[1]);
    EXPECT_EQ(k.out[2], pixel[2]);
    EXPECT_EQ(0x77, pixel[3]) << "padding written";
  }
}

// Prepare is called in a fixed sequence because BuildCount accumulates: one build for (0, 0), none
// for its repeat, then one for each new pair, which makes 3 by the time (255, -255) is checked. L
// is indexed up to 511, twice the byte range.
TEST(PictureAdjust, HslTablesFollowSaturationAndGamma) {
  CHueSaturationLightness hsl;
  hsl.Prepare(0, 0);
  EXPECT_EQ(254, hsl.S(255));
  for (int i = 0; i < 512; i += 37) EXPECT_EQ(i, hsl.L(i)) << "gamma 0 leaves L[i] = i";
  EXPECT_EQ(255, hsl.M(256));
  hsl.Prepare(0, 0);
  EXPECT_EQ(1, hsl.BuildCount()) << "same pair reuses the tables";
  hsl.Prepare(255, 0);
  EXPECT_EQ(508, hsl.S(255));
  hsl.Prepare(255, -255);
  EXPECT_EQ(3, hsl.BuildCount());
  EXPECT_EQ(2, hsl.L(511));  // d = 1: (511 + 128) >> 8
  hsl.Prepare(255, 255);
  EXPECT_EQ(509, hsl.L(0));  // 511 - ((511 + 128) >> 8)
}

TEST(PictureAdjust, OutOfRangeSaturationAndGammaAreClamped) {
  // Beyond -255..255 the tables would be indexed past their ends; the values act as the limit.
  const uint8_t colours[][3] = {{0, 0, 255}, {10, 200, 30}, {255, 255, 255}, {0, 0, 0}, {90, 91, 250}};
  for (const auto& c : colours) {
    uint8_t a[3] = {c[0], c[1], c[2]};
    uint8_t b[3] = {c[0], c[1], c[2]};
    // Two fresh objects, so neither result can come from tables the other call has built.
    CHueSaturationLightness x, y;
    x.Apply(a, 1, 1, 3, 7, -9000, 9000);
    y.Apply(b, 1, 1, 3, 7, -255, 255);
    EXPECT_EQ(0, std::memcmp(a, b, 3));
  }
}

// A grey has no chroma, so turning the hue by 100 and raising the saturation by 200 has nothing to
// act on. With gamma 0 each level must come back exactly, without a rounding step.
TEST(PictureAdjust, GreyKeepsOnlyTheLightnessChange) {
  CHueSaturationLightness hsl;
  for (int v = 0; v < 256; v += 15) {
    uint8_t p[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
    hsl.Apply(p, 1, 1, 3, 100, 200, 0);
    EXPECT_EQ(v, p[0]);
    EXPECT_EQ(v, p[1]);
    EXPECT_EQ(v, p[2]);
  }
}

TEST(PictureAdjust, PassesRunInOrderAndOnlyWhenSet) {
  CHueSaturationLightness hsl;
  std::vector<uint8_t> bits = {10, 130, 250, 0};
  ApplyPictureAdjustments(bits.data(), 1, 1, 4, PictureAdjustments{0, 0, 0, 0, 0}, hsl);
  EXPECT_EQ((std::vector<uint8_t>{10, 130, 250, 0}), bits);
  EXPECT_EQ(0, hsl.BuildCount()) << "no third pass with hue, saturation and gamma 0";
  // Brightness 64 first (10 -> 71, 130 -> 161, 250 -> 251), then contrast 128 on those.
  ApplyPictureAdjustments(bits.data(), 1, 1, 4, PictureAdjustments{64, 128, 0, 0, 0}, hsl);
  EXPECT_EQ(ContrastByte(71, 128), bits[0]);
  EXPECT_EQ(ContrastByte(161, 128), bits[1]);
  EXPECT_EQ(ContrastByte(251, 128), bits[2]);
  EXPECT_EQ(ContrastByte(0, 128), bits[3]) << "contrast reaches the padding";
}

TEST(PictureAdjust, FiltersWithDifferentValuesDoNotDisturbEachOther) {
  // A picture of every colour step, adjusted by two owners at once with different values.
  std::vector<uint8_t> picture;
  for (int i = 0; i < 64 * 64; ++i) {
    // The odd multipliers 7, 13 and 29 make each channel run through all 256 byte values as the
    // product wraps.
    picture.push_back(static_cast<uint8_t>(i * 7));
    picture.push_back(static_cast<uint8_t>(i * 13));
    picture.push_back(static_cast<uint8_t>(i * 29));
  }
  const PictureAdjustments first{0, 0, 40, -100, 60};
  const PictureAdjustments second{0, 0, -90, 180, -30};
  auto adjust = [&](const PictureAdjustments& v, int rounds) {
    // Each call owns its tables and its output and just reads the shared picture, so the two
    // threads need no lock.
    CHueSaturationLightness hsl;
    std::vector<uint8_t> out;
    for (int r = 0; r < rounds; ++r) {
      // Every round starts from the untouched picture; otherwise the adjustments would pile up and
      // 50 rounds could not match one.
      out = picture;
      ApplyPictureAdjustments(out.data(), 64, 64, 64 * 3, v, hsl);
    }
    return out;
  };
  const std::vector<uint8_t> expectFirst = adjust(first, 1);
  const std::vector<uint8_t> expectSecond = adjust(second, 1);
  // If both settings gave the same picture, mixed-up tables would go unnoticed below.
  ASSERT_NE(expectFirst, expectSecond);
  std::vector<uint8_t> gotFirst, gotSecond;
  std::thread a([&] { gotFirst = adjust(first, 50); });
  std::thread b([&] { gotSecond = adjust(second, 50); });
  a.join();
  b.join();
  EXPECT_EQ(expectFirst, gotFirst);
  EXPECT_EQ(expectSecond, gotSecond);
}

}  // namespace
}  // namespace kv
