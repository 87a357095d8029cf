// Packed and RGB pictures to planar 4:2:0.
#include "codecs/vp6/driver/Vp6KitColour.h"

namespace {

// Turns packed YUY2, BGR and BGRA rows into separate luma and chroma planes with integer
// arithmetic. The two RGB entry points share one template that differs by bytes per pixel, while
// YUY2 only needs its samples sorted and its chroma averaged over two rows. Both paths fill luma
// for the whole picture first and then walk the rows in pairs for chroma. Nothing is kept between
// calls, and a negative source stride walks upwards through memory.
inline uint8_t LumaOf(int r, int g, int b)
{
  return uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// From the sums of four pixels' components.
inline uint8_t UOf4(int r, int g, int b)
{
  // A sum of four pixels needs two more bits of shift than one pixel, hence 10 with 512 as half a
  // unit. The weights add up to 0, so grey gives 128; pure blue gives ((112 * 1020 + 512) >> 10) +
  // 128 = 240.
  return uint8_t(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
}

inline uint8_t VOf4(int r, int g, int b)
{
  return uint8_t(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
}

template <int Bytes>
void RgbToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha,
               int32_t sourceStride, int32_t yStride)
{
  const int32_t uvStride = yStride / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t* s = source + int64_t(row) * sourceStride;
    uint8_t* out = y + int64_t(row) * yStride;
    for (int x = 0; x < width; ++x)
      out[x] = LumaOf(s[x * Bytes + 2], s[x * Bytes + 1], s[x * Bytes]);
    if (alpha && Bytes == 4) {
      uint8_t* a = alpha + int64_t(row) * yStride;
      for (int x = 0; x < width; ++x)
        a[x] = s[x * 4 + 3];
    }
  }
  for (int row = 0; row < (height + 1) / 2; ++row) {
    const uint8_t* s0 = source + int64_t(2 * row) * sourceStride;
    // On an odd height the last row pairs with itself, so no row past the picture is read.
    const uint8_t* s1 = 2 * row + 1 < height ? s0 + sourceStride : s0;
    uint8_t* uo = u + int64_t(row) * uvStride;
    uint8_t* vo = v + int64_t(row) * uvStride;
    for (int x = 0; x < (width + 1) / 2; ++x) {
      const int a = 2 * x * Bytes;
      const int b = 2 * x + 1 < width ? a + Bytes : a;
      const int r = s0[a + 2] + s0[b + 2] + s1[a + 2] + s1[b + 2];
      const int g = s0[a + 1] + s0[b + 1] + s1[a + 1] + s1[b + 1];
      const int bl = s0[a] + s0[b] + s1[a] + s1[b];
      uo[x] = UOf4(r, g, bl);
      vo[x] = VOf4(r, g, bl);
    }
  }
}

}  // namespace

void Vp6KitYuy2ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                      int32_t sourceStride, int32_t yStride)
{
  const int32_t uvStride = yStride / 2;
  // An odd width still ends in a full four-byte pair, which carries the last column's chroma.
  const int pairs = (width + 1) / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t* s = source + int64_t(row) * sourceStride;
    uint8_t* out = y + int64_t(row) * yStride;
    for (int x = 0; x < width; ++x)
      out[x] = s[(x / 2) * 4 + (x & 1) * 2];
  }
  for (int row = 0; row < (height + 1) / 2; ++row) {
    const uint8_t* s0 = source + int64_t(2 * row) * sourceStride;
    const uint8_t* s1 = 2 * row + 1 < height ? s0 + sourceStride : s0;
    uint8_t* uo = u + int64_t(row) * uvStride;
    uint8_t* vo = v + int64_t(row) * uvStride;
    for (int x = 0; x < pairs; ++x) {
      uo[x] = uint8_t((s0[x * 4 + 1] + s1[x * 4 + 1] + 1) >> 1);
      vo[x] = uint8_t((s0[x * 4 + 3] + s1[x * 4 + 3] + 1) >> 1);
    }
  }
}

void Vp6KitBgr24ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                       int32_t sourceStride, int32_t yStride)
{
  RgbToI420<3>(source, width, height, y, u, v, nullptr, sourceStride, yStride);
}

void Vp6KitBgra32ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                        uint8_t* alpha, int32_t sourceStride, int32_t yStride)
{
  RgbToI420<4>(source, width, height, y, u, v, alpha, sourceStride, yStride);
}
