/*
 * Keeps the module handle and a map from thread id to message loop behind one critical section.
 * The lock exists only between Init and Term, and the map methods return false or null outside
 * that span.
 */
#include "platform/atl/AppModule.h"

CAppModule g_Module;

HRESULT CAppModule::Init(HINSTANCE hInstance, const GUID* libId)
{
    m_hInst = hInstance;
    if (libId)
        m_libId = *libId;
    // A repeated Init updates the handle but keeps the existing lock and loops.
    if (!m_lockReady) {
        InitializeCriticalSection(&m_lock);
        m_lockReady = true;
    }
    return S_OK;
}

void CAppModule::Term()
{
    if (!m_lockReady)
        return;
    EnterCriticalSection(&m_lock);
    // Drops only the pointers; the loops are not deleted here.
    m_loops.clear();
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
    m_lockReady = false;
}

bool CAppModule::AddMessageLoop(CMessageLoop* loop)
{
    if (!m_lockReady || !loop)
        return false;
    EnterCriticalSection(&m_lock);
    // emplace leaves an existing entry alone, so a second loop for the same thread is refused.
    const bool added = m_loops.emplace(GetCurrentThreadId(), loop).second;
    LeaveCriticalSection(&m_lock);
    return added;
}

bool CAppModule::RemoveMessageLoop()
{
    if (!m_lockReady)
        return false;
    EnterCriticalSection(&m_lock);
    const bool removed = m_loops.erase(GetCurrentThreadId()) != 0;
    LeaveCriticalSection(&m_lock);
    return removed;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const
{
    if (!m_lockReady)
        return nullptr;
    EnterCriticalSection(&m_lock);
    auto it = m_loops.find(threadId);
    CMessageLoop* loop = it == m_loops.end() ? nullptr : it->second;
    LeaveCriticalSection(&m_lock);
    return loop;
}
