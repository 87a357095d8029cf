// Constant-frame-rate slotting as a pure function over lists of input (start, stop) times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/video/FrameSlots.h"

namespace {

using kv::SlotPictureList;
using kv::SlottedPicture;
using Pictures = std::vector<std::pair<int64_t, int64_t>>;

// n pictures of `duration` from `first`.
Pictures Regular(int n, int64_t duration, int64_t first = 0)
{
    Pictures p;
    for (int i = 0; i < n; ++i)
        p.push_back({first + i * duration, first + (i + 1) * duration});
    return p;
}

struct SlotCase {
    const char *name;
    Pictures in;
    int64_t target;
    std::vector<SlottedPicture> out;
};

const SlotCase kCases[] = {
    {"25 fps at a 30 fps slot repeats the first picture",
     Regular(2, 400000),
     333333,
     {{0, 0, 333333}, {0, 333333, 666666}, {1, 666666, 999999}}},
    {"30 fps at a 25 fps slot drops the picture that ends before its slot",
     Regular(6, 333333),
     400000,
     {{0, 0, 400000},
      {1, 400000, 800000},
      {2, 800000, 1200000},
      {3, 1200000, 1600000},
      {4, 1600000, 2000000}}},
    {"a gap is filled with the previous picture and the new one takes the next slot",
     {{600000, 1000000}, {2000000, 2400000}},
     400000,
     {{0, 600000, 1000000}, {0, 1000000, 1400000}, {0, 1400000, 1800000}, {1, 1800000, 2200000}}},
    {"a jump of more than one second restarts the slots at the new picture",
     {{0, 400000}, {12000000, 12400000}, {12400000, 12800000}},
     400000,
     {{0, 0, 400000}, {1, 12000000, 12400000}, {2, 12400000, 12800000}}},
    {"a jump of exactly one second is still filled",
     {{0, 400000}, {10400000, 10800000}},
     4000000,
     {{0, 0, 4000000}, {0, 4000000, 8000000}, {1, 8000000, 12000000}}},
    {"a jump back of more than one second restarts the slots (a seek)",
     {{20000000, 20400000}, {20400000, 20800000}, {0, 400000}, {400000, 800000}},
     400000,
     {{0, 20000000, 20400000}, {1, 20400000, 20800000}, {2, 0, 400000}, {3, 400000, 800000}}},
    {"equal rates pass every picture once",
     Regular(3, 400000, 4000000),
     400000,
     {{0, 4000000, 4400000}, {1, 4400000, 4800000}, {2, 4800000, 5200000}}},
};

TEST(FrameSlots, TableOfInputLists)
{
    for (const SlotCase &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<SlottedPicture> got = SlotPictureList(c.in, c.target);
        ASSERT_EQ(c.out.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.out[i].input, got[i].input);
            EXPECT_EQ(c.out[i].start, got[i].start);
            EXPECT_EQ(c.out[i].stop, got[i].stop);
        }
    }
}

TEST(FrameSlots, SixOutForFiveInAtThirtyFromTwentyFive)
{
    std::vector<SlottedPicture> got = SlotPictureList(Regular(50, 400000), 333333);
    // 50 pictures cover 20,000,000; slots of 333,333 starting inside that: 61.
    EXPECT_EQ(61u, got.size());
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i - 1].stop, got[i].start);
}

TEST(FrameSlots, FiveOutForSixInAtTwentyFiveFromThirty)
{
    std::vector<SlottedPicture> got = SlotPictureList(Regular(60, 333333), 400000);
    EXPECT_EQ(50u, got.size());
}

// A phone's variable-rate clip: 30 frames/s for 1.5 s, then every third frame (10 a second)
// to 3 s. `stop` gives each picture's stop time from its start and the next picture's start:
// decoders differ in what they stamp.
Pictures PhoneClip(int64_t (*stop)(int64_t start, int64_t next))
{
    std::vector<int64_t> starts;
    for (int i = 0; i < 45; ++i)
        starts.push_back(i * 10000000LL / 30);
    for (int i = 0; i < 15; ++i)
        starts.push_back(15000000 + i * 1000000LL);
    Pictures p;
    for (size_t i = 0; i < starts.size(); ++i)
        p.push_back({starts[i], stop(starts[i], i + 1 < starts.size() ? starts[i + 1] : 30000000)});
    return p;
}

