// The encoder's kernel tables, one per variant, and the choice of the one in use.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/kernels/Vp6KernelsMmx.h"
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"

#include <mutex>

namespace {

// Builds complete tables of function pointers by copying the portable one and overlaying each
// variant's SIMD members. A lookup hands out a table only if this build filled it and the
// processor can run it. The global pointer starts on the portable table, moves once to the best
// available, and can later be moved by explicit selection. Callers read the pointer afresh on
// every Vp6Kernels() call, so a change reaches their next kernel call.
void ClearNothing() {}

constexpr Vp6KernelTable PortableTable()
{
  Vp6KernelTable k = {};
  k.clearCpuState = ClearNothing;
  k.quantizeBlock = Vp6QuantizeBlockC;
  k.quantizeBlockAlt = Vp6QuantizeBlockAltC;
  k.quantizationError = Vp6QuantizationErrorC;
  k.nonZeroMask = Vp6NonZeroMaskC;
  k.forwardDct = Vp6ForwardDctC;
  // The partial member reads scan positions 0 to 9 only, so 10 is the highest index that may hold
  // it; 11 to 64 need the full one.
  for (int n = 0; n <= 64; ++n)
    k.inverseDct[n] = n <= 1 ? Vp6InverseDctDcOnlyC : (n <= 10 ? Vp6InverseDctPartialC : Vp6InverseDctFullC);
  k.fetchIntraBlock = Vp6FetchIntraBlockC;
  k.subtractBlock = Vp6SubtractBlockC;
  k.subtractPrediction16 = Vp6SubtractPrediction16C;
  k.reconstructInter = Vp6ReconstructInterC;
  k.reconstructFromReference = Vp6ReconstructFromReferenceC;
  k.reconstructIntra = Vp6ReconstructIntraC;
  k.fetchBlock = Vp6FetchBlockC;
  k.predictBlock = Vp6PredictBlockC;
  k.filterColumnEdge = Vp6FilterColumnEdgeC;
  k.filterRowEdge = Vp6FilterRowEdgeC;
  k.sad16 = Vp6Sad16C;
  k.sad8 = Vp6Sad8C;
  k.differenceVariance = Vp6DifferenceVarianceC;
  k.sourceVariance16 = Vp6SourceVariance16C;
  k.frameVerticalActivity = Vp6FrameVerticalActivityC;
  k.fieldVerticalActivity = Vp6FieldVerticalActivityC;
  k.subpelFilter = Vp6SubpelFilterC;
  k.subpelSad8 = Vp6SubpelSad8C;
  k.subpelSad16 = Vp6SubpelSad16C;
  k.scaler = {Vp6HorizontalLine5to4C, Vp6HorizontalLine5to3C, Vp6HorizontalLine2to1C, Vp6VerticalBand5to4C,
              Vp6VerticalBand5to3C,   Vp6VerticalBand2to1C,   Vp6VerticalBand2to1InterpC};
  return k;
}

// Constant-initialised, so the table in use is valid before any code runs.
constexpr Vp6KernelTable kPortable = PortableTable();

// A SIMD table: the portable one with the variant's members put in, built at first use.
struct BuiltTable {
  Vp6KernelTable table;
  bool built;  // false where this build has no such members
};

BuiltTable Build(Vp6KernelVariant variant)
{
  // Starting from a full copy keeps every slot callable: sad16, which the MMX fill leaves alone,
  // stays the portable member.
  BuiltTable t = {kPortable, false};
  switch (variant) {
  case Vp6KernelVariant::Portable:
    break;
  case Vp6KernelVariant::Mmx:
  case Vp6KernelVariant::Sse:
    // One fill serves both classes; the flag swaps in the SSE sad8 and adds the SSE subpelSad8 and
    // quantizeBlock.
    t.built = Vp6FillMmxKernels(&t.table, variant == Vp6KernelVariant::Sse);
    break;
  case Vp6KernelVariant::Sse2:
    t.built = Vp6FillSse2Kernels(&t.table);
    break;
  }
  return t;
}

struct SimdTables {
  BuiltTable mmx, sse, sse2;
};

const SimdTables& Tables()
{
  // A function-local static is initialised once even when threads race to it, and its address
  // stays fixed, so table pointers handed out remain valid. The constant vectors are filled inside
  // the initialiser, hence before a caller can reach an MMX member.
  static const SimdTables tables = [] {
    // The MMX members read these vectors.
    Vp6BuildMmxConstants();
    Vp6BuildMmxLimitVectors();
    return SimdTables{Build(Vp6KernelVariant::Mmx), Build(Vp6KernelVariant::Sse), Build(Vp6KernelVariant::Sse2)};
  }();
  return tables;
}

bool ProcessorRuns(Vp6KernelVariant variant)
{
  int mmx = 0, sse = 0, sse2 = 0;
  CpuFeatureFlags(&mmx, &sse, &sse2);
  switch (variant) {
  case Vp6KernelVariant::Portable: return true;
  case Vp6KernelVariant::Mmx: return mmx != 0;
  case Vp6KernelVariant::Sse: return sse != 0;
  case Vp6KernelVariant::Sse2: return sse2 != 0;
  }
  return false;
}

std::once_flag g_chosen;

}  // namespace

