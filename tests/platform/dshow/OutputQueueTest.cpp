// COutputQueue against a recording downstream pin: order of samples and stream messages, a
// downstream failure held until a flush, and a flush that drops what is still queued.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dshow/dshow_base.h"

namespace {

// IPin and IMemInputPin of a downstream filter, reduced to what a queue calls. Receive waits
// while the gate is closed, as a renderer holding a picture does; BeginFlush opens it.
class CRecordingPin : public IPin, public IMemInputPin {
public:
    // The gate is manual-reset and starts open, so samples pass until CloseGate, and once
    // BeginFlush sets it, it stays open for later waits too. The entered event is auto-reset and
    // starts unset, so a successful WaitEntered uses up the signal.
    CRecordingPin() : m_gate(CreateEventA(nullptr, TRUE, TRUE, nullptr)), m_entered(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~CRecordingPin()
    {
        CloseHandle(m_gate);
        CloseHandle(m_entered);
    }

    // Returns a copy made under the lock, because the queue's thread may append an entry while the
    // test compares.
    std::vector<std::string> Log()
    {
        CAutoLock lock(&m_cs);
        return m_log;
    }
    void CloseGate() { ResetEvent(m_gate); }
    bool WaitEntered() { return WaitForSingleObject(m_entered, 5000) == WAIT_OBJECT_0; }
    // Read by the delivering thread without a lock. The tests change it only before the first
    // sample or after WaitIdle, when no Receive is running.
    HRESULT m_hrReceive = S_OK;

    // IUnknown: lives on the test's stack.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPin)
            *ppv = static_cast<IPin *>(this);
        else if (riid == IID_IMemInputPin)
            *ppv = static_cast<IMemInputPin *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Each successful query adds a reference the queue has to give back; the first test checks
        // the balance through m_refs.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    // Reaching zero destroys nothing, as the pin is a member of the fixture. The count starts at 1
    // for that owner, so 1 is also the value once everybody else has let go.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&m_refs)); }
    LONG m_refs = 1;

    // IMemInputPin
    STDMETHODIMP Receive(IMediaSample *pSample) override
    {
        REFERENCE_TIME start = 0, stop = 0;
        pSample->GetTime(&start, &stop);
        // Signalled before the wait, so when WaitEntered returns the sample is inside Receive but,
        // with the gate closed, not yet in the log.
        SetEvent(m_entered);
        WaitForSingleObject(m_gate, INFINITE);
        // Recorded only after the gate opens. A sample held during a flush therefore appears
        // behind "BeginFlush". The label carries the start time alone, so a start of 10 gives
        // "S10".
        Record("S" + std::to_string(start));
        return m_hrReceive;
    }
    STDMETHODIMP GetAllocator(IMemAllocator **) override { return VFW_E_NO_ALLOCATOR; }
    STDMETHODIMP NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveMultiple(IMediaSample **, long, long *) override { return E_NOTIMPL; }
    // S_OK means that Receive may block, which is true here whenever the gate is closed.
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

    // IPin: the stream messages are recorded, the rest is never called.
    STDMETHODIMP EndOfStream() override { return Record("EOS"); }
    STDMETHODIMP BeginFlush() override
    {
        // Logged before the gate opens. The other way round, the freed Receive could log its
        // sample first and the order expected by the flush test would depend on timing.
        Record("BeginFlush");
        SetEvent(m_gate);
        return S_OK;
    }
    STDMETHODIMP EndFlush() override { return Record("EndFlush"); }
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME, double) override
    {
        return Record("NewSegment" + std::to_string(tStart));
    }
    STDMETHODIMP Connect(IPin *, const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin *, const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectedTo(IPin **) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryId(LPWSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }

private:
    HRESULT Record(const std::string &entry)
    {
        CAutoLock lock(&m_cs);
        m_log.push_back(entry);
        return S_OK;
    }

    HANDLE m_gate;
    HANDLE m_entered;
    CCritSec m_cs;
    std::vector<std::string> m_log;
};

class OutputQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                         reinterpret_cast<void **>(&m_alloc)));
        // Eight buffers of 16 bytes. The fixture keeps a reference to each sample until TearDown,
        // so no buffer comes back during a test and a ninth Sample call would wait in GetBuffer
        // forever; the tests here take four at most.
        ALLOCATOR_PROPERTIES want = {8, 16, 1, 0}, got = {};
        ASSERT_EQ(S_OK, m_alloc->SetProperties(&want, &got));
        ASSERT_EQ(S_OK, m_alloc->Commit());
    }
    void TearDown() override
    {
        // The samples go back before the allocator is decommitted and released. m_alloc is still
        // null if SetUp stopped early, hence the check below.
        for (IMediaSample *sample : m_samples)
            sample->Release();
        if (m_alloc) {
            m_alloc->Decommit();
            m_alloc->Release();
        }
        CoUninitialize();
    }

    // A sample of the allocator stamped with `start`; the fixture keeps one reference.
    IMediaSample *Sample(REFERENCE_TIME start)
    {
        IMediaSample *sample = nullptr;
        EXPECT_EQ(S_OK, m_alloc->GetBuffer(&sample, nullptr, nullptr, 0));
        REFERENCE_TIME stop = start + 1;
        sample->SetTime(&start, &stop);
        m_samples.push_back(sample);
        return sample;
    }
    // References held by anybody but the fixture.
    static ULONG OtherRefs(IMediaSample *sample)
    {
        // Release returns the count that is left, so a sample held by the fixture alone goes 1, 2,
        // 1 and gives 0. The answer is stable only when the queue is not working on the sample.
        sample->AddRef();
        return sample->Release() - 1;
    }

    IMemAllocator *m_alloc = nullptr;
    // Kept in the order of the Sample calls, so m_samples[1] is the second sample a test made.
    std::vector<IMediaSample *> m_samples;
    CRecordingPin m_pin;
};

