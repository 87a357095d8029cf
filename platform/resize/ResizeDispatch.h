// The kernel table of the variant in use.
#pragma once

#include "platform/resize/Resize.h"
#include "platform/resize/ResizeKernels.h"

namespace kv {
namespace resize {

// The variant's table, or null for None, for a variant this build has no members for, or
// for one the processor cannot run. The portable table is always there.
const KernelTable* KernelsFor(ResizeVariant variant);

// The table in use; null when no variant is selected.
const KernelTable* ActiveKernels();

}  // namespace resize
}  // namespace kv
