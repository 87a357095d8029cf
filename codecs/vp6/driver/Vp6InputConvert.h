// Input picture conversion of the driver: the accepted uncompressed formats, bottom-up or
// top-down, turned into a top-row-first 4:2:0 picture whose sides are multiples of 16.
//
// Settled here:
// - A positive header height means the rows are stored bottom row first, a negative one top
//   row first, for every format (the kit marks top-down pictures by the sign).
// - Planar 4:2:0 pictures whose sides are multiples of 16 are read in place and never written;
//   every other picture is converted into the instance's own plane buffer and its last
//   column and row are repeated up to the padded size.
// - The caller's bytes are never read beyond `Vp6InputPictureBytes` of the picture, and a
//   picture is never converted into missing buffers.
#pragma once
#include <cstddef>
#include <cstdint>

// The converted picture as the encoders read it: row 0 is the top row.
struct Vp6PictureDescriptor {
  int32_t width;  // padded to 16
  int32_t height;
  int32_t yStride;
  int32_t uvWidth;
  int32_t uvHeight;
  int32_t uvStride;
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  const uint8_t* alpha;  // null when the picture has none; stride `yStride`
};

struct Vp6InputBuffers {
  int32_t width;   // picture size, height as an absolute value
  int32_t height;
  int32_t topDown;
  uint8_t* planes;  // alpha, luma, U, V at the padded size
  size_t planesBytes;
};

// The largest side the coded frame may have: macroblock counts are 8-bit fields.
const int32_t kVp6MaxInputSide = 4080;

bool Vp6IsInputFormatSupported(uint32_t compression, uint32_t bitCount);
// True when the format is accepted and both sides lie in 1..kVp6MaxInputSide.
bool Vp6IsInputSizeSupported(int32_t width, int32_t height);
// Bytes a picture of that format and size occupies (0 for a format that is not accepted).
size_t Vp6InputPictureBytes(uint32_t compression, uint32_t bitCount, int32_t width, int32_t height);

// Sizes the buffers for a picture of width x height (negative height: top-down). 0, or -1
// when out of memory, leaving the buffers empty.
int Vp6SetupInputPlanes(int32_t width, int32_t height, Vp6PictureDescriptor* planes, Vp6InputBuffers* buffers);
void Vp6FreeInputBuffers(Vp6InputBuffers* buffers);

// Converts `bits` (at least `bytes` long) into `planes`: 0 after converting; 1 for a format
// that is not accepted; -1 without buffers; -2 when `bytes` is short of the picture.
int Vp6ConvertInput(uint32_t compression, uint32_t bitCount, const uint8_t* bits, size_t bytes,
                    Vp6PictureDescriptor* planes, Vp6InputBuffers* buffers);