TEST_F(OutputQueue, DeliversSamplesAndMessagesInOrderAndLetsGoOfTheSamples)
{
    HRESULT hr = S_OK;
    {
        // The inner scope destroys the queue before the pin's reference count is checked at the
        // end.
        COutputQueue queue(&m_pin, &hr);
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(S_OK, queue.NewSegment(0, 100, 1.0));
        EXPECT_EQ(S_OK, queue.Receive(Sample(10)));
        EXPECT_EQ(S_OK, queue.Receive(Sample(20)));
        EXPECT_EQ(S_OK, queue.EndOfStream());
        // Delivery may still be going on when the calls above return, so the log and the reference
        // counts are read only after the queue is idle.
        queue.WaitIdle();
        EXPECT_EQ((std::vector<std::string>{"NewSegment0", "S10", "S20", "EOS"}), m_pin.Log());
        for (IMediaSample *sample : m_samples)
            EXPECT_EQ(0u, OtherRefs(sample));
    }
    // The pin is let go with the queue.
    EXPECT_EQ(1, m_pin.m_refs);
}

TEST_F(OutputQueue, ADownstreamFailureIsReturnedByTheNextReceiveUntilAFlush)
{
    HRESULT hr = S_OK;
    COutputQueue queue(&m_pin, &hr);
    ASSERT_EQ(S_OK, hr);
    m_pin.m_hrReceive = VFW_E_WRONG_STATE;
    // Succeeds although the pin will fail: the sample is only queued here, and the pin's result
    // becomes known later.
    EXPECT_EQ(S_OK, queue.Receive(Sample(10)));
    queue.WaitIdle();
    // The pin would accept samples again, so the error expected next can only be the one the queue
    // has kept.
    m_pin.m_hrReceive = S_OK;
    EXPECT_EQ(VFW_E_WRONG_STATE, queue.Receive(Sample(20)));
    queue.WaitIdle();
    // No "S20": the refused sample never reached the pin, and the next check shows that the queue
    // did not keep a reference to it either.
    EXPECT_EQ((std::vector<std::string>{"S10"}), m_pin.Log());
    EXPECT_EQ(0u, OtherRefs(m_samples[1]));

    // The flush clears the kept error, so the next sample is accepted and delivered.
    EXPECT_EQ(S_OK, queue.BeginFlush());
    EXPECT_EQ(S_OK, queue.EndFlush());
    EXPECT_EQ(S_OK, queue.Receive(Sample(30)));
    queue.WaitIdle();
    EXPECT_EQ((std::vector<std::string>{"S10", "BeginFlush", "EndFlush", "S30"}), m_pin.Log());
}

TEST_F(OutputQueue, AFlushDropsWhatIsQueuedAndFreesAReceiveThatWaits)
{
    HRESULT hr = S_OK;
    COutputQueue queue(&m_pin, &hr);
    ASSERT_EQ(S_OK, hr);
    m_pin.CloseGate();
    EXPECT_EQ(S_OK, queue.Receive(Sample(10)));
    ASSERT_TRUE(m_pin.WaitEntered());  // the queue's thread waits inside Receive
    EXPECT_EQ(S_OK, queue.Receive(Sample(20)));
    EXPECT_EQ(S_OK, queue.EndOfStream());
    // Sample 20, the end of stream and sample 30 now wait behind sample 10, which is held at the
    // gate.
    EXPECT_EQ(S_OK, queue.Receive(Sample(30)));

    EXPECT_EQ(S_OK, queue.BeginFlush());
    // While flushing nothing new is taken.
    EXPECT_EQ(S_FALSE, queue.Receive(Sample(40)));
    EXPECT_EQ(S_OK, queue.EndFlush());
    // Read without WaitIdle, so the held Receive must have finished before EndFlush was passed on.
    // Only sample 10, already inside the pin, shows up; 20, the end of stream, 30 and 40 do not.
    EXPECT_EQ((std::vector<std::string>{"BeginFlush", "S10", "EndFlush"}), m_pin.Log());
    // Covers all four samples: the delivered one, the two dropped from the queue and the one
    // refused during the flush.
    for (IMediaSample *sample : m_samples)
        EXPECT_EQ(0u, OtherRefs(sample));
}

TEST(OutputQueueMade, WithoutAnInputPinItFails)
{
    HRESULT hr = S_OK;
    // A constructor has no return value, so the failure can be seen only in hr, which starts as
    // S_OK to prove that it was written.
    COutputQueue none(nullptr, &hr);
    EXPECT_EQ(E_POINTER, hr);
}

}  // namespace
