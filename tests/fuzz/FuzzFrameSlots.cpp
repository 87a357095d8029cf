// Constant-frame-rate slots over any upstream times: no undefined arithmetic, slots that never
// run backwards inside themselves, and a bounded number of slots per picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/video/FrameSlots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The slot length, then (start, stop) pairs, each a little-endian 64-bit value.
    if (size < 8)
        return 0;
    int64_t target;
    std::memcpy(&target, data, 8);
    kv::FrameSlotState state;
    std::vector<kv::FrameSlot> slots;
    for (size_t at = 8; at + 16 <= size; at += 16) {
        int64_t start, stop;
        std::memcpy(&start, data + at, 8);
        std::memcpy(&stop, data + at + 8, 8);
        slots.clear();
        kv::PlanFrameSlots(state, target, start, stop, &slots);
        if (slots.size() > kv::kMaxSlotsPerPicture + 1)
            __builtin_trap();
        for (const kv::FrameSlot &slot : slots)
            if (slot.stop < slot.start)
                __builtin_trap();
    }
    return 0;
}
