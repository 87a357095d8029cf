// How many of a run's first pictures the resizer reads the frame time from (their start
// times' median gap) when the format states none, shared with the analysis that then waits
// for them. Portable.
#pragma once

#include <cstddef>

namespace kv {

constexpr size_t kStampedPictures = 8;

}  // namespace kv
