/*
 * Transforms, quantises, tokenises and reconstructs a frame's macroblocks. A full pass resets the
 * contexts, then takes each macroblock from source to residual, coefficients and levels, and
 * rebuilds it into the new frame from those levels, so that later prediction starts from decoded
 * pixels. DC values are coded as differences from the left and above blocks, which makes the block
 * order binding. The pass also keeps each block's levels and contexts, from which
 * Vp6RetokeniseFrame can repeat the tokens in another scan order without transforming again; it
 * therefore needs a completed full pass.
 */
#include "codecs/vp6/Vp6Macroblock.h"

#include <cstring>

#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

const uint8_t* PlaneOf(const Vp6FrameBuffer& frame, int plane)
{
  return plane == 0 ? frame.yPlane : (plane == 1 ? frame.uPlane : frame.vPlane);
}

uint8_t* PlaneOf(Vp6FrameBuffer& frame, int plane)
{
  return plane == 0 ? frame.yPlane : (plane == 1 ? frame.uPlane : frame.vPlane);
}

const Vp6FrameBuffer& ReferenceFrame(const Vp6Encoder* e, int reference)
{
  return reference == 2 ? e->goldenFrame : e->lastFrame;
}

// Luma four-tap or bilinear by the frame's filter settings; chroma is always bilinear.
bool UseFourTap(const Vp6Encoder* e, const Vp6BlockPosition& block, Vp6Vector v, const uint8_t* wholePixel,
                int32_t stride)
{
  if (!block.luma || e->profile != 3 || e->deblockingMode == 0)
    return false;
  if (e->filterMode == 0)
    return false;
  if (e->filterMode == 1)
    return true;
  // Decoders apply the length limit for every code, 0 included (a limit of 2).
  {
    // Vectors longer than the limit in either direction use the bilinear filter. Exponent 3 gives
    // 16 quarter samples, or four pixels.
    const int limit = 2 << e->maxVectorExponent;
    if (v.x > limit || v.x < -limit || v.y > limit || v.y < -limit)
      return false;
  }
  if (e->varianceThreshold == 0)
    return true;
  // With a threshold set, blocks too flat to reach it are filtered bilinearly.
  return static_cast<int>(Vp6SampleVariance8(wholePixel, stride)) >= e->varianceThreshold;
}

}  // namespace

// Copies 12 rows of 16 pixels, starting two rows up and two columns left of the block, and smooths
// the block edges that cross the copy; the reference itself stays unchanged. The returned pointer
// is the block's own corner inside `area`, whose stride is 16.
uint8_t* Vp6BuildFilteredArea(const Vp6Encoder* e, const uint8_t* wholePixel, int32_t stride, int wx, int wy,
                              uint8_t* area)
{
  const uint8_t* start = wholePixel - 2 * stride - 2;
  for (int r = 0; r < 12; ++r)
    std::memcpy(area + r * 16, start + r * stride, 16);
  const int q = e->quantizer.quantIndex;
  // Finds the column of the next 8-pixel edge. With wx = 3 it lies 5 columns into the block, or
  // column 7 of the area counting the margin of 2. An aligned vector crosses no edge in that
  // direction.
  if (wx & 7)
    Vp6Kernels().filterColumnEdge(q, area + ((-wx) & 7) + 2, 16);
  if (wy & 7)
    Vp6Kernels().filterRowEdge(q, area + (((-wy) & 7) + 2) * 16, 16);
  return area + 2 * 16 + 2;
}

// Variance over every second pixel of every second row, 16 samples in all. Eight samples of 100
// and eight of 110 give (2828800 - 2822400) >> 8 = 25.
uint32_t Vp6SampleVariance8(const uint8_t* block, int32_t stride)
{
  uint32_t sum = 0, squares = 0;
  for (int r = 0; r < 8; r += 2)
    for (int c = 0; c < 8; c += 2) {
      const uint32_t p = block[r * stride + c];
      sum += p;
      squares += p * p;
    }
  return (16 * squares - sum * sum) >> 8;
}

// Blocks 0 to 3 are luma in raster order, 4 is U and 5 is V. Strides come from the last frame, yet
// the offset is also used on the source, golden and new frames, so all four must share one layout.
Vp6BlockPosition Vp6BlockAt(const Vp6Encoder* e, int row, int col, int block)
{
  Vp6BlockPosition p;
  p.luma = block < 4;
  if (p.luma) {
    p.stride = e->lastFrame.yStride;
    p.offset = (row * 16 + (block >> 1) * 8) * p.stride + col * 16 + (block & 1) * 8;
    p.plane = 0;
  } else {
    p.stride = e->lastFrame.uvStride;
    p.offset = row * 8 * p.stride + col * 8;
    p.plane = block - 3;
  }
  return p;
}

