// Accepted input formats and their conversion into the driver's plane descriptor.
#include "codecs/vp6/driver/Vp6InputConvert.h"

#include <cstdlib>
#include <cstring>

#include "codecs/vp6/Vp6Memory.h"
#include "codecs/vp6/driver/Vp6DriverAbi.h"
#include "codecs/vp6/driver/Vp6KitColour.h"

namespace {

// Checks input pictures and turns them into 4:2:0 planes padded to multiples of 16.
// Vp6SetupInputPlanes allocates one block for a picture size and records its row order, and it
// must succeed before Vp6ConvertInput can run. The conversion then either points the descriptor
// into the caller's bits or fills that block and pads its edges. PlanarLayout describes the planar
// formats for both the size calculation and the conversion, so the two agree on where planes lie.
const uint32_t kI420 = Vp6FourCC('I', '4', '2', '0');
const uint32_t kYuy2 = Vp6FourCC('Y', 'U', 'Y', '2');
const uint32_t kYv12 = Vp6FourCC('Y', 'V', '1', '2');
const uint32_t kYv16 = Vp6FourCC('Y', 'V', '1', '6');
const uint32_t kYvu9 = Vp6FourCC('Y', 'V', 'U', '9');
const uint32_t kO2ya = Vp6FourCC('O', '2', 'Y', 'A');
const uint32_t kY12i = Vp6FourCC('Y', '1', '2', 'I');
const uint32_t kDib = Vp6FourCC('D', 'I', 'B', ' ');

enum PlaneKind { kLuma, kU, kV, kAlpha };

struct PlaneLayout {
  PlaneKind kind;
  int32_t width;
  int32_t height;
};

bool IsRgb(uint32_t compression)
{
  return compression == 0 || compression == kDib;
}

// Planes of a planar format in memory order; 0 for a packed or RGB format.
int PlanarLayout(uint32_t fcc, int32_t w, int32_t h, PlaneLayout* out)
{
  // Odd sides round up, so a 5x5 picture has 3x3 chroma.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (fcc == kI420) {
    out[0] = {kLuma, w, h};
    out[1] = {kU, cw, ch};
    out[2] = {kV, cw, ch};
    return 3;
  }
  // Same planes as I420, but with V stored before U.
  if (fcc == kYv12 || fcc == kY12i) {
    out[0] = {kLuma, w, h};
    out[1] = {kV, cw, ch};
    out[2] = {kU, cw, ch};
    return 3;
  }
  if (fcc == kO2ya) {
    out[0] = {kAlpha, w, h};
    out[1] = {kLuma, w, h};
    out[2] = {kV, cw, ch};
    out[3] = {kU, cw, ch};
    return 4;
  }
  if (fcc == kYv16) {
    out[0] = {kLuma, w, h};
    out[1] = {kV, cw, h};
    out[2] = {kU, cw, h};
    return 3;
  }
  // Chroma has a quarter of each side, rounded up: a width of 9 gives 3 samples.
  if (fcc == kYvu9) {
    out[0] = {kLuma, w, h};
    out[1] = {kV, (w + 3) / 4, (h + 3) / 4};
    out[2] = {kU, (w + 3) / 4, (h + 3) / 4};
    return 3;
  }
  return 0;
}

int32_t Padded(int32_t n)
{
  return (n + 15) & ~15;
}

size_t RgbRowBytes(uint32_t bitCount, int32_t w)
{
  // 24-bit rows are filled up to a multiple of 4 bytes, so a width of 5 takes 16 bytes and not 15.
  // 32-bit rows need no filling.
  return bitCount == 24 ? (size_t(w) * 3 + 3) & ~size_t(3) : size_t(w) * 4;
}

// The memory row that holds picture row `r` of a plane `h` rows high.
int64_t MemoryRow(int32_t r, int32_t h, bool topDown)
{
  // In a bottom-up picture 240 rows high, picture row 0 is memory row 239.
  return topDown ? r : h - 1 - r;
}

// Repeats column w-1 up to pw and row h-1 up to ph.
void PadPlane(uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t pw, int32_t ph)
{
  // Rows are widened first, so the last row copied downwards already has its right edge filled.
  // Both w and h must be at least 1, because the last column and row are read.
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* row = plane + int64_t(r) * stride;
    std::memset(row + w, row[w - 1], size_t(pw - w));
  }
  for (int32_t r = h; r < ph; ++r)
    std::memcpy(plane + int64_t(r) * stride, plane + int64_t(h - 1) * stride, size_t(pw));
}

}  // namespace

