/*
 * Puts a COutputQueue between the transform and the downstream pin for as long as the pin is
 * active. Active creates it, Inactive deletes it, and in between samples, end of stream, flushes
 * and new segments all enter through that one queue, so none is sent around samples still waiting.
 * Without a queue the same calls fall back to the base class's direct delivery.
 */
#include "platform/dshow/QueuedOutputPin.h"

#include <new>

#include "base/log/StepLog.h"

CQueuedOutputPin::CQueuedOutputPin(LPCTSTR pObjectName, CTransformFilter *pFilter, HRESULT *phr, LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pQueue(nullptr)
{
}

CQueuedOutputPin::~CQueuedOutputPin() { delete m_pQueue; }

HRESULT CQueuedOutputPin::Active()
{
    HRESULT hr = CTransformOutputPin::Active();
    // A repeated Active keeps the queue it has, and an unconnected pin gets none, since the queue
    // is built on m_Connected.
    if (FAILED(hr) || m_pQueue || !m_Connected)
        return hr;
    COutputQueue *queue = new (std::nothrow) COutputQueue(m_Connected, &hr);
    if (!queue)
        return KV_STEP(E_OUTOFMEMORY);
    if (FAILED(hr)) {
        delete queue;
        return hr;
    }
    m_pQueue = queue;
    return S_OK;
}

HRESULT CQueuedOutputPin::Inactive()
{
    delete m_pQueue;
    // Null sends later calls the direct way and lets the next Active build a fresh queue.
    m_pQueue = nullptr;
    return CTransformOutputPin::Inactive();
}

HRESULT CQueuedOutputPin::Deliver(IMediaSample *pSample)
{
    return m_pQueue ? m_pQueue->Receive(pSample) : CTransformOutputPin::Deliver(pSample);
}

HRESULT CQueuedOutputPin::DeliverEndOfStream()
{
    return m_pQueue ? m_pQueue->EndOfStream() : CTransformOutputPin::DeliverEndOfStream();
}

HRESULT CQueuedOutputPin::DeliverBeginFlush()
{
    return m_pQueue ? m_pQueue->BeginFlush() : CTransformOutputPin::DeliverBeginFlush();
}

HRESULT CQueuedOutputPin::DeliverEndFlush()
{
    return m_pQueue ? m_pQueue->EndFlush() : CTransformOutputPin::DeliverEndFlush();
}

HRESULT CQueuedOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return m_pQueue ? m_pQueue->NewSegment(tStart, tStop, dRate)
                    : CTransformOutputPin::DeliverNewSegment(tStart, tStop, dRate);
}

void CQueuedOutputPin::WaitForQueue()
{
    if (m_pQueue)
        m_pQueue->WaitIdle();
}
