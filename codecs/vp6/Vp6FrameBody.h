// The frame body around the macroblock pass: the token-bit estimate of a pass, the
// coefficient reorder learnt from its zero counts, and the recode loop that codes the frame
// again at a better quantiser index when its bits miss the target's bounds.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Bits beyond the token itself (sign and category bits) of the twelve tokens.
extern const uint8_t Vp6TokenExtraBits[12];
// Estimated bits of the tokens counted by the last macroblock pass; also stores the token
// costs the mode decision's trial coding reads.
uint32_t Vp6EstimateTokenBits(Vp6Encoder* e);
// Token costs of a stream without counts yet.
void Vp6ResetTokenCosts(Vp6Encoder* e);
// Coefficient bands (reorder table) from the zero counts of the last pass.
void Vp6ComputeReorder(const Vp6Encoder* e, uint8_t reorder[64]);
// Codes the frame's macroblocks at the current index, and again at other indices while the
// estimate (tokens plus the analysis's header bits) misses the bounds of `frameTarget`
// (with the buffer model, the bounds follow the buffer level). A frame stuck at `minQ` may
// lower `minQ` toward `baseQ`. Returns the passes run (the last one stands) and the bits of
// the last estimate, or the lowest acceptable bits where real time with a buffer model codes
// one pass without an estimate.
int Vp6RecodeFrame(Vp6Encoder* e, uint32_t* bits);
// The frame body after the analysis: the recode loop, the pass with this frame's own
// coefficient order (when reordering is allowed), the simple profile's Huffman choice, the
// bitstream into `out` (0, or -1 when it does not fit `capacity`), and the reference update:
// the new frame becomes the last one, and the golden one on key frames and golden refreshes.
int Vp6EncodeFrameBody(Vp6Encoder* e, uint8_t* out, uint32_t capacity, uint32_t* size);
