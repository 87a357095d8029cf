// The range and delivery gate that every sample passes before any work on it, shared by the
// resizer and the audio filter: drop while delivery is off or before the range start, report
// an abort for a sample that starts after the range stop (the filter delivers it, then ends its
// stream), and shift delivered times by minus a positive range start. Portable: no Windows
// headers.
#pragma once

#include <cstdint>

namespace kv {

constexpr int64_t kRangeStopDefault = INT64_MAX;

struct RangeGateInput {
    bool deliver;        // the delivery flag
    int64_t rangeStart;
    int64_t rangeStop;
    bool hasTimes;       // the sample carries a start time
    int64_t start;
};

struct RangeGateDecision {
    bool drop;          // skip the sample
    bool raiseAbort;    // raise EC_USERABORT (2, 0, 0); the sample is still delivered
    int64_t shift;      // subtract from the delivered start and stop times
};

// A sample without times cannot be placed in a range: it passes only while the range is the
// whole stream (start 0 or less, stop the largest time), and is never shifted.
RangeGateDecision DecideRangeGate(const RangeGateInput &in);

}  // namespace kv