const Vp6KernelTable* g_Vp6ActiveKernels = &kPortable;

const Vp6KernelTable* Vp6KernelsFor(Vp6KernelVariant variant)
{
  // Answered before Tables(), so asking for the portable table builds nothing else.
  if (variant == Vp6KernelVariant::Portable)
    return &kPortable;
  const SimdTables& tables = Tables();
  const BuiltTable* t = variant == Vp6KernelVariant::Mmx   ? &tables.mmx
                        : variant == Vp6KernelVariant::Sse ? &tables.sse
                                                           : &tables.sse2;
  // Both tests are needed: a build may hold members that this processor lacks, and a capable
  // processor may meet a build without them.
  return t->built && ProcessorRuns(variant) ? &t->table : nullptr;
}

Vp6KernelVariant Vp6BestKernelVariant()
{
  // Fastest first, so the first table found wins. The portable fallback always has a table, which
  // keeps the active pointer from becoming null.
  for (Vp6KernelVariant v : {Vp6KernelVariant::Sse2, Vp6KernelVariant::Sse, Vp6KernelVariant::Mmx})
    if (Vp6KernelsFor(v))
      return v;
  return Vp6KernelVariant::Portable;
}

void Vp6ChooseKernelsOnce()
{
  // Threads arriving during the choice wait for it to finish; later calls do nothing and so leave
  // an explicit selection in place.
  std::call_once(g_chosen, [] { g_Vp6ActiveKernels = Vp6KernelsFor(Vp6BestKernelVariant()); });
}

bool Vp6SelectKernels(Vp6KernelVariant variant)
{
  // Uses up the one-time choice first; otherwise a later Vp6ChooseKernelsOnce would overwrite the
  // table set below.
  Vp6ChooseKernelsOnce();
  const Vp6KernelTable* table = Vp6KernelsFor(variant);
  if (!table)
    return false;
  g_Vp6ActiveKernels = table;
  return true;
}

Vp6KernelVariant Vp6ActiveKernelVariant()
{
  // Each variant has its own table object, so comparing addresses identifies it. An unavailable
  // variant gives null, which never matches the active pointer.
  for (Vp6KernelVariant v :
       {Vp6KernelVariant::Portable, Vp6KernelVariant::Mmx, Vp6KernelVariant::Sse, Vp6KernelVariant::Sse2})
    if (Vp6KernelsFor(v) == g_Vp6ActiveKernels)
      return v;
  return Vp6KernelVariant::Portable;
}

const char* Vp6KernelVariantName(Vp6KernelVariant variant)
{
  switch (variant) {
  case Vp6KernelVariant::Portable: return "portable";
  case Vp6KernelVariant::Mmx: return "MMX";
  case Vp6KernelVariant::Sse: return "SSE";
  case Vp6KernelVariant::Sse2: return "SSE2";
  }
  return "?";
}
