/*
 * Changes the colours of a picture in place with integer arithmetic. Brightness and contrast each
 * reduce to a 256-entry byte table, while the third pass splits each pixel into hue, chroma and
 * lightness, remaps these through tables and rebuilds the pixel. The saturation and gamma tables
 * stay in the CHueSaturationLightness object from one picture to the next, and Apply refreshes
 * them through Prepare, so one object must not serve two threads at once. ApplyPictureAdjustments
 * chains the passes, each working on the result of the one before.
 */
#include "filters/video/picture/PictureAdjust.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace kv {
namespace {

int ClampAdjustment(int v) { return std::min(std::max(v, -255), 255); }

// The reciprocal of the chroma (16.16, scaled by 255) and a byte repeated in a 24-bit word;
// fixed, built once and shared read-only.
struct FixedTables {
  int32_t reciprocal[256];
  int32_t replicate[256];
  FixedTables() {
    reciprocal[0] = 0;
    // Multiplying by this and shifting right by 16 gives about 255 * d / c, which spares a
    // division for each pixel.
    for (int c = 1; c < 256; ++c) reciprocal[c] = 0xFF0000 / c;
    for (int v = 0; v < 256; ++v) replicate[v] = v * 0x010101;
  }
};

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

// Per sector (repeating every six): the channels set to the top of the range, and the channel
// that moves with the position inside the sector. Bits 16..23 red, 8..15 green, 0..7 blue.
const int32_t kSectorMask[12] = {0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF,
                                 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};
// A negative step lowers a channel that the mask has set to the top, a positive one raises a
// channel from the bottom. Twelve entries are needed because the pixel's own sector (0..5), the
// hue shift (0..5) and one carry can add up to 11.
const int32_t kSectorStep[12] = {-1, 256, -65536, 1, -256, 65536,
                                 -1, 256, -65536, 1, -256, 65536};

}  // namespace

void BuildBrightnessTable(int brightness, uint8_t table[256]) {
  const int b = ClampAdjustment(brightness);
  for (int v = 0; v < 256; ++v) {
    int t = v;
    // With b = 128 the value 100 gains (155 * 128) >> 8 = 77 and becomes 177; with b = -128 it
    // loses 50. The shift by 8 means that even b = 255 lifts 0 only to 254.
    if (b > 0)
      t = std::min(255, v + (((255 - v) * b) >> 8));
    else if (b < 0)
      t = std::max(0, v - ((-b * v) >> 8));
    table[v] = static_cast<uint8_t>(t);
  }
}

void ApplyBrightness(uint8_t* bits, int width, int height, int stride, int brightness) {
  uint8_t table[256];
  BuildBrightnessTable(brightness, table);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
    for (int i = 0; i < width * 3; ++i) row[i] = table[row[i]];
  }
}

uint8_t ContrastByte(uint8_t value, int contrast) {
  const int v = value;
  contrast = ClampAdjustment(contrast);
  // k carries the sign of the contrast. For value 100, contrast 128 gives k = 28 and the result
  // 72; contrast -255 gives k = -56, and 156 is then held at 128.
  const int k = (std::abs(128 - v) * contrast) >> 7;
  int r;
  if (contrast > 0)
    r = v < 128 ? std::max(0, v - k) : std::min(255, v + k);
  else
    r = v < 128 ? std::min(128, v - k) : std::max(128, v + k);
  return static_cast<uint8_t>(r);
}

void ApplyContrast(uint8_t* bits, int height, int stride, int contrast) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = ContrastByte(static_cast<uint8_t>(v), contrast);
  // Height and stride must not be negative, since the conversion to size_t would turn them into
  // huge counts.
  const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(stride);
  for (size_t i = 0; i < bytes; ++i) bits[i] = table[bits[i]];
}

int HueOffset(int hue) {
  const int t = (hue & 255) * 6;
  // The 256 hue steps span 1536 units here but the circle has 1530, so u is the signed distance to
  // the nearest third of the turn, and the thirds are placed exactly 510 apart. Hue 128 gives t =
  // 768, u = -256 and 1020 - 256 = 764; hue 255 gives -6, which wraps to 1524.
  int u = t & 511;
  if (u > 255) u -= 512;
  int h = u + 510 * (((t + 256) >> 9) % 3);
  if (h < 0) h += 1530;
  if (h > 1529) h -= 1530;
  return h;
}

