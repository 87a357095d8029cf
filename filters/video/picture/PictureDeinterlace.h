// Line blending of an interlaced 24-bit picture, in place.
#pragma once

#include <cstdint>

namespace kv {

// A [1 2 1] vertical blend running down the picture: memory rows 1 to height - 3 are blended,
// each from the row before it (already blended), itself and the row after it (as received);
// the first row and the last two rows stay. Every byte of each row of `stride` bytes is
// ((above >> 1) + (below >> 1) + (above & current & 1)) >> 1, plus current >> 1, so the
// result never exceeds 254. Pictures of fewer than 3 rows are left alone.
void DeinterlacePicture(uint8_t* bits, int height, int stride);

}  // namespace kv
