// The kernel table of the variant in use.
#pragma once

#include "platform/resize/ResizeKernels.h"

namespace kv {
namespace resize {

// Null when no variant is selected.
const KernelTable* ActiveKernels();

}  // namespace resize
}  // namespace kv
