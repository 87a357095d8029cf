// Filter banks kept between resizes: a filter resizes every picture of a stream alike, and
// building the tables costs about as much as a small picture's pixels.
#pragma once

#include "platform/resize/ResizeFilters.h"

#include <memory>

namespace kv {
namespace resize {

// The bank BuildFilterBank gives for these arguments, built once and kept among the most
// recently used. Safe to call from several threads.
std::shared_ptr<const FilterBank> CachedFilterBank(AxisFilter filter, int srcLength, int dstCount,
                                                   double factor);

}  // namespace resize
}  // namespace kv
