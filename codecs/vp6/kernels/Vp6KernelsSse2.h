// The SSE2 members of the encoder's kernels.
#pragma once
#include "codecs/vp6/kernels/Vp6Kernels.h"

// Puts the SSE2 members into the table; false (nothing changed) where they are not built.
// The caller checks that the processor has SSE2.
bool Vp6FillSse2Kernels(Vp6KernelTable* k);

// The families' SSE2 members by file (built for x86 only; nothing elsewhere).
void Vp6FillSse2Transforms(Vp6KernelTable* k);
void Vp6FillSse2Predictors(Vp6KernelTable* k);
void Vp6FillSse2Quantizers(Vp6KernelTable* k);
void Vp6FillSse2LoopFilter(Vp6KernelTable* k);
void Vp6FillSse2BlockPredictor(Vp6KernelTable* k);
