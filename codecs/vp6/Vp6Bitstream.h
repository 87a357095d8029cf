// Layout of one compressed frame: raw header, partition 1 (header remainder, model updates,
// modes and vectors) and the token partition, which is partition 1 itself or a second one.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Writes the whole frame into `out`; 0 with the frame's size in bytes, or -1 when the frame
// does not fit into `capacity` bytes (nothing beyond `capacity` is written).
int Vp6PackBitstream(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size);
void Vp6WriteFrameHeader(Vp6Encoder* e);
void Vp6WriteMacroblockHeader(Vp6Encoder* e, int row, int col);
