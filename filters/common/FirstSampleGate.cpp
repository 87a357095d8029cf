/*
 * Keeps the start of a run's first sample behind a mutex and mirrors its arrival in an event. Flag
 * and event change together under the lock, and the start is stored before the event is set, so a
 * thread woken by the event finds it in place.
 */
#include "filters/common/FirstSampleGate.h"

namespace kv {

// Manual reset and unset at first: one arrival releases every waiter. If creation fails the handle
// is null, and each use tests for that.
CFirstSampleGate::CFirstSampleGate() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CFirstSampleGate::~CFirstSampleGate()
{
    if (m_event)
        CloseHandle(m_event);
}

bool CFirstSampleGate::NoteSampleStart(REFERENCE_TIME start)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_arrived)
        return false;
    m_arrived = true;
    m_start = start;
    // Set under the lock, so a Reset running meanwhile cannot leave it set without a sample.
    if (m_event)
        SetEvent(m_event);
    return true;
}

void CFirstSampleGate::ResetFirstSample()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_arrived = false;
    if (m_event)
        ResetEvent(m_event);
}

REFERENCE_TIME CFirstSampleGate::KeptFirstStart() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_start;
}

bool CFirstSampleGate::FirstSampleArrived(REFERENCE_TIME *start) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_arrived && start)
        *start = m_start;
    return m_arrived;
}

STDMETHODIMP CFirstSampleGate::GetFirstSample(REFERENCE_TIME *start)
{
    if (!start)
        return E_POINTER;
    return FirstSampleArrived(start) ? S_OK : S_FALSE;
}

STDMETHODIMP CFirstSampleGate::GetFirstSampleEvent(HANDLE *event)
{
    if (!event)
        return E_POINTER;
    // Without an event the flag and the start still work, so GetFirstSample can be polled.
    if (!m_event)
        return E_OUTOFMEMORY;
    *event = m_event;
    return S_OK;
}

}  // namespace kv