void Vp6BuildBlockPrediction(Vp6Encoder* e, int16_t* prediction, const Vp6BlockPosition& block, Vp6Vector v,
                             int reference)
{
  const int shift = block.luma ? 2 : 3;
  const int mask = block.luma ? 3 : 7;
  // Division rounds towards zero while the mask counts upwards. A luma x of -5 gives wx = -1 and
  // fx = 3, and the second pointer below steps one further to -2: the position -1.25 lies between
  // them, three quarters up from -2.
  const int wx = v.x / (1 << shift);
  const int wy = v.y / (1 << shift);
  const int fx = v.x & mask;
  const int fy = v.y & mask;
  int32_t stride = block.stride;
  const uint8_t* a = PlaneOf(ReferenceFrame(e, reference), block.plane) + block.offset + wy * stride + wx;
  uint8_t area[12 * 16];
  // An area no block edge crosses is the reference as it stands.
  if (e->deblockingMode && ((wx & 7) || (wy & 7))) {
    a = Vp6BuildFilteredArea(e, a, stride, wx, wy, area);
    stride = 16;
  }
  if (fx == 0 && fy == 0) {
    Vp6Kernels().fetchBlock(a, prediction, stride);
    return;
  }
  const uint8_t* b = a + (fx ? (v.x < 0 ? -1 : 1) : 0) + (fy ? (v.y < 0 ? -stride : stride) : 0);
  // Luma fractions are quarters and chroma fractions eighths; doubling the luma ones gives the
  // kernel a common unit.
  const int scale = block.luma ? 2 : 1;
  // The variance that picks the filter is taken from the edge-filtered area, as decoders do.
  const bool fourTap = UseFourTap(e, block, v, a, stride);
  Vp6Kernels().predictBlock(a, b, prediction, stride, fx * scale, fy * scale, fourTap ? 1 : 0, e->filterSelection);
}

void Vp6ResetDcContexts(Vp6Encoder* e)
{
  // Reference 4 matches no real reference (0 to 2), so at the picture's edges Vp6PredictDc falls
  // through to the last DC of the same plane and reference. The arrays are also cleared for 8
  // entries before index 0.
  const Vp6DcContext empty = {0, 4, 0};
  const int lumaEntries = 2 * e->mbCols + 16;
  const int chromaEntries = e->mbCols + 16;
  for (int i = 0; i < lumaEntries; ++i)
    e->aboveY[i - 8] = empty;
  for (int i = 0; i < chromaEntries; ++i) {
    e->aboveU[i - 8] = empty;
    e->aboveV[i - 8] = empty;
  }
  for (int reference = 0; reference < 3; ++reference) {
    e->lastDc[0][reference] = 0;
    e->lastDc[1][reference] = reference == 0 ? 128 : 0;
    e->lastDc[2][reference] = reference == 0 ? 128 : 0;
  }
}

void Vp6ResetLeftDcContexts(Vp6Encoder* e)
{
  for (Vp6DcContext& c : e->left)
    c = Vp6DcContext{0, 4, 0};
}

// Only neighbours coded from the same reference count. Two of them are averaged with rounding
// towards zero, so -3 and 0 give -1.
int16_t Vp6PredictDc(const Vp6Encoder* e, int plane, const Vp6DcContext& left, const Vp6DcContext& above,
                     int reference)
{
  const bool useLeft = left.reference == reference;
  const bool useAbove = above.reference == reference;
  if (useLeft && useAbove)
    return static_cast<int16_t>((left.dc + above.dc) / 2);
  if (useAbove)
    return above.dc;
  if (useLeft)
    return left.dc;
  return e->lastDc[plane][reference];
}

void Vp6MacroblockVectors(const Vp6MacroblockRecord& mb, Vp6Vector vectors[6])
{
  if (mb.mode == Vp6InterFourVectors) {
    int sx = 0, sy = 0;
    for (int b = 0; b < 4; ++b) {
      vectors[b] = mb.blockVectors[b];
      sx += mb.blockVectors[b].x;
      sy += mb.blockVectors[b].y;
    }
    // Chroma takes the mean of the four vectors, with halves rounded away from zero: a sum of 6
    // gives 2, -6 gives -2 and 5 gives 1. The number stays the same although chroma reads it in
    // eighths of its half-size plane.
    const Vp6Vector chroma = {static_cast<int8_t>((sx + (sx < 0 ? -2 : 2)) / 4),
                              static_cast<int8_t>((sy + (sy < 0 ? -2 : 2)) / 4)};
    vectors[4] = vectors[5] = chroma;
  } else {
    for (int b = 0; b < 6; ++b)
      vectors[b] = mb.vector;
  }
}

