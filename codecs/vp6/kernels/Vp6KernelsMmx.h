// The MMX and SSE members of the encoder's kernels, for processors without SSE2, and the
// SSE2 members of the intra-block fetch and the vertical activities.
#pragma once
#include "codecs/vp6/kernels/Vp6Kernels.h"

// Puts the MMX members (with `sse`, the SSE members of the 8x8 SADs and the quantiser) and
// the EMMS clear-state routine into the table; false (nothing changed) where they are not
// built. The caller checks the processor's features and has built the constants below.
bool Vp6FillMmxKernels(Vp6KernelTable* k, bool sse);
// The SSE2 intra-block fetch and vertical activities, with the EMMS clear-state routine;
// nothing where SSE2 members are not built.
void Vp6FillSse2BlockFetch(Vp6KernelTable* k);

// The loop-filter limit of each quantiser index in four 16-bit lanes, as the MMX edge
// filters read it.
extern int16_t g_Vp6MmxLimits[64][4];
void Vp6BuildMmxLimitVectors();

// The MMX members' other constants: the four lane masks (all bits in lane k), the seven
// transform constants C1 to C7 in all four word lanes, and a rounding vector of four 8s.
extern int16_t g_Vp6MmxLaneMasks[4][4];
extern int16_t g_Vp6MmxTransformConstants[7][4];
extern int16_t g_Vp6MmxRounding[4];
void Vp6BuildMmxConstants();
