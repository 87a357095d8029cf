// Brightness, contrast and hue / saturation / lightness of a finished 24-bit picture (blue,
// green, red per pixel; rows of `stride` bytes). All arithmetic is integer and exact.
#pragma once

#include <cstdint>

namespace kv {

// The five adjustment values, each used in -255..255 (brightness, contrast, saturation and
// gamma are clamped to it); 0 turns an adjustment off.
struct PictureAdjustments {
  int brightness;
  int contrast;
  int hue;         // only its low 8 bits count
  int saturation;
  int gamma;       // lightness
};

// T[v] moves v toward 255 by b/256 of the remaining distance (b > 0) or scales it toward 0.
void BuildBrightnessTable(int brightness, uint8_t table[256]);
// Every pixel's three bytes through the table; the row padding is left alone.
void ApplyBrightness(uint8_t* bits, int width, int height, int stride, int brightness);

// One byte through the contrast: away from 128 (c > 0, clamped to 0..255) or toward it
// without crossing it (c < 0).
uint8_t ContrastByte(uint8_t value, int contrast);
// Every byte of every row, the row padding included.
void ApplyContrast(uint8_t* bits, int height, int stride, int contrast);

// Hue offset in 1/1530 of a turn (0..1529) from the low 8 bits of hue.
int HueOffset(int hue);

// The hue / saturation / lightness pass with its tables. Each filter owns one, so resizers
// streaming at once never share the tables that depend on saturation and gamma.
class CHueSaturationLightness {
 public:
  // Saturation and gamma are taken within -255..255 (values outside are clamped; beyond that
  // range the tables would be indexed past their ends).
  void Apply(uint8_t* bits, int width, int height, int stride, int hue, int saturation, int gamma);

  // The tables for (saturation, gamma), rebuilt only when either differs from the last pair.
  void Prepare(int saturation, int gamma);
  int S(int c) const { return m_S[c]; }
  int L(int i) const { return m_L[i]; }
  int M(int i) const { return m_M[i]; }
  int BuildCount() const { return m_builds; }

 private:
  bool m_built = false;
  int m_saturation = 0;
  int m_gamma = 0;
  int m_builds = 0;
  int32_t m_S[256] = {};
  int32_t m_L[512] = {};
  int32_t m_M[512] = {};
};

// The passes of a finished output picture in their order: brightness when non-zero, contrast
// when non-zero, hue / saturation / lightness when any of the three is non-zero.
void ApplyPictureAdjustments(uint8_t* bits, int width, int height, int stride,
                             const PictureAdjustments& values, CHueSaturationLightness& hsl);

}  // namespace kv