bool Vp6IsInputFormatSupported(uint32_t compression, uint32_t bitCount)
{
  if (IsRgb(compression))
    return bitCount == 24 || bitCount == 32;
  // The bit count matters for RGB alone and is ignored for these formats.
  return compression == kI420 || compression == kYuy2 || compression == kYv12 || compression == kYv16 ||
         compression == kYvu9 || compression == kO2ya || compression == kY12i;
}

bool Vp6IsInputSizeSupported(int32_t width, int32_t height)
{
  // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart.
  const int64_t h = height < 0 ? -int64_t(height) : height;
  return width >= 1 && width <= kVp6MaxInputSide && h >= 1 && h <= kVp6MaxInputSide;
}

size_t Vp6InputPictureBytes(uint32_t compression, uint32_t bitCount, int32_t width, int32_t height)
{
  // A size of 0 serves as the refusal, and callers test for it.
  if (!Vp6IsInputFormatSupported(compression, bitCount) || !Vp6IsInputSizeSupported(width, height))
    return 0;
  const int32_t h = height < 0 ? -height : height;
  if (IsRgb(compression))
    return RgbRowBytes(bitCount, width) * size_t(h);
  // Two pixels share 4 bytes and an odd width rounds up, so 5 pixels take 12 bytes.
  if (compression == kYuy2)
    return size_t((width + 1) / 2) * 4 * size_t(h);
  PlaneLayout layout[4];
  const int n = PlanarLayout(compression, width, h, layout);
  size_t bytes = 0;
  for (int i = 0; i < n; ++i)
    bytes += size_t(layout[i].width) * size_t(layout[i].height);
  return bytes;
}

void Vp6FreeInputBuffers(Vp6InputBuffers* buffers)
{
  Vp6MemFree(buffers->planes);
  buffers->planes = nullptr;
  buffers->planesBytes = 0;
}

int Vp6SetupInputPlanes(int32_t width, int32_t height, Vp6PictureDescriptor* planes, Vp6InputBuffers* buffers)
{
  // The old block is released and the descriptor cleared before any check, so a failure leaves no
  // plane pointers behind.
  Vp6FreeInputBuffers(buffers);
  std::memset(planes, 0, sizeof(*planes));
  if (!Vp6IsInputSizeSupported(width, height))
    return -1;
  const int32_t h = height < 0 ? -height : height;
  const int32_t pw = Padded(width), ph = Padded(h);
  const size_t area = size_t(pw) * size_t(ph);
  buffers->width = width;
  buffers->height = h;
  buffers->topDown = height < 0;
  // Alpha and luma take one area each and the two chroma planes a quarter each: 320x240 needs
  // 192000 bytes. Vp6ConvertInput splits the block in the same order, so the two must change
  // together.
  buffers->planes = static_cast<uint8_t*>(Vp6MemAlign(32, area * 5 / 2));
  if (!buffers->planes)
    return -1;
  buffers->planesBytes = area * 5 / 2;
  planes->width = pw;
  planes->height = ph;
  planes->yStride = pw;
  planes->uvWidth = pw / 2;
  planes->uvHeight = ph / 2;
  planes->uvStride = pw / 2;
  planes->alpha = buffers->planes;
  planes->y = buffers->planes + area;
  planes->u = buffers->planes + 2 * area;
  planes->v = planes->u + area / 4;
  return 0;
}

