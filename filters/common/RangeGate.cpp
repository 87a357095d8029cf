/*
 * Judges one sample by its arguments alone; the tests run in order and the first one that drops
 * the sample ends the decision.
 */
#include "filters/common/RangeGate.h"

namespace kv {

RangeGateDecision DecideRangeGate(const RangeGateInput &in)
{
    RangeGateDecision d{false, false, 0};
    if (!in.deliver) {
        d.drop = true;
        return d;
    }
    if (!in.hasTimes) {
        d.drop = in.rangeStart > 0 || in.rangeStop != kRangeStopDefault;
        return d;
    }
    if (in.start < in.rangeStart) {
        d.drop = true;
        return d;
    }
    // In a range of 100 to 200 a start of 200 just passes, while 201 passes and raises the abort;
    // both are shifted by 100.
    d.raiseAbort = in.start > in.rangeStop;
    if (in.rangeStart > 0)
        d.shift = in.rangeStart;
    return d;
}

}  // namespace kv
