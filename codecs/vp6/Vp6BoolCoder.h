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
// Renormalises `low` and `range` after a decision one doubling at a time, writing the bytes
// it finishes and carrying into those already written.
void Vp6BoolEncodeSlow(Vp6BoolCoder* coder, uint32_t low, uint32_t range);

inline void Vp6BoolEncode(Vp6BoolCoder* coder, int bit, int probability)
{
  uint32_t low = coder->low;
  uint32_t range = coder->range;
  const uint32_t split = 1 + (((range - 1) * static_cast<uint32_t>(probability)) >> 8);
  if (bit) {
    low += split;
    range -= split;
  } else {
    range = split;
  }
  // Most decisions: the doublings that bring the range back to 128 or more neither finish
  // a byte nor move a set bit out of the top of `low` (no carry), so they are one shift.
  const int shift = __builtin_clz(range) - 24;
  const int32_t count = coder->count + shift;
  if (count < 0 && (shift == 0 || (low >> (32 - shift)) == 0)) {
    coder->low = low << shift;
    coder->range = range << shift;
    coder->count = count;
    return;
  }
  Vp6BoolEncodeSlow(coder, low, range);
}
void Vp6BoolCost(Vp6BoolCoder* coder, int bit, int probability);
void Vp6BoolFlush(Vp6BoolCoder* coder);
void Vp6WriteLiteral(Vp6BoolCoder* coder, uint32_t value, int bits);

void Vp6BitWriterStart(Vp6BitWriter* writer, uint8_t* buffer, uint32_t capacity);
void Vp6PutBits(Vp6BitWriter* writer, uint32_t value, int bits);
void Vp6BitWriterFlush(Vp6BitWriter* writer);
