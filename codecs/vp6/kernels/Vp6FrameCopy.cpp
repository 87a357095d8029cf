// Border extension and frame copy of the bordered reference frames.
#include "codecs/vp6/kernels/Vp6Kernels.h"

#include <cstring>

namespace {

// Copies a frame's three planes, then repeats their edge samples outward into the borders, so
// reads just outside the picture find the nearest edge value. Copying always ends with the
// extension, run on the destination.
void ExtendPlane(uint8_t* plane, int width, int height, int stride, int border)
{
  for (int y = 0; y < height; ++y) {
    uint8_t* row = plane + y * stride;
    std::memset(row - border, row[0], border);
    std::memset(row + width, row[width - 1], border);
  }
  // These rows already carry their side borders, so copying them whole also fills the corners. The
  // side loop must therefore run first, and the stride must span the width plus both borders.
  const uint8_t* first = plane - border;
  const uint8_t* last = plane + (height - 1) * stride - border;
  for (int y = 1; y <= border; ++y) {
    std::memcpy(plane - y * stride - border, first, stride);
    std::memcpy(plane + (height - 1 + y) * stride - border, last, stride);
  }
}

void CopyPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height)
{
  // Row by row, since the two strides may differ.
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + y * dstStride, src + y * srcStride, width);
}

}  // namespace

void Vp6ExtendFrameBorders(Vp6FrameBuffer* frame)
{
  ExtendPlane(frame->yPlane, frame->yWidth, frame->yHeight, frame->yStride, frame->border);
  // Chroma planes are half size each way, so a luma border of 32 becomes 16.
  const int uvBorder = frame->border / 2;
  ExtendPlane(frame->uPlane, frame->yWidth / 2, frame->yHeight / 2, frame->yStride / 2, uvBorder);
  ExtendPlane(frame->vPlane, frame->yWidth / 2, frame->yHeight / 2, frame->yStride / 2, uvBorder);
}

void Vp6CopyFrame(const Vp6FrameBuffer* src, Vp6FrameBuffer* dst)
{
  CopyPlane(src->yPlane, src->yStride, dst->yPlane, dst->yStride, src->yWidth, src->yHeight);
  CopyPlane(src->uPlane, src->uvStride, dst->uPlane, dst->uvStride, src->uvWidth, src->uvHeight);
  CopyPlane(src->vPlane, src->uvStride, dst->vPlane, dst->uvStride, src->uvWidth, src->uvHeight);
  Vp6ExtendFrameBorders(dst);
}
