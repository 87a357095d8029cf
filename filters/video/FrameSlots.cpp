#include "filters/video/FrameSlots.h"

namespace kv {

void PlanFrameSlots(FrameSlotState &state, int64_t target, int64_t start, int64_t stop,
                    std::vector<FrameSlot> *slots)
{
    if (target <= 0)
        return;
    if (state.lastStop == 0) {
        state.nextOut = start;
        state.lastStop = start;
    }
    const int64_t jump = start - state.lastStop;
    if (jump > kSlotRestartJump || jump < -kSlotRestartJump)
        state.nextOut = start;

    if (start - state.nextOut < target) {
        // Not late by a whole slot: the picture takes every slot that starts inside it.
        state.lastStop = stop;
        while (state.nextOut < stop) {
            slots->push_back(FrameSlot{SlotPicture::New, state.nextOut, state.nextOut + target});
            state.nextOut += target;
            ++state.framesOut;
        }
        return;
    }
    // A gap of at least one slot: repeat the held picture up to the new one, which then
    // takes the next slot whatever its length.
    while (state.nextOut + target <= start) {
        slots->push_back(FrameSlot{SlotPicture::Held, state.nextOut, state.nextOut + target});
        state.nextOut += target;
        ++state.framesOut;
    }
    slots->push_back(FrameSlot{SlotPicture::New, state.nextOut, state.nextOut + target});
    state.nextOut += target;
    ++state.framesOut;
    state.lastStop = stop;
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