// `prediction` may be null when the caller needs only coefficients. It is filled for modes with a
// vector alone, and also when the residual turns out to be zero, since the reconstruction still
// reads it.
void Vp6TransformBlock(Vp6Encoder* e, const Vp6BlockPosition& p, int mode, Vp6Vector v, int16_t* coeffs,
                       int16_t* prediction)
{
  const Vp6KernelTable& k = Vp6Kernels();
  const uint8_t* src = PlaneOf(e->source, p.plane) + p.offset;
  int16_t residual[64];
  if (mode == Vp6Intra) {
    k.fetchIntraBlock(src, residual, p.stride);
  } else if (mode == Vp6InterNoVector || mode == Vp6GoldenNoVector) {
    k.subtractBlock(src, PlaneOf(ReferenceFrame(e, Vp6ModeReference[mode]), p.plane) + p.offset, residual, p.stride,
                    p.stride);
  } else {
    int16_t own[64];
    int16_t* built = prediction ? prediction : own;
    Vp6BuildBlockPrediction(e, built, p, v, Vp6ModeReference[mode]);
    k.subtractPrediction16(src, built, residual, p.stride);
  }
  // Blocks the reference already matches exactly (most of a still background) transform to
  // nothing.
  uint64_t any = 0;
  for (int i = 0; i < 64; i += 4) {
    uint64_t word;
    std::memcpy(&word, residual + i, sizeof(word));
    any |= word;
  }
  if (any == 0) {
    std::memset(coeffs, 0, 64 * sizeof(int16_t));
    return;
  }
  k.forwardDct(residual, coeffs);
}

// Slots 0 and 1 hold the two luma rows, 2 holds U and 3 holds V.
Vp6DcContext& Vp6LeftDcContext(Vp6Encoder* e, int block)
{
  return e->left[block < 4 ? (block >> 1) : block - 2];
}

Vp6DcContext& Vp6AboveDcContext(Vp6Encoder* e, int col, int block)
{
  return block < 4 ? e->aboveY[col * 2 + (block & 1)] : (block == 4 ? e->aboveU[col] : e->aboveV[col]);
}

void Vp6CodeMacroblock(Vp6Encoder* e, int row, int col)
{
  const Vp6MacroblockRecord& mb = e->macroblocks[Vp6GridIndex(e, row, col)];
  const int mode = mb.mode;
  const int reference = Vp6ModeReference[mode];
  Vp6Vector vectors[6];
  Vp6MacroblockVectors(mb, vectors);

  const Vp6KernelTable& k = Vp6Kernels();
  Vp6BlockPosition blocks[6];
  int16_t coeffs[6][64];
  int16_t predictions[6][64];  // of the vector modes, for the reconstruction
  for (int b = 0; b < 6; ++b) {
    blocks[b] = Vp6BlockAt(e, row, col, b);
    Vp6TransformBlock(e, blocks[b], mode, vectors[b], coeffs[b], predictions[b]);
  }

  int16_t levels[6][64];
  int selectors[6];
  for (int b = 0; b < 6; ++b) {
    const Vp6BlockPosition& p = blocks[b];
    Vp6DcContext& left = Vp6LeftDcContext(e, b);
    Vp6DcContext& above = Vp6AboveDcContext(e, col, b);
    const int16_t predicted = Vp6PredictDc(e, p.plane, left, above, reference);
    // The prediction is in quantised units, so it is scaled by the DC step before it is
    // subtracted. A coefficient of 1000 with step 10 and prediction 90 leaves 100 to quantise.
    coeffs[b][0] = static_cast<int16_t>(coeffs[b][0] - predicted * e->quantizer.dequant[0]);
    k.quantizeBlock(&e->quantizer, coeffs[b], levels[b], static_cast<uint8_t>(b), e->zeroCounts);
    // The token alphabet ends at magnitude 2047; the reconstruction uses the same limit.
    for (int16_t& level : levels[b])
      level = level > 2047 ? 2047 : (level < -2048 ? -2048 : level);
    Vp6CodedBlock& coded = e->codedBlocks[(row * e->mbCols + col) * 6 + b];
    coded.nonZero = k.nonZeroMask(levels[b]);
    coded.first = e->levelPoolUsed;
    // The DC is stored even when 0, followed by the non-zero AC levels in rising position. Bit 0
    // is masked out of the loop so that the DC is not stored twice. Vp6RetokeniseFrame reads the
    // pool back in exactly this order.
    e->levelPool[e->levelPoolUsed++] = levels[b][0];
    for (uint64_t rest = coded.nonZero & ~uint64_t(1); rest; rest &= rest - 1)
      e->levelPool[e->levelPoolUsed++] = levels[b][__builtin_ctzll(rest)];
    // The neighbours' flags must be saved before the contexts are overwritten at the end of this
    // loop.
    coded.leftDc = left.nonZero;
    coded.aboveDc = above.nonZero;
    Vp6TokenRecord& first = e->tokens[e->tokenCount];
    first.leftDc = left.nonZero;
    first.aboveDc = above.nonZero;
    selectors[b] = Vp6TokeniseBlockMasked(e, levels[b], b < 4 ? 0 : 1, coded.nonZero);
    // The flag describes the coded difference, not the full DC, so it is taken before the
    // prediction is added back.
    const uint8_t nonZero = levels[b][0] != 0;
    const int16_t dc = static_cast<int16_t>(levels[b][0] + predicted);
    // The tokens carry the difference; the inverse transform and the neighbours' prediction need
    // the full value. It may replace the level only after tokenising.
    levels[b][0] = dc;
    e->lastDc[p.plane][reference] = dc;
    left = above = Vp6DcContext{nonZero, static_cast<uint8_t>(reference), dc};
  }

  for (int b = 0; b < 6; ++b) {
    const Vp6BlockPosition& p = blocks[b];
    int16_t residual[64];
    k.inverseDct[selectors[b]](levels[b], e->quantizer.dequant, residual);
    uint8_t* out = PlaneOf(e->newFrame, p.plane) + p.offset;
    if (mode == Vp6Intra) {
      k.reconstructIntra(out, residual, p.stride);
    } else if (mode == Vp6InterNoVector || mode == Vp6GoldenNoVector) {
      // These modes left predictions[b] unset, so the reference is read directly.
      k.reconstructFromReference(out, PlaneOf(ReferenceFrame(e, reference), p.plane) + p.offset, residual,
                                 p.stride);
    } else {
      k.reconstructInter(predictions[b], residual, out, p.stride);
    }
  }
}

