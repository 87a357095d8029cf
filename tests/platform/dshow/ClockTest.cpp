// CBaseReferenceClock: monotonic time over GetPrivateTime and the advise thread.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/dshow/dshow_base.h"

namespace {

// A clock whose private time is set by the test, as a data-driven clock is.
class CTestClock : public CBaseReferenceClock {
public:
    CTestClock(LPUNKNOWN pUnk, HRESULT *phr) : CBaseReferenceClock(NAME("Test clock"), pUnk, phr), m_rtTime(0) {}
    // The advise thread calls the virtual GetPrivateTime, so it must end while the derived object
    // still exists; by the time the base destructor runs, the override and m_rtTime are gone.
    ~CTestClock() override { StopAdviseThread(); }

    // Exchanging 0 for 0 never changes the value; it is an atomic 64-bit read, so a 32-bit build
    // cannot see half of a SetTime.
    REFERENCE_TIME GetPrivateTime() override { return InterlockedCompareExchange64(&m_rtTime, 0, 0); }
    void SetTime(REFERENCE_TIME t) { InterlockedExchange64(&m_rtTime, t); }

private:
    volatile LONGLONG m_rtTime;
};

// Owns the clock through the single interface reference. impl is a plain pointer to the same
// object for the calls that are not on the interface, and is valid only as long as the holder.
struct ClockHolder {
    ClockHolder()
    {
        HRESULT hr = S_OK;
        impl = new CTestClock(nullptr, &hr);
        impl->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&clock));
    }
    ~ClockHolder() { clock->Release(); }
    CTestClock *impl;
    IReferenceClock *clock = nullptr;
};

TEST(ReferenceClock, GetTimeNeverGoesBackwards)
{
    ClockHolder c;
    REFERENCE_TIME t = -1;
    struct Step {
        REFERENCE_TIME privateTime;
        REFERENCE_TIME reported;
        HRESULT hr;
    } steps[] = {
        {1000, 1000, S_OK}, {500, 1000, S_FALSE}, {1000, 1000, S_FALSE}, {2000, 2000, S_OK}, {0, 2000, S_FALSE},
    };
    for (const Step &s : steps) {
        c.impl->SetTime(s.privateTime);
        EXPECT_EQ(s.hr, c.clock->GetTime(&t));
        EXPECT_EQ(s.reported, t);
    }
    EXPECT_EQ(E_POINTER, c.clock->GetTime(nullptr));
}

TEST(ReferenceClock, DefaultPrivateTimeAdvances)
{
    HRESULT hr = S_OK;
    CBaseReferenceClock *impl = new CBaseReferenceClock(NAME("System time"), nullptr, &hr);
    IReferenceClock *clock = nullptr;
    ASSERT_EQ(S_OK, impl->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&clock)));
    REFERENCE_TIME a = 0, b = 0;
    clock->GetTime(&a);
    Sleep(30);  // the interval the clock must measure, not a wait for an event
    clock->GetTime(&b);
    EXPECT_GE(b - a, 200000);  // at least 20 ms in 100-ns units
    clock->Release();
}

TEST(ReferenceClock, AdviseTimeFiresWhenThePrivateTimeReachesIt)
{
    ClockHolder c;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    // The due time is base plus offset, 4000000 + 1000000 = 5000000, so 4999999 below must not
    // fire and 5000000 must.
    ASSERT_EQ(S_OK, c.clock->AdviseTime(4000000, 1000000, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_NE(0u, cookie);
    EXPECT_EQ(1u, c.impl->PendingAdvises());
    c.impl->SetTime(4999999);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(event, 100));
    // No trigger: the bounded wait of the advise thread notices the new time by itself.
    c.impl->SetTime(5000000);
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(event, 2000));
    EXPECT_EQ(0u, c.impl->PendingAdvises());
    EXPECT_EQ(S_FALSE, c.clock->Unadvise(cookie));  // one-shot requests are gone once fired
    CloseHandle(event);
}

TEST(ReferenceClock, AdvisePeriodicReleasesOncePerPassedPeriod)
{
    ClockHolder c;
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    DWORD_PTR cookie = 0;
    ASSERT_EQ(S_OK, c.clock->AdvisePeriodic(1000000, 1000000, reinterpret_cast<HSEMAPHORE>(sem), &cookie));
    // Releases fall due at 1000000, 2000000 and 3000000 units; the next, at 4000000, is still
    // ahead.
    c.impl->SetTime(3500000);  // periods at 1, 2 and 3 seconds have passed
    c.impl->TriggerThread();
    int count = 0;
    // The three expected releases get a generous wait; after them a short one is enough to show
    // that no fourth follows.
    while (WaitForSingleObject(sem, count < 3 ? 2000 : 200) == WAIT_OBJECT_0)
        ++count;
    EXPECT_EQ(3, count);
    // A periodic request stays registered after firing, so Unadvise finds it and returns S_OK. The
    // jump to 10000000 would pass more periods if it were still active.
    EXPECT_EQ(S_OK, c.clock->Unadvise(cookie));
    c.impl->SetTime(10000000);
    c.impl->TriggerThread();
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(sem, 200));
    CloseHandle(sem);
}

TEST(ReferenceClock, RefusesInvalidAdviseRequests)
{
    ClockHolder c;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Starts at 1 so that the check for zero proves the refused call cleared it.
    DWORD_PTR cookie = 1;
    EXPECT_EQ(E_POINTER, c.clock->AdviseTime(1, 1, reinterpret_cast<HEVENT>(event), nullptr));
    // Refused in turn: a due time of zero, a null event, a period of zero and a start time of
    // zero.
    EXPECT_EQ(E_INVALIDARG, c.clock->AdviseTime(0, 0, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_INVALIDARG, c.clock->AdviseTime(1000, 1000, 0, &cookie));
    EXPECT_EQ(E_INVALIDARG, c.clock->AdvisePeriodic(1000, 0, reinterpret_cast<HSEMAPHORE>(event), &cookie));
    EXPECT_EQ(E_INVALIDARG, c.clock->AdvisePeriodic(0, 1000, reinterpret_cast<HSEMAPHORE>(event), &cookie));
    EXPECT_EQ(S_FALSE, c.clock->Unadvise(12345));
    CloseHandle(event);
}

// The clock as a part of another object (the way a filter offers its own clock).
class Owner : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        // The owner answers IUnknown itself and passes other interfaces to the clock's
        // non-delegating query. Asking the clock's ordinary QueryInterface would come straight
        // back here and recurse.
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return clock->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    // Never deletes at zero, because the owner lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    CTestClock *clock = nullptr;
    LONG refs = 1;
};

TEST(ReferenceClock, AggregatedClockCountsOnItsOwner)
{
    Owner owner;
    HRESULT hr = S_OK;
    owner.clock = new CTestClock(&owner, &hr);
    IReferenceClock *clock = nullptr;
    ASSERT_EQ(S_OK, owner.QueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&clock)));
    // One reference from the start plus the one held through the clock interface.
    EXPECT_EQ(2, owner.refs);
    IUnknown *unk = nullptr;
    ASSERT_EQ(S_OK, clock->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)));
    // COM identity: asking any interface of an aggregate for IUnknown must give the outer object's
    // pointer.
    EXPECT_EQ(static_cast<IUnknown *>(&owner), unk);
    unk->Release();
    clock->Release();
    EXPECT_EQ(1, owner.refs);
    // The interface references were counted on the owner, so no Release destroys the clock and it
    // is deleted directly.
    delete owner.clock;
}

}  // namespace
