#include "filters/video/FrameSlots.h"

#include <algorithm>

namespace kv {

namespace {

// Upstream times are outside input: differences and sums saturate instead of overflowing.
int64_t Difference(int64_t a, int64_t b)
{
    int64_t d;
    if (!__builtin_sub_overflow(a, b, &d))
        return d;
    return a > b ? INT64_MAX : INT64_MIN;
}

int64_t Sum(int64_t a, int64_t b)
{
    int64_t s;
    if (!__builtin_add_overflow(a, b, &s))
        return s;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// Appends one slot from state.nextOut; false when no later slot can follow it.
bool TakeSlot(FrameSlotState &state, int64_t target, SlotPicture picture, std::vector<FrameSlot> *slots)
{
    const int64_t stop = Sum(state.nextOut, target);
    slots->push_back(FrameSlot{picture, state.nextOut, stop});
    ++state.framesOut;
    if (stop == INT64_MAX)
        return false;
    state.nextOut = stop;
    return true;
}

} // namespace

void PlanFrameSlots(FrameSlotState &state, int64_t target, int64_t start, int64_t stop,
                    std::vector<FrameSlot> *slots)
{
    if (target <= 0)
        return;
    if (state.lastStop == 0) {
        state.nextOut = start;
        state.lastStop = start;
    }
    const int64_t jump = Difference(start, state.lastStop);
    if (jump > kSlotRestartJump || jump < -kSlotRestartJump)
        state.nextOut = start;

    size_t taken = 0;
    if (Difference(start, state.nextOut) < target) {
        // Not late by a whole slot: the picture takes every slot that starts inside it.
        state.lastStop = stop;
        while (state.nextOut < stop && taken++ < kMaxSlotsPerPicture)
            if (!TakeSlot(state, target, SlotPicture::New, slots))
                break;
        return;
    }
    // A gap of at least one slot (at most a second, or the slots restarted above): repeat the
    // held picture up to the new one, which then takes the next slot whatever its length.
    while (Sum(state.nextOut, target) <= start && taken++ < kMaxSlotsPerPicture)
        if (!TakeSlot(state, target, SlotPicture::Held, slots))
            break;
    TakeSlot(state, target, SlotPicture::New, slots);
    state.lastStop = stop;
}

int64_t StampedFrameGap(const int64_t *starts, size_t count)
{
    if (!starts || count < kStampedPictures)
        return 0;
    int64_t gaps[kStampedPictures - 1];
    for (size_t i = 0; i + 1 < kStampedPictures; ++i)
        gaps[i] = Difference(starts[i + 1], starts[i]);
    std::sort(gaps, gaps + kStampedPictures - 1);
    const int64_t median = gaps[(kStampedPictures - 1) / 2];
    return median > 0 && median != INT64_MAX ? median : 0;
}

int64_t StampedFrameTime(int64_t stated, int64_t stamped)
{
    if (stated > 0)
        return stated;
    return stamped > 0 ? stamped : 0;
}

std::vector<SlottedPicture> SlotPictureList(const std::vector<std::pair<int64_t, int64_t>> &pictures,
                                            int64_t target)
{
    std::vector<SlottedPicture> out;
    FrameSlotState state;
    std::vector<FrameSlot> slots;
    for (size_t i = 0; i < pictures.size(); ++i) {
        slots.clear();
        PlanFrameSlots(state, target, pictures[i].first, pictures[i].second, &slots);
        for (const FrameSlot &s : slots)
            out.push_back(SlottedPicture{s.picture == SlotPicture::New ? i : i - 1, s.start, s.stop});
    }
    return out;
}

}  // namespace kv