namespace {

// What every pass over the frame's blocks starts with: cleared counts, the key frame's
// models, and the scan order the pass codes with.
void BeginPass(Vp6Encoder* e)
{
  Vp6ClearTokenCounts(e);
  if (e->keyFrame) {
    Vp6ResetPredictionModels(e);
    std::memcpy(e->scanReorder, Vp6DefaultScanReorder, sizeof(e->scanReorder));
  } else {
    e->previousMode = 0;
  }
  Vp6UpdateQuantizer(&e->quantizer);
  const bool reorder = e->reorderThisFrame && !e->errorResilient;
  Vp6BuildScanOrder(e, reorder ? e->proposedReorder : e->scanReorder);
}

}  // namespace

// Can be run again for the same frame, since counts, pool and contexts restart here. Above
// contexts last for the frame, left contexts for one row. Block runs still open after the last
// macroblock must be closed, or their counts would be lost.
void Vp6CodeFrameMacroblocks(Vp6Encoder* e)
{
  BeginPass(e);
  e->levelPoolUsed = 0;
  Vp6ResetDcContexts(e);
  for (int row = 0; row < e->mbRows; ++row) {
    Vp6ResetLeftDcContexts(e);
    for (int col = 0; col < e->mbCols; ++col)
      Vp6CodeMacroblock(e, row, col);
  }
  Vp6CloseBlockRuns(e);
}

void Vp6RetokeniseFrame(Vp6Encoder* e)
{
  uint16_t zeroCounts[64];
  // Quantising is what counts the zeros, and it is not repeated here, so the counts of the full
  // pass are carried across BeginPass.
  std::memcpy(zeroCounts, e->zeroCounts, sizeof(zeroCounts));
  BeginPass(e);
  std::memcpy(e->zeroCounts, zeroCounts, sizeof(zeroCounts));
  const int blocks = e->mbRows * e->mbCols * 6;
  int16_t levels[64];  // only the DC and the positions in the mask are set, and read
  for (int i = 0; i < blocks; ++i) {
    const Vp6CodedBlock& coded = e->codedBlocks[i];
    const int16_t* kept = e->levelPool + coded.first;
    levels[0] = *kept++;
    for (uint64_t rest = coded.nonZero & ~uint64_t(1); rest; rest &= rest - 1)
      levels[__builtin_ctzll(rest)] = *kept++;
    Vp6TokenRecord& first = e->tokens[e->tokenCount];
    // The contexts come from the full pass, because no neighbour contexts are kept up to date in
    // this loop.
    first.leftDc = coded.leftDc;
    first.aboveDc = coded.aboveDc;
    Vp6TokeniseBlockMasked(e, levels, i % 6 < 4 ? 0 : 1, coded.nonZero);
  }
  Vp6CloseBlockRuns(e);
}
