// Motion search: whole-pixel step and exhaustive searches, half- and quarter-pixel
// refinement, and the block errors at a vector. Vectors are in quarter pixels; costs are
// distortion plus the vector's rate from the per-frame vector cost tables.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Step patterns for the luma stride of the reference frames; call when the size changes.
void Vp6InitSearchTables(Vp6Encoder* e);

uint32_t Vp6VectorCost(const Vp6Encoder* e, Vp6Vector v, Vp6Vector base);
// Distortion d with vector cost c: e = d + c/4, total = e + c*e/16384 (unsigned 32-bit).
uint32_t Vp6SearchTotal(uint32_t distortion, uint32_t vectorCost);

// Whole-pixel position of a vector from `base` and the second position for interpolation.
void Vp6VectorPositions(const uint8_t* base, int32_t stride, Vp6Vector v, const uint8_t** first,
                        const uint8_t** second);

// Searches around `ref` (the co-located block) for the `size` x `size` block at `src` (luma
// stride of the frame buffers); `base` is the coding base. Returns the best total.
uint32_t Vp6StepSearch8(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                        int size);
uint32_t Vp6StepSearch4(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                        int size);
uint32_t Vp6FullSearch(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                       int size);
// Moves `vector` to the best of its eight neighbours at 2 (shift 1) or 1 (shift 0) quarter
// pixels when one is strictly cheaper than `bestCost`.
void Vp6RefineSubpel(Vp6Encoder* e, const uint8_t* ref, const uint8_t* src, Vp6Vector base, Vp6Vector* vector,
                     int size, uint32_t* bestCost, int shift);

// Difference variance of one 8x8 block against the reference at a vector.
uint32_t Vp6BlockErrorAt(const uint8_t* src, const uint8_t* ref, int32_t stride, Vp6Vector v);
// Sum over the four luma blocks of a macroblock; each block's error in `errors`.
uint32_t Vp6FourBlockError(const uint8_t* src, const uint8_t* ref, int32_t stride, Vp6Vector v, uint32_t errors[4]);

// The same against the edge-filtered 12x12 reference area of each block (deblocked streams).
uint32_t Vp6BlockErrorFilteredAt(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                 Vp6Vector v);
uint32_t Vp6FourBlockErrorFiltered(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                   Vp6Vector v, uint32_t errors[4]);
// Per frame: the four-block error of the search and the fixed-vector modes is measured
// against the edge-filtered reference when the frame is deblocked and the search level is at
// most 8, else against the plain reference.
void Vp6SelectFourBlockError(Vp6Encoder* e);
uint32_t Vp6SelectedFourBlockError(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                   Vp6Vector v, uint32_t errors[4]);
// The selected four-block error when it is below `limit`; otherwise some partial sum at or
// above `limit` (the blocks left are not measured). For candidates that only win below it.
uint32_t Vp6SelectedFourBlockErrorBelow(const Vp6Encoder* e, const uint8_t* src, const uint8_t* ref, int32_t stride,
                                        Vp6Vector v, uint32_t limit);

// Whole-pixel strategies of the drivers: the step search only; the step search and, when its
// cost exceeds `FullSearchThreshold`, the exhaustive window; the exhaustive window only.
enum { Vp6SearchStep = 0, Vp6SearchStepThenExhaustive = 1, Vp6SearchExhaustive = 2 };

// Drivers for the macroblock (row, col) against reference 1 (previous) or 2 (golden); the
// candidates of that reference must be current. Return the four-block error of the result.
// `exhaustive` is one of the strategies above.
uint32_t Vp6SearchMacroblock(Vp6Encoder* e, int row, int col, int reference, int exhaustive, Vp6Vector* vector,
                             uint32_t errors[4]);
// One 8x8 luma block (0..3) against the previous frame; returns its error.
uint32_t Vp6SearchBlock(Vp6Encoder* e, int row, int col, int block, int exhaustive, Vp6Vector* vector);
