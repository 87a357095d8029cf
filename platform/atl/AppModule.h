// The application module: the program's instance handles and the message loop of each
// user-interface thread, found by the windows that register filters and idle handlers.
#pragma once

#include <windows.h>

#include <map>

class CMessageLoop;

class CAppModule {
public:
    // libId identifies the module to the control-hosting layer; the instance also serves resources.
    HRESULT Init(HINSTANCE hInstance, const GUID* libId = nullptr);
    void Term();

    HINSTANCE GetModuleInstance() const { return m_hInst ? m_hInst : GetModuleHandleA(nullptr); }
    HINSTANCE GetResourceInstance() const { return m_hResInst ? m_hResInst : GetModuleInstance(); }
    void SetResourceInstance(HINSTANCE hInst) { m_hResInst = hInst; }
    const GUID& GetLibId() const { return m_libId; }

    // One loop per thread; false when the thread already has one.
    bool AddMessageLoop(CMessageLoop* loop);
    bool RemoveMessageLoop();
    // The calling thread's loop, or null.
    CMessageLoop* GetMessageLoop(DWORD threadId = GetCurrentThreadId()) const;

private:
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hResInst = nullptr;
    GUID m_libId = {};
    mutable CRITICAL_SECTION m_lock;
    bool m_lockReady = false;
    std::map<DWORD, CMessageLoop*> m_loops;
};

extern CAppModule g_Module;
