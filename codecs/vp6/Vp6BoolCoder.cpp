/*
 * Provides two byte writers: an arithmetic coder for bits with a probability and a plain writer
 * for fixed-width fields. Each must be started before use and flushed at the end, since bits wait
 * in the struct until a byte or word is full. A full buffer sets a sticky overflow flag instead of
 * failing the call, so callers test it after the flush.
 */
#include "codecs/vp6/Vp6BoolCoder.h"

#include "codecs/vp6/Vp6Tables.h"

namespace {

void PutByte(Vp6BoolCoder* c, uint32_t value)
{
  if (c->pos >= c->capacity) {
    c->overflow = 1;
    return;
  }
  c->buffer[c->pos++] = static_cast<uint8_t>(value);
}

void PutByte(Vp6BitWriter* w, uint32_t value)
{
  if (w->pos >= w->capacity) {
    w->overflow = 1;
    return;
  }
  w->buffer[w->pos++] = static_cast<uint8_t>(value);
}

// Carry into the bytes already written; the first byte of a partition never overflows.
void PropagateCarry(Vp6BoolCoder* c)
{
  // Bytes 18, 255, 255 become 19, 0, 0.
  for (int32_t i = static_cast<int32_t>(c->pos) - 1; i >= 0; --i) {
    if (c->buffer[i] != 255) {
      ++c->buffer[i];
      return;
    }
    c->buffer[i] = 0;
  }
}

}  // namespace

void Vp6BoolStart(Vp6BoolCoder* coder, uint8_t* buffer, uint32_t capacity)
{
  coder->low = 0;
  coder->range = 255;
  // The first byte leaves after 24 shifts and later ones after 8 each.
  coder->count = -24;
  coder->pos = 0;
  coder->buffer = buffer;
  // A null buffer gets no capacity, so the first byte sets overflow and nothing is written.
  coder->capacity = buffer ? capacity : 0;
  coder->overflow = 0;
}

void Vp6BoolEncodeSlow(Vp6BoolCoder* coder, uint32_t low, uint32_t range)
{
  int32_t count = coder->count;
  // Doubles range until it is at least 128, shifting low along: 50 needs two steps, to 200. A set
  // top bit of low is a carry and must reach the written bytes before the shift drops it.
  while (range < 128) {
    range = (range * 2) & 255;
    if (low & 0x80000000u)
      PropagateCarry(coder);
    low <<= 1;
    if (++count == 0) {
      coder->pos < coder->capacity ? static_cast<void>(coder->buffer[coder->pos++] = static_cast<uint8_t>(low >> 24))
                                   : static_cast<void>(coder->overflow = 1);
      low &= 0xFFFFFF;
      count = -8;
    }
  }
  coder->low = low;
  coder->range = range;
  coder->count = count;
}

void Vp6BoolCost(Vp6BoolCoder* coder, int bit, int probability)
{
  coder->cost += Vp6BitCostTable[bit ? 255 - probability : probability];
}

void Vp6BoolFlush(Vp6BoolCoder* coder)
{
  // The shift may still push a carry out of the pending bits into the bytes written.
  const uint64_t pending = uint64_t(coder->low) << (-coder->count);
  if (pending >> 32)
    PropagateCarry(coder);
  const uint32_t low = static_cast<uint32_t>(pending);
  for (int shift = 24; shift >= 0; shift -= 8)
    PutByte(coder, low >> shift);
  PutByte(coder, 0);
}

void Vp6WriteLiteral(Vp6BoolCoder* coder, uint32_t value, int bits)
{
  for (int bit = bits - 1; bit >= 0; --bit)
    Vp6BoolEncode(coder, (value >> bit) & 1, 128);
}

void Vp6BitWriterStart(Vp6BitWriter* writer, uint8_t* buffer, uint32_t capacity)
{
  writer->pos = 0;
  writer->free = 32;
  writer->acc = 0;
  writer->buffer = buffer;
  writer->capacity = buffer ? capacity : 0;
  writer->overflow = 0;
}

void Vp6PutBits(Vp6BitWriter* writer, uint32_t value, int bits)
{
  // With 3 bits free, a 5-bit value makes this -2: its top 3 bits complete the word and its low 2
  // open the next. Values must fit their width, as they are combined by OR.
  writer->free -= bits;
  if (writer->free < 0) {
    // A full word before a 32-bit field (free -32) takes none of its bits.
    if (writer->free > -32)
      writer->acc |= value >> (-writer->free);
    for (int shift = 24; shift >= 0; shift -= 8)
      PutByte(writer, writer->acc >> shift);
    writer->free += 32;
    writer->acc = 0;
  }
  // A shift by 32 (a full word just written) leaves nothing behind.
  if (writer->free < 32)
    writer->acc |= value << writer->free;
}

void Vp6BitWriterFlush(Vp6BitWriter* writer)
{
  int shift = 24;
  // Writes just the bytes in use, padded with zero bits: 12 pending bits (free 20) give two bytes.
  while (writer->free < 32) {
    PutByte(writer, writer->acc >> shift);
    shift -= 8;
    writer->free += 8;
  }
  writer->free = 32;
  writer->acc = 0;
}