void CHueSaturationLightness::Prepare(int saturation, int gamma) {
  saturation = ClampAdjustment(saturation);
  gamma = ClampAdjustment(gamma);
  // m_built forces the first build even for the pair (0, 0), which equals the initial member
  // values.
  if (m_built && saturation == m_saturation && gamma == m_gamma) return;
  const int p = (saturation + 255) * 256;
  for (int c = 0; c < 256; ++c) m_S[c] = (c * p + 0x8000) >> 16;
  const int d = 256 - std::abs(gamma);
  for (int i = 0; i < 512; ++i) {
    // The index is the sum of the largest and smallest channel, 0..510. Gamma 0 keeps it; gamma
    // -128 takes 400 to 200, and gamma 128 scales the distance from 511 instead, taking 400 to
    // 455.
    m_L[i] = gamma <= 0 ? (i * d + 128) >> 8 : 511 - (((511 - i) * d + 128) >> 8);
    // The largest chroma that fits the new lightness. It keeps light - chroma at 0 or more and
    // light + chroma at 511 or less, so the rebuilt channels stay within a byte.
    m_M[i] = m_L[i] < 256 ? m_L[i] : 511 - m_L[i];
  }
  m_saturation = saturation;
  m_gamma = gamma;
  m_built = true;
  ++m_builds;
}

void CHueSaturationLightness::Apply(uint8_t* bits, int width, int height, int stride, int hue,
                                    int saturation, int gamma) {
  Prepare(saturation, gamma);
  const FixedTables& fixed = Fixed();
  const int h = HueOffset(hue);
  const int sectorShift = h / 255;
  const int within = h % 255;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      // k is the sector that starts at the pure colour of the largest channel (1 red, 3 green, 5
      // blue), and d is the signed difference of the other two. A negative d places the pixel in
      // the sector before it. Red wins ties.
      int k = 1, d = g - b, hi = r, lo = g;
      if (r < g) {
        k = 3;
        d = b - r;
        hi = g;
        lo = r;
      }
      if (hi < b) {
        k = 5;
        d = r - g;
        hi = b;
      }
      if (b < lo) lo = b;
      const int c = hi - lo;
      const int sum = hi + lo;
      const int light = m_L[sum];
      const int chroma = std::min(m_S[c], m_M[sum]);
      const int low = (light - chroma) >> 1;
      const int c2 = ((light + chroma) >> 1) - low;
      int32_t word = fixed.replicate[low];
      // A grey pixel has no hue, so it keeps the plain word even when saturation is raised.
      if (c != 0) {
        int sector = k - (d < 0 ? 1 : 0) + sectorShift;
        // The position in the sector is at most 255 and the hue shift adds at most 254, so a
        // single carry is enough. Pixel (red 200, green 100, blue 50) at hue 128 has 85 + 254 =
        // 339, hence f = 84 in sector 4, and with saturation and gamma 0 becomes (50, 150, 199).
        int f = (((d < 0 ? d + c : d) * fixed.reciprocal[c] + 0x8000) >> 16) + within;
        if (f > 254) {
          f -= 255;
          ++sector;
        }
        // The moving part never exceeds c2, so a negative step cannot borrow from the neighbouring
        // channel.
        word += ((f * c2 + 128) >> 8) * kSectorStep[sector] + (kSectorMask[sector] & fixed.replicate[c2]);
      }
      p[2] = static_cast<uint8_t>(word >> 16);
      p[1] = static_cast<uint8_t>(word >> 8);
      p[0] = static_cast<uint8_t>(word);
    }
  }
}

void ApplyPictureAdjustments(uint8_t* bits, int width, int height, int stride,
                             const PictureAdjustments& values, CHueSaturationLightness& hsl) {
  // The order affects the result: with brightness and contrast both 128, the value 100 becomes 177
  // and then 226, whereas contrast first would give 72 and then 163.
  if (values.brightness != 0) ApplyBrightness(bits, width, height, stride, values.brightness);
  if (values.contrast != 0) ApplyContrast(bits, height, stride, values.contrast);
  if (values.hue != 0 || values.saturation != 0 || values.gamma != 0)
    hsl.Apply(bits, width, height, stride, values.hue, values.saturation, values.gamma);
}

}  // namespace kv
