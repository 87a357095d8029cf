/*
 * Runs a producer and consumer queue: callers add items through Post, and the worker in Run takes
 * one at a time and delivers it with m_cs released. The item list, the flags and the kept error
 * are shared under m_cs; m_cvWork wakes the worker and m_cvIdle wakes WaitIdle. A flush is a pair
 * of calls: BeginFlush closes the queue to new items, and EndFlush waits for the worker before
 * opening it again.
 */
#include "platform/dshow/OutputQueue.h"

#include "base/log/StepLog.h"

COutputQueue::COutputQueue(IPin *pPin, HRESULT *phr)
    : m_pPin(pPin),
      m_hThread(nullptr),
      m_cvWork(CONDITION_VARIABLE_INIT),
      m_cvIdle(CONDITION_VARIABLE_INIT),
      m_bBusy(false),
      m_bTerminate(false),
      m_bFlushing(false),
      m_hrDownstream(S_OK)
{
    HRESULT hr = S_OK;
    if (!m_pPin)
        hr = E_POINTER;
    else
        hr = KV_STEP(m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&m_pInputPin)));
    // The thread starts last because Run uses both interfaces without checking them.
    if (SUCCEEDED(hr)) {
        m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
        if (!m_hThread)
            hr = KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    }
    // Written only on failure, so an earlier error in *phr is not overwritten by a success.
    if (FAILED(hr) && phr)
        *phr = hr;
}

COutputQueue::~COutputQueue()
{
    if (m_hThread) {
        {
            // Setting the flag under the lock means the worker cannot miss the wake between its
            // test and its sleep.
            CAutoLock lock(&m_cs);
            m_bTerminate = true;
            DropQueued();
        }
        WakeAllConditionVariable(&m_cvWork);
        // Must not be reached on the worker thread, which would then wait for itself.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
}

DWORD WINAPI COutputQueue::ThreadProc(LPVOID param)
{
    static_cast<COutputQueue *>(param)->Run();
    return 0;
}

void COutputQueue::Run()
{
    for (;;) {
        Item item;
        {
            CAutoLock lock(&m_cs);
            // The sleep releases m_cs while waiting and can wake without cause, hence the loop.
            while (m_items.empty() && !m_bTerminate)
                SleepConditionVariableCS(&m_cvWork, m_cs.Native(), INFINITE);
            if (m_bTerminate)
                return;
            item = m_items.front();
            m_items.pop_front();
            // Set in the same locked section as the pop, so IsIdle cannot see an empty queue while
            // an item is still in hand.
            m_bBusy = true;
        }
        HRESULT hr = S_OK;
        switch (item.kind) {
        case Kind::Sample:
            // Called without m_cs, so Post and BeginFlush can go on while downstream blocks.
            hr = m_pInputPin->Receive(item.sample);
            item.sample->Release();
            break;
        case Kind::EndOfStream:
            hr = m_pPin->EndOfStream();
            break;
        case Kind::NewSegment:
            hr = m_pPin->NewSegment(item.start, item.stop, item.rate);
            break;
        }
        CAutoLock lock(&m_cs);
        // Only a sample's failure is kept. During a flush it is ignored, since the flush itself
        // can make Receive fail.
        if (item.kind == Kind::Sample && FAILED(hr) && SUCCEEDED(m_hrDownstream) && !m_bFlushing)
            m_hrDownstream = hr;
        m_bBusy = false;
        if (m_items.empty())
            WakeAllConditionVariable(&m_cvIdle);
    }
}

HRESULT COutputQueue::Post(const Item &item)
{
    CAutoLock lock(&m_cs);
    if (m_bFlushing || m_bTerminate)
        return S_FALSE;
    // Only samples are refused after a failure; end of stream and new segment still go through.
    if (item.kind == Kind::Sample && FAILED(m_hrDownstream))
        return m_hrDownstream;
    try {
        m_items.push_back(item);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The reference is taken after push_back, so a failed push has nothing to undo. The lock is
    // still held, so the worker cannot release the sample first.
    if (item.kind == Kind::Sample)
        item.sample->AddRef();
    WakeConditionVariable(&m_cvWork);
    return S_OK;
}

HRESULT COutputQueue::Receive(IMediaSample *pSample)
{
    if (!pSample)
        return E_POINTER;
    return Post(Item{Kind::Sample, pSample, 0, 0, 0.0});
}

HRESULT COutputQueue::EndOfStream()
{
    return Post(Item{Kind::EndOfStream, nullptr, 0, 0, 0.0});
}

HRESULT COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return Post(Item{Kind::NewSegment, nullptr, tStart, tStop, dRate});
}

HRESULT COutputQueue::BeginFlush()
{
    {
        // The queue is closed before it is emptied, so nothing can slip in between.
        CAutoLock lock(&m_cs);
        m_bFlushing = true;
        DropQueued();
    }
    // Downstream lets go of a Receive that waits (a renderer holding a picture).
    return m_pPin->BeginFlush();
}

HRESULT COutputQueue::EndFlush()
{
    // The delivery in progress must return before downstream hears EndFlush, or an old sample
    // could arrive after the flush.
    WaitIdle();
    {
        CAutoLock lock(&m_cs);
        m_bFlushing = false;
        m_hrDownstream = S_OK;
    }
    return m_pPin->EndFlush();
}

void COutputQueue::WaitIdle()
{
    CAutoLock lock(&m_cs);
    while (!IsIdle())
        SleepConditionVariableCS(&m_cvIdle, m_cs.Native(), INFINITE);
}

void COutputQueue::DropQueued()
{
    for (const Item &item : m_items) {
        if (item.kind == Kind::Sample)
            item.sample->Release();
    }
    m_items.clear();
    // When the worker is busy, Run does this wake itself once its item is delivered.
    if (!m_bBusy)
        WakeAllConditionVariable(&m_cvIdle);
}
