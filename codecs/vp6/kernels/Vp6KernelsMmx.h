// The MMX and SSE members of the encoder's kernels, for processors without SSE2, and the
// SSE2 members of the intra-block fetch and the vertical activities.
#pragma once
#include "codecs/vp6/kernels/Vp6Kernels.h"

// Puts the MMX members (with `sse`, the SSE member of the 8x8 SAD) into the table; false
// (nothing changed) where they are not built. The caller checks the processor's features.
bool Vp6FillMmxKernels(Vp6KernelTable* k, bool sse);
// The SSE2 intra-block fetch and vertical activities; nothing where SSE2 members are not built.
void Vp6FillSse2BlockFetch(Vp6KernelTable* k);
// The clear-state routine that executes EMMS, or null where MMX members are not built.
Vp6ClearCpuStateFn Vp6MmxClearCpuState();
// The MMX members of the loop filter's edges (common slots), or null where they are not built.
Vp6FilterEdgeFn Vp6MmxFilterRowEdge();
Vp6FilterEdgeFn Vp6MmxFilterColumnEdge();
// The MMX member of the interpolating predictor (common slot), or null where it is not built.
Vp6PredictBlockFn Vp6MmxPredictBlock();

// The loop-filter limit of each quantiser index in four 16-bit lanes, as the MMX edge
// filters read it; built by Vp6CommonDispatchInit where the processor has MMX.
extern int16_t g_Vp6MmxLimits[64][4];
void Vp6BuildMmxLimitVectors();

// The MMX members' other constants: the four lane masks (all bits in lane k), the seven
// transform constants C1 to C7 in all four word lanes, and a rounding vector of four 8s;
// built by Vp6CommonDispatchInit.
extern int16_t g_Vp6MmxLaneMasks[4][4];
extern int16_t g_Vp6MmxTransformConstants[7][4];
extern int16_t g_Vp6MmxRounding[4];
void Vp6BuildMmxConstants();
