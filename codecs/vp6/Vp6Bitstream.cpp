/*
 * Turns the state of an encoded frame into its bytes. Vp6PackBitstream picks the layout of the
 * key-frame dimensions and may run PackFrame twice; PackFrame starts the writers, sends the frame
 * header, the models and the tokens, then joins the partitions and fills in their offset. The
 * writers, the previous mode and the last filter settings all live in the encoder, so packing
 * changes it, and a second run needs the state from before the first.
 */
#include "codecs/vp6/Vp6Bitstream.h"

#include <cstring>
#include <type_traits>

#include "codecs/vp6/Vp6Huffman.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace {

bool Advanced(const Vp6Encoder* e)
{
  return e->profile == 3;
}

// Sends the filter settings and records them as the last ones sent, which Vp6WriteFrameHeader
// compares against to decide whether an inter frame must repeat them.
void WriteFilterFields(Vp6Encoder* e, Vp6BoolCoder* coder)
{
  if (e->filterMode == 2) {
    Vp6BoolEncode(coder, 1, 128);
    // The field has five bits. Up to version 7 it counts steps of 32, so a threshold of 96 is sent
    // as 3; later versions send the value itself, which must then be below 32.
    const int threshold = e->bitstreamVersion <= 7 ? e->varianceThreshold >> 5 : e->varianceThreshold;
    Vp6WriteLiteral(coder, static_cast<uint32_t>(threshold), 5);
    Vp6WriteLiteral(coder, static_cast<uint32_t>(e->maxVectorExponent), 3);
  } else {
    Vp6BoolEncode(coder, 0, 128);
    Vp6BoolEncode(coder, e->filterMode == 1, 128);
  }
  if (e->bitstreamVersion > 7)
    Vp6WriteLiteral(coder, static_cast<uint32_t>(e->filterSelection), 4);
  e->lastFilterMode = e->filterMode;
  e->lastVarianceThreshold = e->varianceThreshold;
  e->lastMaxVectorExponent = e->maxVectorExponent;
  e->lastFilterSelection = e->filterSelection;
}

// Bytes ahead of partition 1: the raw header bits, then, when the key-frame dimensions are
// written raw, their four bytes.
uint32_t RawHeaderBytes(const Vp6Encoder* e, bool rawDimensions)
{
  // The final 2 is room for the 16-bit offset of the token partition. A key frame with raw
  // dimensions and two partitions takes 2 + 4 + 2 = 8 bytes.
  return (e->keyFrame ? 2 + (rawDimensions ? 4 : 0) : 1) + (e->separatePartitions ? 2 : 0);
}

int PackFrame(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size, bool rawDimensions);

}  // namespace

// Fills two streams at once: fixed-width fields go to the raw header and the rest to partition 1,
// so PackFrame must have started both. The raw fields add up to 8 bits for an inter frame and 16
// for a key frame, which is what RawHeaderBytes reserves.
void Vp6WriteFrameHeader(Vp6Encoder* e)
{
  Vp6BitWriter* w = &e->headerWriter;
  Vp6PutBits(w, e->keyFrame ? 0 : 1, 1);
  Vp6PutBits(w, static_cast<uint32_t>(e->quantizer.quantIndex), 6);
  Vp6PutBits(w, e->separatePartitions ? 1 : 0, 1);
  Vp6BoolCoder* coder = &e->coder1;
  if (e->keyFrame) {
    Vp6PutBits(w, e->bitstreamVersion == 8 ? 8 : 6, 5);
    Vp6PutBits(w, static_cast<uint32_t>(e->profile), 2);
    Vp6PutBits(w, 0, 1);
    Vp6WriteLiteral(coder, static_cast<uint32_t>(e->scalingMode), 2);
    if (Advanced(e))
      WriteFilterFields(e, coder);
  } else {
    Vp6BoolEncode(coder, e->goldenRefresh ? 1 : 0, 128);
    if (Advanced(e)) {
      // Mode 0 is sent as 0, mode 2 as 1 0, and other modes as 1 1.
      Vp6BoolEncode(coder, e->deblockingMode != 0, 128);
      if (e->deblockingMode)
        Vp6BoolEncode(coder, e->deblockingMode != 2, 128);
      if (e->bitstreamVersion > 7) {
        // A key frame sends the settings unconditionally; an inter frame sends one bit and repeats
        // them only after a change.
        const bool same = e->filterMode == e->lastFilterMode && e->varianceThreshold == e->lastVarianceThreshold &&
                          e->maxVectorExponent == e->lastMaxVectorExponent &&
                          e->filterSelection == e->lastFilterSelection;
        Vp6BoolEncode(coder, !same, 128);
        if (!same)
          WriteFilterFields(e, coder);
      }
    }
  }
  Vp6BoolEncode(coder, e->useHuffman ? 1 : 0, 128);
}

