// Motion search over the bordered reference frames. The step searches reach at most 31
// whole pixels from the co-located block (16+8+4+2+1), the exhaustive window the same, and
// the refinement one pixel more plus the filter's extra row, all inside the 48-pixel border.
#include "codecs/vp6/Vp6MotionSearch.h"

#include "codecs/vp6/Vp6Macroblock.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace {

// Halving steps that sum to 31, so a search starting at the co-located block ends at most 31 whole
// pixels away on each axis. In quarter pixels that is 124, which still fits the int8_t vector
// components; 32 would give 128 and not fit.
const int kSteps[5] = {16, 8, 4, 2, 1};
const int kNeighbours8[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
const int kNeighbours4[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
// Entry 0 is the centre itself: Vp6RefineSubpel starts its winner index there, so the vector stays
// put when no neighbour is cheaper.
const int kSubpelNeighbours[9][2] = {{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
// Above the largest 16x16 sum of absolute differences (256 x 255 = 65280), so a search passing it
// gets a complete sum.
const uint32_t kNoThreshold = 1u << 28;

uint32_t BlockSad(const uint8_t* src, const uint8_t* ref, int32_t stride, int size, uint32_t threshold)
{
  if (size == 16)
    return Vp6Kernels().sad16(src, stride, ref, stride, 0, threshold);
  return Vp6Kernels().sad8(src, stride, ref, stride, 0, threshold);
}

// Index of the first step: long bases start wide on wide frames, short ones narrow.
int FirstStep(const Vp6Encoder* e, Vp6Vector base)
{
  // Both tests are in quarter pixels: far means 12 whole pixels or more in either direction, near
  // means less than 4. Starting at index 0, 1 or 2 gives a total reach of 31, 15 or 7 whole
  // pixels.
  auto far = [](int c) { return c >= 48 || c < -47; };
  auto near = [](int c) { return c >= -15 && c <= 15; };
  if (e->width >= 480 && (far(base.x) || far(base.y)))
    return 0;
  if (near(base.x) && near(base.y))
    return 2;
  return 1;
}

// Descends through the step sizes: at each one the neighbours of the current centre are measured,
// and the centre moves to the cheapest before the step halves. Ties keep the earlier position
// because the comparison is strict. Relies on stepOffsets4 and stepOffsets8 having been filled by
// Vp6InitSearchTables for this stride.
uint32_t StepSearch(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                    int size, int four)
{
  const int32_t stride = e->lastFrame.yStride;
  // The co-located block enters with its bare difference sum and no vector cost, while each
  // candidate below is charged for its vector.
  uint32_t best = BlockSad(src, ref, stride, size, kNoThreshold);
  int bx = 0, by = 0;
  for (int s = FirstStep(e, base); s < 5; ++s) {
    const int count = four ? 4 : 8;
    // The new centre is collected in cx and cy, because moving bx and by inside the loop would
    // shift the origin of the neighbours still to be measured.
    int cx = bx, cy = by;
    for (int n = 0; n < count; ++n) {
      const int ox = (four ? kNeighbours4[n][0] : kNeighbours8[n][0]) * kSteps[s];
      const int oy = (four ? kNeighbours4[n][1] : kNeighbours8[n][1]) * kSteps[s];
      const int x = bx + ox, y = by + oy;
      if (x < -31 || x > 31 || y < -31 || y > 31)
        continue;
      const int32_t offset = four ? e->stepOffsets4[s][n] : e->stepOffsets8[s][n];
      // The vector cost can only add to d, so a candidate whose difference alone reaches `best`
      // has already lost; this is why `best` can serve as the threshold.
      const uint32_t d = BlockSad(src, ref + by * stride + bx + offset, stride, size, best);
      const Vp6Vector v = {static_cast<int8_t>(x * 4), static_cast<int8_t>(y * 4)};
      const uint32_t total = Vp6SearchTotal(d, Vp6VectorCost(e, v, base));
      if (total < best) {
        best = total;
        cx = x;
        cy = y;
      }
    }
    bx = cx;
    by = cy;
  }
  *vector = Vp6Vector{static_cast<int8_t>(bx * 4), static_cast<int8_t>(by * 4)};
  return best;
}

// The error of a candidate; for a block, possibly only a partial sum above `limit` once the
// error is bound to exceed it: the caller only asks whether the candidate beats its best,
// and the rest of a losing sum cannot change that. A macroblock's sum is taken whole, 16
// samples a row.
uint32_t SubpelError(const uint8_t* src, const uint8_t* ref, int32_t stride, Vp6Vector v, int size, uint32_t limit)
{
  const uint8_t *first, *second;
  Vp6VectorPositions(ref, stride, v, &first, &second);
  // The fraction is in eighths. For negative components the mask counts up from the lower whole
  // pixel: v.x = -1 gives 3, hence 6, and -1 + 6/8 is the wanted -1/4.
  const int fx = (v.x & 3) * 2, fy = (v.y & 3) * 2;
  if (size == 16)
    return first == second ? Vp6Kernels().sad16(src, stride, first, stride, 0, kNoThreshold)
                           : Vp6Kernels().subpelSad16(src, stride, first, second, stride, fx, fy);
  if (first == second)
    return Vp6Kernels().sad8(src, stride, first, stride, 0, limit);
  return Vp6Kernels().subpelSad8(src, stride, first, second, stride, fx, fy, limit);
}

struct MacroblockPlace {
  const uint8_t* src;
  const uint8_t* ref;
};

// One offset, computed from the source stride, addresses both the source and the reference plane,
// so the two must share the same luma stride. A reference other than 2 selects the previous frame.
MacroblockPlace PlaceOf(const Vp6Encoder* e, int row, int col, int reference)
{
  const int32_t offset = row * 16 * e->source.yStride + col * 16;
  const Vp6FrameBuffer& r = reference == 2 ? e->goldenFrame : e->lastFrame;
  return {e->source.yPlane + offset, r.yPlane + offset};
}

// Runs the whole-pixel strategy, then half-pixel and finally quarter-pixel refinement, each
// starting from the vector the previous stage left. Quarter-pixel refinement happens only when
// half-pixel refinement is enabled too. The returned total includes the vector cost.
uint32_t SearchAndRefine(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, int exhaustive,
                         Vp6Vector* vector, int size)
{
  uint32_t best;
  if (exhaustive == Vp6SearchExhaustive)
    best = Vp6FullSearch(e, ref, src, base, vector, size);
  else
    best = e->wholePelStrategy ? Vp6StepSearch4(e, ref, src, base, vector, size)
                               : Vp6StepSearch8(e, ref, src, base, vector, size);
  // The exhaustive result goes to a separate vector, so the step search's answer survives unless
  // the window finds a strictly lower total.
  if (exhaustive == Vp6SearchStepThenExhaustive && best > e->fullSearchThreshold) {
    Vp6Vector full;
    const uint32_t cost = Vp6FullSearch(e, ref, src, base, &full, size);
    if (cost < best) {
      best = cost;
      *vector = full;
    }
  }
  // A total of 0 cannot be beaten by a strict comparison, so refinement would be wasted work.
  if (best != 0 && e->halfPelRefine) {
    Vp6RefineSubpel(e, ref, src, base, vector, size, &best, 1);
    if (best != 0 && e->quarterPelRefine)
      Vp6RefineSubpel(e, ref, src, base, vector, size, &best, 0);
  }
  return best;
}

}  // namespace

void Vp6InitSearchTables(Vp6Encoder* e)
{
  const int32_t stride = e->lastFrame.yStride;
  e->searchStride = stride;
  for (int s = 0; s < 5; ++s) {
    for (int n = 0; n < 8; ++n)
      e->stepOffsets8[s][n] = (kNeighbours8[n][1] * stride + kNeighbours8[n][0]) * kSteps[s];
    for (int n = 0; n < 4; ++n)
      e->stepOffsets4[s][n] = (kNeighbours4[n][1] * stride + kNeighbours4[n][0]) * kSteps[s];
  }
}

uint32_t Vp6VectorCost(const Vp6Encoder* e, Vp6Vector v, Vp6Vector base)
{
  // Differences of two int8_t components run from -255 to 255, so adding 255 maps them to table
  // indices 0 to 510.
  return e->vectorCost[0][v.x - base.x + 255] + e->vectorCost[1][v.y - base.y + 255];
}

uint32_t Vp6SearchTotal(uint32_t distortion, uint32_t vectorCost)
{
  // The vector's rate counts twice: a quarter of it is added outright, and a further share grows
  // with the error. For a distortion of 1000 and a cost of 400, e is 1100, the second term is
  // 440000 >> 14 = 26, and the total is 1126.
  const uint32_t e = distortion + (vectorCost >> 2);
  return e + ((vectorCost * e) >> 14);
}

void Vp6VectorPositions(const uint8_t* base, int32_t stride, Vp6Vector v, const uint8_t** first,
                        const uint8_t** second)
{
  // Division truncates towards zero, so the second position must step away from zero to enclose
  // the fractional point. With v.x = -5 the first position is at -1 and the second at -2, around
  // -1.25. When both components are fractional the second lies diagonally; when neither is, both
  // pointers are equal, which callers use as the whole-pixel test.
  const uint8_t* p = base + (v.y / 4) * stride + v.x / 4;
  const uint8_t* q = p;
  if (v.x & 3)
    q += v.x > 0 ? 1 : -1;
  if (v.y & 3)
    q += v.y > 0 ? stride : -stride;
  *first = p;
  *second = q;
}

uint32_t Vp6StepSearch8(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                        int size)
{
  return StepSearch(e, ref, src, base, vector, size, 0);
}

uint32_t Vp6StepSearch4(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                        int size)
{
  return StepSearch(e, ref, src, base, vector, size, 1);
}

// Scores every whole-pixel position of a square window centred on the co-located block, not on
// `base`, which matters only for the cost. That is 31 x 31 = 961 positions on frames narrower than
// 480 and 63 x 63 = 3969 otherwise. Equal totals keep the first position in raster order.
uint32_t Vp6FullSearch(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                       int size)
{
  const int32_t stride = e->lastFrame.yStride;
  const int reach = e->width < 480 ? 15 : 31;
  uint32_t best = ~0u;
  *vector = Vp6Vector{0, 0};
  for (int y = -reach; y <= reach; ++y)
    for (int x = -reach; x <= reach; ++x) {
      const Vp6Vector v = {static_cast<int8_t>(x * 4), static_cast<int8_t>(y * 4)};
      const uint32_t d = BlockSad(src, ref + y * stride + x, stride, size, kNoThreshold);
      const uint32_t total = Vp6SearchTotal(d, Vp6VectorCost(e, v, base));
      if (total < best) {
        best = total;
        *vector = v;
      }
    }
  return best;
}

void Vp6RefineSubpel(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                     int size, uint32_t* bestCost, int shift)
{
  const int32_t stride = e->lastFrame.yStride;
  int bestNeighbour = 0;
  for (int n = 1; n < 9; ++n) {
    const int x = vector->x + (kSubpelNeighbours[n][0] * (1 << shift));
    const int y = vector->y + (kSubpelNeighbours[n][1] * (1 << shift));
    // Keeps the components within int8_t. A whole-pixel result of at most 124 becomes at most 126
    // after the half-pixel pass and 127 after the quarter-pixel pass.
    if (x < -127 || x > 127 || y < -127 || y > 127)
      continue;
    const Vp6Vector v = {static_cast<int8_t>(x), static_cast<int8_t>(y)};
    const uint32_t c = Vp6VectorCost(e, v, base);
    // A total is at least distortion + c / 4, so an error above the best less that cannot win.
    const uint32_t floor = c >> 2;
    // Besides skipping a candidate whose vector cost alone loses, this keeps the unsigned
    // subtraction below from wrapping.
    if (floor >= *bestCost)
      continue;
    // The largest distortion that could still win. With a best of 1000 and c = 400, floor is 100
    // and the limit 899: a distortion of 900 already makes 1000, which is not strictly cheaper.
    const uint32_t limit = *bestCost - floor - 1;
    const uint32_t total = Vp6SearchTotal(SubpelError(src, ref, stride, v, size, limit), c);
    if (total < *bestCost) {
      *bestCost = total;
      bestNeighbour = n;
    }
  }
  // The vector is updated after the loop because all eight candidates are offsets from its old
  // value.
  vector->x = static_cast<int8_t>(vector->x + (kSubpelNeighbours[bestNeighbour][0] * (1 << shift)));
  vector->y = static_cast<int8_t>(vector->y + (kSubpelNeighbours[bestNeighbour][1] * (1 << shift)));
}

uint32_t Vp6BlockErrorAt(const uint8_t* src, const uint8_t* ref, int32_t stride, Vp6Vector v)
{
  const uint8_t *first, *second;
  Vp6VectorPositions(ref, stride, v, &first, &second);
  if (first == second)
    return Vp6Kernels().differenceVariance(src, stride, first, stride);
  uint8_t prediction[64];
  Vp6Kernels().subpelFilter(first, second, prediction, stride, (v.x & 3) * 2, (v.y & 3) * 2);
  return Vp6Kernels().differenceVariance(src, stride, prediction, 8);
}

uint32_t Vp6BlockErrorFilteredAt(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                 Vp6Vector v)
{
  // Whole-pixel part, truncated towards zero as in Vp6VectorPositions. The mask test below also
  // holds for negative multiples of 8, since -8 & 7 is 0.
  const int wx = v.x / 4, wy = v.y / 4;
  // No block edge crosses an area at whole-pixel offsets that are multiples of 8 (the zero
  // vector among them): the filtered area is the reference itself.
  if (!(wx & 7) && !(wy & 7))
    return Vp6BlockErrorAt(src, ref, stride, v);
  uint8_t area[12 * 16];
  const uint8_t* first = Vp6BuildFilteredArea(e, ref + wy * stride + wx, stride, wx, wy, area);
  if (!(v.x & 3) && !(v.y & 3))
    return Vp6Kernels().differenceVariance(src, stride, first, 16);
  // Same second-position rule as Vp6VectorPositions, but inside the local area, whose rows are 16
  // bytes apart, so a vertical step is 16 rather than the frame stride.
  const uint8_t* second = first + ((v.x & 3) ? (v.x < 0 ? -1 : 1) : 0) + ((v.y & 3) ? (v.y < 0 ? -16 : 16) : 0);
  uint8_t prediction[64];
  Vp6Kernels().subpelFilter(first, second, prediction, 16, (v.x & 3) * 2, (v.y & 3) * 2);
  return Vp6Kernels().differenceVariance(src, stride, prediction, 8);
}

uint32_t Vp6FourBlockErrorFiltered(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                   Vp6Vector v, uint32_t errors[4])
{
  uint32_t sum = 0;
  for (int b = 0; b < 4; ++b) {
    // Blocks are numbered in raster order: bit 1 picks the lower row and bit 0 the right column,
    // so block 3 starts at 8 * stride + 8.
    const int32_t o = (b >> 1) * 8 * stride + (b & 1) * 8;
    errors[b] = Vp6BlockErrorFilteredAt(e, src + o, ref + o, stride, v);
    sum += errors[b];
  }
  return sum;
}

void Vp6SelectFourBlockError(Vp6Encoder* e)
{
  // Must run after the frame's deblocking mode and search level are settled and before any
  // selected error is measured, so that all candidates of the frame are compared on the same
  // measure.
  e->filteredSearchErrors = e->deblockingMode != 0 && e->searchLevel <= 8;
}

uint32_t Vp6SelectedFourBlockError(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                   Vp6Vector v, uint32_t errors[4])
{
  return e->filteredSearchErrors ? Vp6FourBlockErrorFiltered(e, src, ref, stride, v, errors)
                                 : Vp6FourBlockError(src, ref, stride, v, errors);
}

uint32_t Vp6SelectedFourBlockErrorBelow(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                        Vp6Vector v, uint32_t limit)
{
  uint32_t sum = 0;
  // Block errors are unsigned and only add up, so once the sum reaches `limit` the candidate
  // cannot come back below it.
  for (int b = 0; b < 4 && sum < limit; ++b) {
    const int32_t o = (b >> 1) * 8 * stride + (b & 1) * 8;
    sum += e->filteredSearchErrors ? Vp6BlockErrorFilteredAt(e, src + o, ref + o, stride, v)
                                   : Vp6BlockErrorAt(src + o, ref + o, stride, v);
  }
  return sum;
}

uint32_t Vp6FourBlockError(const uint8_t* src, const uint8_t* ref, int32_t stride, Vp6Vector v, uint32_t errors[4])
{
  uint32_t sum = 0;
  for (int b = 0; b < 4; ++b) {
    const int32_t o = (b >> 1) * 8 * stride + (b & 1) * 8;
    errors[b] = Vp6BlockErrorAt(src + o, ref + o, stride, v);
    sum += errors[b];
  }
  return sum;
}

uint32_t Vp6SearchMacroblock(Vp6Encoder* e, int row, int col, int reference, int exhaustive, Vp6Vector* vector,
                             uint32_t errors[4])
{
  const MacroblockPlace at = PlaceOf(e, row, col, reference);
  // The search total is dropped: it ranks vectors by absolute differences plus rate, whereas the
  // caller receives the difference variance at the chosen vector.
  SearchAndRefine(e, at.ref, at.src, Vp6VectorBase(e, reference), exhaustive, vector, 16);
  Vp6Kernels().clearCpuState();
  return Vp6SelectedFourBlockError(e, at.src, at.ref, e->lastFrame.yStride, *vector, errors);
}

uint32_t Vp6SearchBlock(Vp6Encoder* e, int row, int col, int block, int exhaustive, Vp6Vector* vector)
{
  const MacroblockPlace at = PlaceOf(e, row, col, 1);
  const int32_t o = (block >> 1) * 8 * e->lastFrame.yStride + (block & 1) * 8;
  SearchAndRefine(e, at.ref + o, at.src + o, Vp6VectorBase(e, 1), exhaustive, vector, 8);
  Vp6Kernels().clearCpuState();
  // Measured against the plain reference whatever `filteredSearchErrors` says, unlike the
  // macroblock driver.
  return Vp6BlockErrorAt(at.src + o, at.ref + o, e->lastFrame.yStride, *vector);
}
