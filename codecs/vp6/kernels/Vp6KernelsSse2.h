// The SSE2 members of the encoder's kernels and the choice between them and the portable ones.
#pragma once
#include "codecs/vp6/kernels/Vp6Kernels.h"

// Puts the SSE2 members into the table; false (nothing changed) where they are not built.
// The caller checks that the processor has SSE2.
bool Vp6FillSse2Kernels(Vp6KernelTable* k);

// The families' SSE2 members by file (built for x86 only).
void Vp6FillSse2Transforms(Vp6KernelTable* k);
void Vp6FillSse2Predictors(Vp6KernelTable* k);
void Vp6FillSse2Quantizers(Vp6KernelTable* k);

// The SSE2 members of the loop filter's edges and of the interpolating predictor (common
// slots), or null where SSE2 members are not built. The caller checks that the processor
// has SSE2.
Vp6FilterEdgeFn Vp6Sse2FilterRowEdge();
Vp6FilterEdgeFn Vp6Sse2FilterColumnEdge();
Vp6PredictBlockFn Vp6Sse2PredictBlock();

// Refills the encoder's table and the common slots that have SSE2 members: the portable
// members, then the SSE2 ones when `simd` is set and the processor has them. Answers whether SSE2 members are in use. For tests and
// benchmarks that compare the two; no encoder may be running.
bool Vp6SelectEncoderKernels(bool simd);
// The same for the processor class the flags name (a processor with those features): the
// MMX and SSE members without SSE2, the SSE2 members with it. The caller makes sure the
// processor has what the flags say.
bool Vp6SelectEncoderKernelsFor(bool mmx, bool sse, bool sse2);
