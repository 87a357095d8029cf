// Codec-wide initialisation and the size-dependent buffer sets of an encoder.
#include <cstring>
#include <mutex>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6MotionSearch.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/kernels/Vp6Scaler.h"

namespace {

// Builds the codec-wide tables once per process and owns the buffers whose size depends on the
// coded picture. Vp6AllocateEncoderBuffers releases the old set first, computes the macroblock
// grid and capacities, allocates everything, and checks the results in one place. A failure
// therefore leaves the encoder with no buffers rather than the old ones. Freeing clears the
// pointers, so it also serves to clean up a partly built set.
const int kBorder = 48;
const int kMargin = 8;  // DC-context entries on each side of a row
const int kScaleWorkRows = 11;  // the most rows the scaler's general path works in

}  // namespace

void Vp6GlobalInit()
{
  // Threads that create encoders at the same time wait here until the first one has finished
  // building the tables.
  static std::once_flag once;
  std::call_once(once, [] {
    Vp6BuildBitCostTable();
    Vp6CpuMhz = Vp6EstimateCpuMhz();
    Vp6BuildTokenTable();
    Vp6ChooseKernelsOnce();
  });
}

void Vp6FreeEncoderBuffers(Vp6Encoder* e)
{
  Vp6FrameBufferFree(&e->lastFrame);
  Vp6FrameBufferFree(&e->newFrame);
  Vp6FrameBufferFree(&e->goldenFrame);
  Vp6FrameBufferFree(&e->source);
  Vp6MemFree(e->macroblocks);
  // The stored pointer lies `kMargin` entries into its allocation, so it is moved back to the
  // address that was allocated. The test comes first because a null pointer moved back would no
  // longer be null.
  if (e->aboveY)
    Vp6MemFree(e->aboveY - kMargin);
  if (e->aboveU)
    Vp6MemFree(e->aboveU - kMargin);
  if (e->aboveV)
    Vp6MemFree(e->aboveV - kMargin);
  Vp6MemFree(e->tokens);
  Vp6MemFree(e->codedBlocks);
  Vp6MemFree(e->levelPool);
  Vp6MemFree(e->partition2);
  Vp6MemFree(e->scaleWork);
  Vp6DenoiserFree(&e->denoiser);
  e->scaleWork = nullptr;
  e->macroblocks = nullptr;
  e->aboveY = e->aboveU = e->aboveV = nullptr;
  e->tokens = nullptr;
  e->codedBlocks = nullptr;
  e->levelPool = nullptr;
  e->partition2 = nullptr;
  e->tokenCapacity = e->partition2Capacity = 0;
}

int Vp6AllocateEncoderBuffers(Vp6Encoder* e, int width, int height)
{
  Vp6FreeEncoderBuffers(e);
  // At most 255 macroblocks each way, which is 4080 pixels. The old buffers are already gone when
  // a size is refused.
  if (width <= 0 || height <= 0 || width % 16 || height % 16 || width / 16 > 255 || height / 16 > 255)
    return -1;
  e->width = width;
  e->height = height;
  e->mbCols = width / 16;
  e->mbRows = height / 16;
  e->gridCols = e->mbCols + 6;
  e->gridRows = e->mbRows + 6;
  // Four luma and two chroma blocks per macroblock. A 320x240 picture has 20 x 15 macroblocks and
  // 1800 blocks, which gives 115200 token records and 576064 bytes for the second partition.
  const size_t blocks = static_cast<size_t>(e->mbCols) * e->mbRows * 6;
  // Every block has at most 64 records (a DC and 63 coefficients, or fewer with an end).
  e->tokenCapacity = static_cast<uint32_t>(blocks * 64);
  // Each record costs at most about 40 bits in either coder.
  e->partition2Capacity = static_cast<uint32_t>(e->tokenCapacity * 5 + 64);
  bool ok = Vp6FrameBufferAlloc(&e->lastFrame, width, height, kBorder) == 0 &&
            Vp6FrameBufferAlloc(&e->newFrame, width, height, kBorder) == 0 &&
            Vp6FrameBufferAlloc(&e->goldenFrame, width, height, kBorder) == 0 &&
            Vp6FrameBufferAlloc(&e->source, width, height, kBorder) == 0;
  e->macroblocks = static_cast<Vp6MacroblockRecord*>(
      Vp6MemCalloc(static_cast<size_t>(e->gridCols) * e->gridRows, sizeof(Vp6MacroblockRecord)));
  Vp6DcContext* y = static_cast<Vp6DcContext*>(Vp6MemCalloc(2 * e->mbCols + 2 * kMargin, sizeof(Vp6DcContext)));
  Vp6DcContext* u = static_cast<Vp6DcContext*>(Vp6MemCalloc(e->mbCols + 2 * kMargin, sizeof(Vp6DcContext)));
  Vp6DcContext* v = static_cast<Vp6DcContext*>(Vp6MemCalloc(e->mbCols + 2 * kMargin, sizeof(Vp6DcContext)));
  // Moving the pointer in by the margin makes indices from -8 valid, so neighbours beyond the
  // row's ends can be read without a test.
  e->aboveY = y ? y + kMargin : nullptr;
  e->aboveU = u ? u + kMargin : nullptr;
  e->aboveV = v ? v + kMargin : nullptr;
  e->tokens = static_cast<Vp6TokenRecord*>(Vp6MemCalloc(e->tokenCapacity, sizeof(Vp6TokenRecord)));
  e->codedBlocks = static_cast<Vp6CodedBlock*>(Vp6MemCalloc(blocks, sizeof(Vp6CodedBlock)));
  // Not cleared: a pass writes each entry before any read, and mostly uses a small prefix.
  e->levelPool = static_cast<int16_t*>(Vp6MemAlign(32, blocks * 64 * sizeof(int16_t)));
  e->partition2 = static_cast<uint8_t*>(Vp6MemAlign(32, e->partition2Capacity));
  // The size depends on the source frame's stride, which is known only once the frame buffers
  // exist.
  if (ok)
    e->scaleWork = static_cast<uint8_t*>(Vp6MemAlign(32, Vp6ScaleWorkSize(e->source.yStride, kScaleWorkRows)));
  ok = ok && e->macroblocks && y && u && v && e->tokens && e->codedBlocks && e->levelPool && e->partition2 && e->scaleWork;
  if (!ok) {
    Vp6FreeEncoderBuffers(e);
    return -1;
  }
  // The border records are set too, because neighbour offsets from a macroblock at the frame's
  // edge lead there.
  for (int i = 0; i < e->gridCols * e->gridRows; ++i)
    e->macroblocks[i].mode = Vp6Intra;
  // Turns a column and row offset into one record offset. With 26 grid columns, column -1 and row
  // -1 give -27, so the offsets hold only for this grid width.
  for (int i = 0; i < 12; ++i)
    e->candidateRecordOffsets[i] = Vp6CandidateOffsets[i][1] * e->gridCols + Vp6CandidateOffsets[i][0];
  // Six blocks per macroblock again, 1800 for 320x240.
  e->blockCount = static_cast<uint32_t>(e->mbCols * e->mbRows * 4 * 3 / 2);
  Vp6InitSearchTables(e);
  return 0;
}
