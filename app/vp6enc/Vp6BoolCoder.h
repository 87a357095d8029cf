// The two writers every bit of a VP6 frame leaves through: the boolean arithmetic coder and
// the plain most-significant-first bit writer. Both are bounded by the capacity they were
// started with: a write past it sets `overflow` and is dropped, so a frame that does not fit
// fails cleanly instead of running over the caller's buffer.
#pragma once
#include <cstdint>

struct Vp6BoolCoder {
  uint32_t low;
  uint32_t range;
  int32_t count;
  uint32_t pos;
  uint8_t* buffer;
  uint32_t countOnly;
  uint32_t cost;
  uint32_t capacity;
  uint32_t overflow;
};

struct Vp6BitWriter {
  uint32_t pos;
  int32_t free;
  uint32_t acc;
  uint8_t* buffer;
  uint32_t capacity;
  uint32_t overflow;
};

void Vp6BoolStart(Vp6BoolCoder* coder, uint8_t* buffer, uint32_t capacity);
void Vp6BoolEncode(Vp6BoolCoder* coder, int bit, int probability);
void Vp6BoolCost(Vp6BoolCoder* coder, int bit, int probability);
void Vp6BoolFlush(Vp6BoolCoder* coder);
void Vp6WriteLiteral(Vp6BoolCoder* coder, uint32_t value, int bits);

void Vp6BitWriterStart(Vp6BitWriter* writer, uint8_t* buffer, uint32_t capacity);
void Vp6PutBits(Vp6BitWriter* writer, uint32_t value, int bits);
void Vp6BitWriterFlush(Vp6BitWriter* writer);