// Codes the mode of one macroblock and the vectors it needs. Each mode is coded relative to the
// one before, so macroblocks must come in coding order, with previousMode reset at the start of
// the frame.
void Vp6WriteMacroblockHeader(Vp6Encoder* e, int row, int col)
{
  const Vp6MacroblockRecord& mb = e->macroblocks[Vp6GridIndex(e, row, col)];
  // The context for the mode comes from this first call even for Vp6GoldenDelta; the result of the
  // second call is not used.
  const int context = Vp6FindVectorCandidates(e, row, col, 1);
  if (mb.mode == Vp6GoldenDelta)  // the only mode coded against the golden candidates
    Vp6FindVectorCandidates(e, row, col, 2);
  Vp6WriteMode(e, &e->coder1, e->previousMode, mb.mode, context);
  e->previousMode = mb.mode;
  if (mb.mode == Vp6InterDelta || mb.mode == Vp6GoldenDelta) {
    Vp6WriteVector(e, &e->coder1, mb.vector.x, mb.vector.y, mb.mode);
  } else if (mb.mode == Vp6InterFourVectors) {
    // Indexed by block mode, 0 to 4; modes 0 and 1 share code 0.
    static const uint8_t code[5] = {0, 0, 1, 2, 3};
    // All four block modes go out before the first vector, so the vectors need a loop of their
    // own.
    for (int b = 0; b < 4; ++b)
      Vp6WriteLiteral(&e->coder1, code[mb.blockModes[b]], 2);
    for (int b = 0; b < 4; ++b)
      if (mb.blockModes[b] == Vp6InterDelta)
        Vp6WriteVector(e, &e->coder1, mb.blockVectors[b].x, mb.blockVectors[b].y, Vp6InterDelta);
  }
}

// A decoder reads the key-frame dimensions as the four bytes after the raw header. Coded as
// bool literals from a fresh coder they come out as those very bytes only while the first of
// them (the coded rows) is below 128 and no later carry reaches them; otherwise the frame is
// packed again with the dimensions written raw and partition 1 starting after them.
int Vp6PackBitstream(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size)
{
  // The copy is shallow: buffers behind the encoder's pointers are not saved, and the second pass
  // writes its output over the first.
  static_assert(std::is_trivially_copyable<Vp6Encoder>::value, "the encoder state is saved by copying it");
  if (!e->keyFrame)
    return PackFrame(e, out, capacity, size, false);
  if (e->mbRows < 128) {
    Vp6Encoder* saved = static_cast<Vp6Encoder*>(Vp6MemAlloc(sizeof(Vp6Encoder)));
    if (!saved)
      return -1;
    std::memcpy(saved, e, sizeof(Vp6Encoder));
    // The dimensions follow the two raw header bytes and, with two partitions, the two offset
    // bytes.
    const uint32_t at = e->separatePartitions ? 4 : 2;
    const uint8_t dims[4] = {static_cast<uint8_t>(e->mbRows), static_cast<uint8_t>(e->mbCols),
                             static_cast<uint8_t>(e->displayRows), static_cast<uint8_t>(e->displayCols)};
    const int result = PackFrame(e, out, capacity, size, false);
    // A failure is returned as it stands; the second pass is for a frame that packed but whose
    // dimension bytes came out different.
    if (result != 0 || std::memcmp(out + at, dims, 4) == 0) {
      Vp6MemFree(saved);
      return result;
    }
    // Undoes what the first pass changed, such as the last filter settings and framesCoded, which
    // would otherwise count this frame twice.
    std::memcpy(e, saved, sizeof(Vp6Encoder));
    Vp6MemFree(saved);
  }
  return PackFrame(e, out, capacity, size, true);
}