int Vp6ConvertInput(uint32_t compression, uint32_t bitCount, const uint8_t* bits, size_t bytes,
                    Vp6PictureDescriptor* planes, Vp6InputBuffers* buffers)
{
  if (!Vp6IsInputFormatSupported(compression, bitCount))
    return 1;
  if (!buffers->planes)
    return -1;
  const int32_t w = buffers->width, h = buffers->height;
  const bool topDown = buffers->topDown != 0;
  // The need is worked out from the size set up earlier, not from the picture's header, because
  // the loops below run over that size.
  if (!bits || bytes < Vp6InputPictureBytes(compression, bitCount, w, h))
    return -2;
  const int32_t pw = Padded(w), ph = Padded(h);
  const size_t area = size_t(pw) * size_t(ph);
  uint8_t* alpha = buffers->planes;
  uint8_t* y = alpha + area;
  uint8_t* u = y + area;
  uint8_t* v = u + area / 4;
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;

  *planes = {pw, ph, pw, pw / 2, ph / 2, pw / 2, y, u, v, nullptr};
  PlaneLayout layout[4];
  const int count = PlanarLayout(compression, w, h, layout);
  const bool is420 = compression == kI420 || compression == kYv12 || compression == kY12i || compression == kO2ya;
  // Rows can be used without copying just when no padding is needed: 320x240 qualifies, but
  // 320x180 does not, as 180 pads to 192. The caller's bits must then outlive the use of the
  // descriptor.
  if (count && is420 && w == pw && h == ph) {
    // Used in place: the descriptor walks the caller's rows top first.
    const uint8_t* base = bits;
    for (int i = 0; i < count; ++i) {
      const PlaneLayout& p = layout[i];
      // For a bottom-up picture the plane pointer starts at the last memory row and a negative
      // stride steps back through it. Alpha and V record no stride of their own, as they match
      // luma and U.
      const int32_t stride = topDown ? p.width : -p.width;
      const uint8_t* first = base + MemoryRow(0, p.height, topDown) * p.width;
      if (p.kind == kLuma)
        planes->y = first, planes->yStride = stride;
      else if (p.kind == kAlpha)
        planes->alpha = first;
      else if (p.kind == kU)
        planes->u = first, planes->uvStride = stride;
      else
        planes->v = first;
      base += size_t(p.width) * size_t(p.height);
    }
    return 0;
  }

  bool hasAlpha = false;
  if (count) {
    const uint8_t* base = bits;
    for (int i = 0; i < count; ++i) {
      const PlaneLayout& p = layout[i];
      if (p.kind == kLuma || p.kind == kAlpha) {
        uint8_t* dst = p.kind == kLuma ? y : alpha;
        for (int32_t r = 0; r < h; ++r)
          std::memcpy(dst + int64_t(r) * pw, base + MemoryRow(r, h, topDown) * p.width, size_t(w));
        hasAlpha |= p.kind == kAlpha;
      } else {
        uint8_t* dst = p.kind == kU ? u : v;
        for (int32_t r = 0; r < ch; ++r) {
          uint8_t* out = dst + int64_t(r) * (pw / 2);
          if (compression == kYvu9) {
            // One source sample covers 2x2 samples of the 4:2:0 plane, hence the halved row and
            // column.
            const uint8_t* in = base + MemoryRow(r / 2, p.height, topDown) * p.width;
            for (int32_t x = 0; x < cw; ++x)
              out[x] = in[x / 2];
          } else {
            // 4:2:2 chroma keeps every second row.
            const int32_t sourceRow = compression == kYv16 ? 2 * r : r;
            // With 5 rows, YV16 reads source rows 0, 2 and 4, so doubling the row never passes the
            // plane's end.
            std::memcpy(out, base + MemoryRow(sourceRow, p.height, topDown) * p.width, size_t(cw));
          }
        }
      }
      base += size_t(p.width) * size_t(p.height);
    }
  } else {
    const size_t rowBytes = compression == kYuy2 ? size_t(cw) * 4 : RgbRowBytes(bitCount, w);
    // The converters get the top picture row and a signed stride, so they need not know the row
    // order.
    const uint8_t* top = bits + MemoryRow(0, h, topDown) * int64_t(rowBytes);
    const int32_t stride = topDown ? int32_t(rowBytes) : -int32_t(rowBytes);
    if (compression == kYuy2) {
      Vp6KitYuy2ToI420(top, w, h, y, u, v, stride, pw);
    } else if (bitCount == 24) {
      Vp6KitBgr24ToI420(top, w, h, y, u, v, stride, pw);
    } else {
      Vp6KitBgra32ToI420(top, w, h, y, u, v, alpha, stride, pw);
      hasAlpha = true;
    }
  }
  // Runs after the copy because it repeats the last real column and row. Chroma is padded from its
  // rounded-up size to half the padded luma size.
  PadPlane(y, pw, w, h, pw, ph);
  PadPlane(u, pw / 2, cw, ch, pw / 2, ph / 2);
  PadPlane(v, pw / 2, cw, ch, pw / 2, ph / 2);
  // The alpha pointer stays null for formats without alpha, which is how Vp6CompressFrame knows to
  // code its constant plane.
  if (hasAlpha) {
    PadPlane(alpha, pw, w, h, pw, ph);
    planes->alpha = alpha;
  }
  return 0;
}
