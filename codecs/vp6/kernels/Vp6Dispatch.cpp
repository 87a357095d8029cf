// The encoder's kernel table, filled once at the codec's first load.
#include "codecs/vp6/kernels/Vp6Kernels.h"
#include "codecs/vp6/kernels/Vp6KernelsSse2.h"
#include "codecs/vp6/kernels/Vp6KernelsMmx.h"

Vp6KernelTable g_Vp6Kernels;

void Vp6EncoderDispatchInit()
{
  Vp6SelectEncoderKernels(true);
}

bool Vp6SelectEncoderKernels(bool simd)
{
  int mmx = 0, sse = 0, sse2 = 0;
  CpuFeatureFlags(&mmx, &sse, &sse2);
  return Vp6SelectEncoderKernelsFor(simd && mmx, simd && sse, simd && sse2);
}

bool Vp6SelectEncoderKernelsFor(bool mmx, bool sse, bool sse2)
{
  Vp6KernelTable& k = g_Vp6Kernels;
  k.quantizeBlock = Vp6QuantizeBlockC;
  k.quantizeBlockAlt = Vp6QuantizeBlockAltC;
  k.quantizationError = Vp6QuantizationErrorC;
  k.nonZeroMask = Vp6NonZeroMaskC;
  k.forwardDct = Vp6ForwardDctC;
  for (int n = 0; n <= 64; ++n)
    k.inverseDct[n] = n <= 1 ? Vp6InverseDctDcOnlyC : (n <= 10 ? Vp6InverseDctPartialC : Vp6InverseDctFullC);
  k.fetchIntraBlock = Vp6FetchIntraBlockC;
  k.subtractBlock = Vp6SubtractBlockC;
  k.subtractPrediction16 = Vp6SubtractPrediction16C;
  k.reconstructInter = Vp6ReconstructInterC;
  k.reconstructFromReference = Vp6ReconstructFromReferenceC;
  k.reconstructIntra = Vp6ReconstructIntraC;
  k.fetchBlock = Vp6FetchBlockC;
  k.sad16 = Vp6Sad16C;
  k.sad8 = Vp6Sad8C;
  k.differenceVariance = Vp6DifferenceVarianceC;
  k.sourceVariance16 = Vp6SourceVariance16C;
  k.frameVerticalActivity = Vp6FrameVerticalActivityC;
  k.fieldVerticalActivity = Vp6FieldVerticalActivityC;
  k.subpelFilter = Vp6SubpelFilterC;
  k.subpelSad8 = Vp6SubpelSad8C;
  k.subpelSad16 = Vp6SubpelSad16C;
  Vp6FilterRowEdge = Vp6FilterRowEdgeC;
  Vp6FilterColumnEdge = Vp6FilterColumnEdgeC;
  Vp6PredictBlock = Vp6PredictBlockC;
  if (!sse2 && mmx) {
    if (Vp6FillMmxKernels(&k, sse)) {
      Vp6FilterRowEdge = Vp6MmxFilterRowEdge();
      Vp6FilterColumnEdge = Vp6MmxFilterColumnEdge();
      Vp6PredictBlock = Vp6MmxPredictBlock();
    }
    return false;
  }
  if (!(sse2 && Vp6FillSse2Kernels(&k)))
    return false;
  if (Vp6FilterEdgeFn rowEdge = Vp6Sse2FilterRowEdge())
    Vp6FilterRowEdge = rowEdge;
  if (Vp6FilterEdgeFn columnEdge = Vp6Sse2FilterColumnEdge())
    Vp6FilterColumnEdge = columnEdge;
  if (Vp6PredictBlockFn predict = Vp6Sse2PredictBlock())
    Vp6PredictBlock = predict;
  return true;
}