namespace {

int PackFrame(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size, bool rawDimensions)
{
  *size = 0;
  const uint32_t headerBytes = RawHeaderBytes(e, rawDimensions);
  if (capacity < headerBytes)
    return -1;
  // The writer may use the whole header area, but its own bits end before the raw dimensions,
  // which take the last four bytes.
  Vp6BitWriterStart(&e->headerWriter, out, headerBytes);
  if (rawDimensions) {
    const uint32_t at = e->separatePartitions ? 4 : 2;
    out[at + 0] = static_cast<uint8_t>(e->mbRows);
    out[at + 1] = static_cast<uint8_t>(e->mbCols);
    out[at + 2] = static_cast<uint8_t>(e->displayRows);
    out[at + 3] = static_cast<uint8_t>(e->displayCols);
  }
  Vp6BoolStart(&e->coder1, out + headerBytes, capacity - headerBytes);
  // Vp6BoolStart leaves this field alone, so it is cleared here.
  e->coder1.countOnly = 0;
  // These must be the first literals of the partition, as Vp6PackBitstream looks for them directly
  // after the header.
  if (e->keyFrame && !rawDimensions) {
    Vp6WriteLiteral(&e->coder1, static_cast<uint32_t>(e->mbRows), 8);
    Vp6WriteLiteral(&e->coder1, static_cast<uint32_t>(e->mbCols), 8);
    Vp6WriteLiteral(&e->coder1, static_cast<uint32_t>(e->displayRows), 8);
    Vp6WriteLiteral(&e->coder1, static_cast<uint32_t>(e->displayCols), 8);
  }
  Vp6BoolCoder* tokenCoder = &e->coder1;
  if (e->separatePartitions) {
    if (e->useHuffman)
      Vp6BitWriterStart(&e->tokenWriter, e->partition2, e->partition2Capacity);
    else
      Vp6BoolStart(&e->coder2, e->partition2, e->partition2Capacity);
    tokenCoder = &e->coder2;
  }
  if (e->useHuffman) {
    // The Huffman counts have to be in place before the coefficient models are written.
    std::memcpy(e->dcCounts, e->dcCountsHuffman, sizeof(e->dcCounts));
    std::memcpy(e->acCounts, e->acCountsHuffman, sizeof(e->acCounts));
  }

  Vp6WriteFrameHeader(e);
  if (!e->keyFrame) {
    e->previousMode = 0;
    Vp6WriteModeModels(e);
    e->errorResilient ? Vp6WriteVectorModelsResilient(e) : Vp6WriteVectorModels(e);
  }
  Vp6WriteCoeffModels(e);
  if (e->useHuffman)
    Vp6WriteTokensHuffman(e);
  else
    Vp6WriteTokensBool(e, tokenCoder);
  // The flush adds bytes, so pos is the partition's size only from here on.
  Vp6BoolFlush(&e->coder1);
  bool overflow = e->coder1.overflow != 0;

  uint32_t total = headerBytes + e->coder1.pos;
  if (e->separatePartitions) {
    // Inter frames leave one byte between the partitions; it is written as 0.
    const uint32_t offset = e->coder1.pos + (e->keyFrame ? headerBytes : 4);
    uint32_t tokenBytes;
    if (e->useHuffman) {
      Vp6BitWriterFlush(&e->tokenWriter);
      tokenBytes = e->tokenWriter.pos;
      overflow = overflow || e->tokenWriter.overflow;
    } else {
      Vp6BoolFlush(&e->coder2);
      tokenBytes = e->coder2.pos;
      overflow = overflow || e->coder2.overflow;
    }
    // Checked before the padding and the copy, so neither writes past capacity. The offset must
    // also fit its 16-bit field.
    if (overflow || offset > 0xFFFF || offset + tokenBytes > capacity)
      return -1;
    // The offset is known only once partition 1 is flushed, so it is the last field to enter the
    // raw header.
    Vp6PutBits(&e->headerWriter, offset, 16);
    for (uint32_t i = total; i < offset; ++i)
      out[i] = 0;
    std::memcpy(out + offset, e->partition2, tokenBytes);
    total = offset + tokenBytes;
  }
  Vp6BitWriterFlush(&e->headerWriter);
  if (overflow || e->headerWriter.overflow)
    return -1;
  *size = total;
  ++e->framesCoded;
  return 0;
}

}  // namespace
