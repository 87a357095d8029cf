// CQueuedOutputPin: a transform output pin that, while active, delivers through a COutputQueue
// of its own. The filter's streaming thread returns upstream once a sample is queued, so the
// filters before the pin and those after it work side by side. The filter's allocator should
// hold a buffer more than one for the queue to have something to hand on.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/OutputQueue.h"
#include "platform/dshow/TransformFilter.h"

class CQueuedOutputPin : public CTransformOutputPin {
public:
    CQueuedOutputPin(LPCTSTR pObjectName, CTransformFilter *pFilter, HRESULT *phr, LPCWSTR pName);
    ~CQueuedOutputPin() override;

    // The allocator is committed, then the queue's thread started.
    HRESULT Active() override;
    // The queue lets go of its samples before the allocator is decommitted.
    HRESULT Inactive() override;
    HRESULT Deliver(IMediaSample *pSample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // Returns once every queued sample and message has gone downstream.
    void WaitForQueue();

private:
    COutputQueue *m_pQueue;  // while active
};