TEST(FrameSlots, AVariableRateSourceFillsItsDurationAtEveryOutputRate)
{
    const struct {
        const char *name;
        int64_t (*stop)(int64_t start, int64_t next);
    } stamps[] = {
        {"stopped at the next picture", [](int64_t, int64_t next) { return next; }},
        {"a frame of the fast part long", [](int64_t start, int64_t) { return start + 333333; }},
        {"the clip's average frame long", [](int64_t start, int64_t) { return start + 500000; }},
        {"one unit long", [](int64_t start, int64_t) { return start + 1; }},
    };
    // The analysed rate a clip like this may be given, and the rates outputs ask for.
    const int64_t targets[] = {333333, 400000, 417083, 491803, 500000, 1000000};
    const int64_t kDuration = 30000000;
    for (const auto &stamp : stamps) {
        const Pictures in = PhoneClip(stamp.stop);
        for (int64_t target : targets) {
            SCOPED_TRACE(std::string(stamp.name) + ", slots of " + std::to_string(target));
            const std::vector<SlottedPicture> got = SlotPictureList(in, target);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(0, got.front().start);
            for (size_t i = 1; i < got.size(); ++i) {
                EXPECT_EQ(got[i - 1].stop, got[i].start) << i;
                EXPECT_LE(got[i - 1].input, got[i].input) << i;
            }
            // The output lasts as long as the source, short at most by the last picture's time
            // on screen (a tenth of a second) when its stamps end it sooner.
            const double want = double(kDuration) / double(target);
            EXPECT_LE(double(got.size()), want + 1.0);
            EXPECT_GE(double(got.size()), want - 1.0 - 1000000.0 / double(target));
            // Each slot shows the picture on screen when it starts, or one a slot late at most.
            for (const SlottedPicture &slot : got) {
                const int64_t shownFrom = in[slot.input].first;
                const int64_t shownUntil = slot.input + 1 < in.size() ? in[slot.input + 1].first : kDuration;
                EXPECT_LT(shownFrom, slot.stop) << slot.start;
                EXPECT_GT(shownUntil + target, slot.start) << slot.start;
            }
        }
    }
}

TEST(FrameSlots, StateCountsDeliveredSlotsAndAFreshStateRestarts)
{
    kv::FrameSlotState state;
    std::vector<kv::FrameSlot> slots;
    kv::PlanFrameSlots(state, 333333, 0, 400000, &slots);
    kv::PlanFrameSlots(state, 333333, 400000, 800000, &slots);
    EXPECT_EQ(3, state.framesOut);
    EXPECT_EQ(999999, state.nextOut);
    EXPECT_EQ(800000, state.lastStop);

    state = kv::FrameSlotState();
    slots.clear();
    kv::PlanFrameSlots(state, 333333, 100, 400100, &slots);
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(100, slots[0].start);
}

TEST(FrameSlots, NoTargetPlansNothing)
{
    kv::FrameSlotState state;
    std::vector<kv::FrameSlot> slots;
    kv::PlanFrameSlots(state, 0, 0, 400000, &slots);
    EXPECT_TRUE(slots.empty());
}

TEST(FrameSlots, GarbageTimesGiveOrderedSlotsAndABoundedCount)
{
    // Times from a broken upstream filter: stops far before the next start, the ends of the
    // 64-bit range, a picture reaching to the largest time.
    const int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    const Pictures in = {{0, 400000},      {kMax - 10, kMax}, {kMin, kMin + 5}, {kMax, kMin},
                         {0, kMax},        {kMin + 1, 0},     {400000, 800000}};
    std::vector<SlottedPicture> got = SlotPictureList(in, 400000);
    std::vector<size_t> perPicture(in.size(), 0);
    for (const SlottedPicture &slot : got) {
        ASSERT_LT(slot.input, in.size());
        ++perPicture[slot.input];
        EXPECT_LT(slot.start, slot.stop);
    }
    for (size_t n : perPicture)
        EXPECT_LE(n, kv::kMaxSlotsPerPicture);
    // The picture reaching to the largest time takes the most there is, no more.
    EXPECT_EQ(kv::kMaxSlotsPerPicture, perPicture[4]);
}

TEST(FrameSlots, AStatedFrameTimeStandsAndStampsSpeakOnlyForASilentFormat)
{
    struct Case {
        int64_t stated, stamped, want;
    } cases[] = {
        {491803, 333333, 491803},  // a variable-rate clip stating its average: the average
        {200000, 400000, 200000},  // what the decoder states is what it delivers at
        {400000, 0, 400000},       // too few pictures so far
        {0, 333333, 333333},       // nothing stated
        {0, 0, 0},
        {-5, 333333, 333333},      // a negative statement says nothing
        {-5, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, kv::StampedFrameTime(c.stated, c.stamped)) << c.stated << " " << c.stamped;
}

TEST(FrameSlots, TheMedianGapOfTheFirstPicturesIsTheStampedFrameTime)
{
    // PAL frames 40 ms apart, as a DV decoder stating 20 ms gives them.
    const int64_t pal[] = {0, 400000, 800000, 1200000, 1600000, 2000000, 2400000, 2800000};
    EXPECT_EQ(400000, kv::StampedFrameGap(pal, 8));
    // A reordering decoder's first picture late by a frame: the median stays at 40 ms.
    const int64_t delayed[] = {0, 800000, 1200000, 1600000, 2000000, 2400000, 2800000, 3200000};
    EXPECT_EQ(400000, kv::StampedFrameGap(delayed, 8));
    // A phone's 30 frames/s at the start of a variable-rate clip.
    const int64_t phone[] = {0, 333333, 666667, 1000000, 1333333, 1666667, 2000000, 2333333};
    EXPECT_EQ(333333, kv::StampedFrameGap(phone, 8));
    EXPECT_EQ(0, kv::StampedFrameGap(pal, 7)) << "too few pictures tell nothing";
    EXPECT_EQ(0, kv::StampedFrameGap(nullptr, 8));
    const int64_t still[] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(0, kv::StampedFrameGap(still, 8)) << "no positive gap";
    const int64_t wild[] = {INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, 0, 0, 0, 0};
    EXPECT_EQ(0, kv::StampedFrameGap(wild, 8));
}

}  // namespace
