// The range and delivery gate as a table of pictures.
#include <gtest/gtest.h>

#include "filters/common/RangeGate.h"

namespace {

using kv::DecideRangeGate;
using kv::kRangeStopDefault;
using kv::RangeGateInput;

// One picture put to the gate and the decision expected for it; the shift matters only when the
// picture passes.
struct GateCase {
    const char *name;
    RangeGateInput in;
    bool drop;
    bool abort;
    int64_t shift;
};

// The inputs in order: delivery on, range start, range stop, whether the picture is timed, and its
// start time. The abort is a flag of its own, so a picture past the stop raises it and still
// passes, while with delivery off the picture is dropped and no abort is raised.
const GateCase kCases[] = {
    {"before the start is dropped", {true, 20000000, 30000000, true, 19600000}, true, false, 0},
    {"at the start passes, shifted to 0", {true, 20000000, 30000000, true, 20000000}, false, false, 20000000},
    {"inside passes", {true, 20000000, 30000000, true, 25000000}, false, false, 20000000},
    {"at the stop passes without abort", {true, 20000000, 30000000, true, 30000000}, false, false, 20000000},
    {"past the stop aborts and passes", {true, 20000000, 30000000, true, 30400000}, false, true, 20000000},
    {"delivery off drops everything", {false, 0, kRangeStopDefault, true, 5000000}, true, false, 0},
    {"delivery off wins over the abort", {false, 0, 10, true, 5000000}, true, false, 0},
    {"default range passes unshifted", {true, 0, kRangeStopDefault, true, 0}, false, false, 0},
    {"negative start is not shifted", {true, -5, kRangeStopDefault, true, 0}, false, false, 0},
    {"untimed passes the whole range", {true, 0, kRangeStopDefault, false, 0}, false, false, 0},
    {"untimed is dropped from a range", {true, 20000000, 30000000, false, 0}, true, false, 0},
    {"untimed is dropped before a stop", {true, 0, 30000000, false, 0}, true, false, 0},
};

class RangeGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(RangeGate, Decides)
{
    const GateCase &c = GetParam();
    kv::RangeGateDecision d = DecideRangeGate(c.in);
    EXPECT_EQ(c.drop, d.drop);
    EXPECT_EQ(c.abort, d.raiseAbort);
    // A dropped picture has no output time, so its shift is left unchecked.
    if (!c.drop) {
        EXPECT_EQ(c.shift, d.shift);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RangeGate, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string n = info.param.name;
    // Test names may hold only letters, digits and underscores, so the spaces and commas of the
    // row names are replaced. The cast keeps isalnum defined where char is signed.
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

}  // namespace
