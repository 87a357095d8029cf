// The encoder's allocation layer (aligned blocks freed through a hidden back pointer) and
// its bordered 4:2:0 frame buffers.
#pragma once
#include <cstddef>
#include <cstdint>

void* Vp6MemAlign(size_t alignment, size_t size);
void* Vp6MemAlloc(size_t size);
void* Vp6MemCalloc(size_t count, size_t size);
void Vp6MemFree(void* block);

struct Vp6FrameBuffer {
  int32_t yWidth;
  int32_t yHeight;
  int32_t yStride;
  int32_t uvWidth;
  int32_t uvHeight;
  int32_t uvStride;
  uint8_t* yPlane;
  uint8_t* uPlane;
  uint8_t* vPlane;
  uint8_t* allocation;
  int32_t border;
  int32_t frameSize;
};

// 0, -1 when out of memory, -2 for a null buffer.
int Vp6FrameBufferAlloc(Vp6FrameBuffer* buffer, int width, int height, int border);
int Vp6FrameBufferFree(Vp6FrameBuffer* buffer);
