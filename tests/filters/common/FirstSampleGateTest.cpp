// The first-sample gate on its own: the first timed start of a run is kept whatever its value,
// the event is set exactly while it is, a reset starts a run over and keeps the last start,
// and a sample noted on another thread opens the event a waiter sleeps on.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "filters/common/FirstSampleGate.h"

namespace {

// The gate as a filter derives from it; reference counting is the filter's business.
class CGateOwner : public kv::CFirstSampleGate {
public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

struct FirstCase {
    const char *name;
    REFERENCE_TIME first;
};

TEST(FirstSampleGate, KeepsTheFirstStartOfARunWhateverItsValue)
{
    const FirstCase cases[] = {{"zero", 0}, {"positive", 5000000}, {"negative", -400000}};
    for (const FirstCase &c : cases) {
        SCOPED_TRACE(c.name);
        CGateOwner gate;
        HANDLE arrived = nullptr;
        ASSERT_EQ(S_OK, gate.GetFirstSampleEvent(&arrived));
        REFERENCE_TIME start = 77;
        EXPECT_EQ(S_FALSE, gate.GetFirstSample(&start));
        EXPECT_EQ(77, start);
        EXPECT_FALSE(IsSet(arrived));

        EXPECT_TRUE(gate.NoteSampleStart(c.first));
        EXPECT_FALSE(gate.NoteSampleStart(c.first + 400000));
        EXPECT_TRUE(IsSet(arrived));
        ASSERT_EQ(S_OK, gate.GetFirstSample(&start));
        EXPECT_EQ(c.first, start);
        EXPECT_EQ(c.first, gate.KeptFirstStart());
    }
}

TEST(FirstSampleGate, AResetStartsARunOverAndKeepsTheLastStart)
{
    CGateOwner gate;
    HANDLE arrived = nullptr;
    ASSERT_EQ(S_OK, gate.GetFirstSampleEvent(&arrived));
    EXPECT_EQ(0, gate.KeptFirstStart());
    gate.NoteSampleStart(7000000);
    gate.ResetFirstSample();
    EXPECT_FALSE(IsSet(arrived));
    REFERENCE_TIME start = 0;
    EXPECT_EQ(S_FALSE, gate.GetFirstSample(&start));
    EXPECT_FALSE(gate.FirstSampleArrived(&start));
    EXPECT_EQ(7000000, gate.KeptFirstStart());

    EXPECT_TRUE(gate.NoteSampleStart(0));
    EXPECT_TRUE(IsSet(arrived));
    EXPECT_EQ(0, gate.KeptFirstStart());
}

TEST(FirstSampleGate, NullPointersAreRefused)
{
    CGateOwner gate;
    EXPECT_EQ(E_POINTER, gate.GetFirstSample(nullptr));
    EXPECT_EQ(E_POINTER, gate.GetFirstSampleEvent(nullptr));
    EXPECT_FALSE(gate.FirstSampleArrived(nullptr));
}

TEST(FirstSampleGate, ASampleNotedOnAnotherThreadWakesTheWaiter)
{
    CGateOwner gate;
    HANDLE arrived = nullptr;
    ASSERT_EQ(S_OK, gate.GetFirstSampleEvent(&arrived));
    std::thread streaming([&] { gate.NoteSampleStart(0); });
    // The deadline only fails the test; the event decides.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arrived, 30000));
    streaming.join();
    REFERENCE_TIME start = 55;
    ASSERT_EQ(S_OK, gate.GetFirstSample(&start));
    EXPECT_EQ(0, start);
}

}  // namespace
