// Constant frame rate by slots: the output runs on a clock of fixed slots of the target
// duration, and every slot gets the input picture that covers its start. Pictures are
// repeated when the input is slower than the target and dropped when it is faster; a gap in
// the input is filled with repeats of the last picture. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "filters/include/StampedPictures.h"

namespace kv {

// A jump in the input times of more than this (one second) restarts the output slots at the
// new picture instead of filling the gap.
constexpr int64_t kSlotRestartJump = 10000000;

// The most slots one input picture takes (an hour at one frame a second): a picture with a
// stop time far beyond its start is garbage, and the slots it would take are not delivered.
constexpr size_t kMaxSlotsPerPicture = 3600;

struct FrameSlotState {
    int64_t lastStop = 0;   // stop time of the previous input picture; 0 = none yet in this run
    int64_t nextOut = 0;    // start of the next output slot
    int64_t framesOut = 0;  // slots delivered
};

enum class SlotPicture {
    Held,  // the previous input picture, repeated
    New,   // the picture in hand
};

struct FrameSlot {
    SlotPicture picture;
    int64_t start;
    int64_t stop;
};

// Plans one input picture (start, stop) against slots of `target` (> 0) and appends the
// deliveries in order. Afterwards the picture in hand is the held one, whether or not it got
// a slot. Jumps of more than a second forwards or backwards (a seek that did not flush)
// restart the slots at the picture.
void PlanFrameSlots(FrameSlotState &state, int64_t target, int64_t start, int64_t stop,
                    std::vector<FrameSlot> *slots);

// The median of the gaps between the start times of the first kStampedPictures pictures
// (`starts`, in order of arrival); 0 while fewer have come or the gap is not positive. One late
// or early picture among them (a decoder's reordering delay) does not change it.
int64_t StampedFrameGap(const int64_t *starts, size_t count);

// The frame time of a stream: the one its format states (`stated`, 0 when none), else the
// stamped gap (`stamped`, 0 while unknown). A variable-rate clip states its average, which
// its first pictures' gap need not show; the stamps only speak for a format that is silent.
int64_t StampedFrameTime(int64_t stated, int64_t stamped);

// One delivered picture of a whole list: the index of the input picture and its slot.
struct SlottedPicture {
    size_t input;
    int64_t start;
    int64_t stop;
};

// The slots of a list of (start, stop) input pictures, from a fresh state.
std::vector<SlottedPicture> SlotPictureList(const std::vector<std::pair<int64_t, int64_t>> &pictures,
                                            int64_t target);

}  // namespace kv
