/*
 * Each block is a larger malloc allocation whose raw pointer sits in the pointer-sized slot just
 * below the address handed out. Vp6MemFree reads that slot, so it accepts only null or blocks
 * obtained here. A frame buffer is one such block holding Y, U and V in turn, with plane pointers
 * past the borders.
 */
#include "codecs/vp6/Vp6Memory.h"

#include <cstdlib>
#include <cstring>

// The back pointer is a whole pointer (not a 32-bit word) so the layer also holds on x86_64.
void* Vp6MemAlign(size_t alignment, size_t size)
{
  if (alignment < sizeof(void*))
    alignment = sizeof(void*);
  // The extra bytes cover the slot and the worst rounding. With 8-byte pointers and alignment 32,
  // raw 0x1010 gives 0x1018, rounded up to 0x1020, and the slot is at 0x1018. The mask needs a
  // power-of-two alignment.
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(size + alignment + sizeof(void*)));
  if (!raw)
    return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  start = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  void* block = reinterpret_cast<void*>(start);
  std::memcpy(static_cast<unsigned char*>(block) - sizeof(void*), &raw, sizeof(void*));
  return block;
}

void* Vp6MemAlloc(size_t size)
{
  return Vp6MemAlign(sizeof(void*), size);
}

void* Vp6MemCalloc(size_t count, size_t size)
{
  if (size && count > (SIZE_MAX - 64) / size)
    return nullptr;
  void* block = Vp6MemAlloc(count * size);
  if (block)
    std::memset(block, 0, count * size);
  return block;
}

void Vp6MemFree(void* block)
{
  if (!block)
    return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

int Vp6FrameBufferAlloc(Vp6FrameBuffer* buffer, int width, int height, int border)
{
  if (!buffer)
    return -2;
  // Releases earlier planes first, so the struct must be zeroed or previously allocated before
  // this call.
  Vp6FrameBufferFree(buffer);
  const int yStride = width + 2 * border;
  const int uvStride = width / 2 + border;
  const size_t ySize = static_cast<size_t>(height + 2 * border) * yStride;
  const size_t uvSize = static_cast<size_t>(height / 2 + border) * uvStride;
  uint8_t* block = static_cast<uint8_t*>(Vp6MemAlign(32, ySize + 2 * uvSize + 2 * yStride));
  if (!block)
    return -1;
  buffer->yWidth = width;
  buffer->yHeight = height;
  buffer->yStride = yStride;
  buffer->uvWidth = width / 2;
  buffer->uvHeight = height / 2;
  buffer->uvStride = uvStride;
  buffer->allocation = block;
  buffer->border = border;
  buffer->frameSize = static_cast<int32_t>(ySize * 3 / 2);
  buffer->yPlane = block + border * yStride + border;
  // Chroma has half the luma border on each side, hence border / 2 rows and columns are skipped.
  buffer->uPlane = block + ySize + (border / 2) * uvStride + border / 2;
  buffer->vPlane = block + ySize + uvSize + (border / 2) * uvStride + border / 2;
  return 0;
}

int Vp6FrameBufferFree(Vp6FrameBuffer* buffer)
{
  if (!buffer)
    return -1;
  Vp6MemFree(buffer->allocation);
  buffer->allocation = nullptr;
  buffer->yPlane = buffer->uPlane = buffer->vPlane = nullptr;
  return 0;
}
