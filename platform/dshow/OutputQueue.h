// COutputQueue: hands an output pin's samples and stream messages to the connected input pin
// on a thread of its own, in the order they were given. The pin's streaming thread goes back
// upstream as soon as a sample is queued, so the work upstream of the pin (reading, decoding)
// runs beside the work downstream of it (encoding, writing).
//
// Samples are AddRef'd while queued; the output allocator's buffer count bounds the queue.
// A failure of the downstream Receive is kept and returned by the next Receive, and every
// sample after it is dropped until a flush. BeginFlush and EndFlush go downstream at once on
// the caller's thread, the queued samples are dropped first.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <deque>

#include "base/ComRef.h"
#include "platform/dshow/CritSec.h"

class COutputQueue {
public:
    // pPin is the connected input pin. *phr is set to a failure when the thread cannot start.
    COutputQueue(IPin *pPin, HRESULT *phr);
    // Ends the thread: what is still queued is dropped, a Receive in progress is waited for.
    ~COutputQueue();
    COutputQueue(const COutputQueue &) = delete;
    COutputQueue &operator=(const COutputQueue &) = delete;

    HRESULT Receive(IMediaSample *pSample);
    HRESULT EndOfStream();
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    HRESULT BeginFlush();
    HRESULT EndFlush();
    // Returns once everything queued so far has gone downstream.
    void WaitIdle();

private:
    enum class Kind { Sample, EndOfStream, NewSegment };
    struct Item {
        Kind kind;
        IMediaSample *sample;
        REFERENCE_TIME start, stop;
        double rate;
    };

    static DWORD WINAPI ThreadProc(LPVOID param);
    void Run();
    HRESULT Post(const Item &item);
    void DropQueued();  // under m_cs

    // Released after the destructor has ended the thread.
    CComRef<IPin> m_pPin;
    CComRef<IMemInputPin> m_pInputPin;
    bool IsIdle() const { return m_items.empty() && !m_bBusy; }  // under m_cs

    HANDLE m_hThread;
    // Condition variables on m_cs rather than events: under Wine every event call is a round
    // trip to the server, several per sample.
    CONDITION_VARIABLE m_cvWork;  // items were posted or the thread must end
    CONDITION_VARIABLE m_cvIdle;  // nothing is queued or being delivered
    CCritSec m_cs;
    std::deque<Item> m_items;
    bool m_bBusy;        // the thread holds an item
    bool m_bTerminate;
    bool m_bFlushing;
    HRESULT m_hrDownstream;  // first failure of Receive since the last flush
};
