// The user-interface thread's message loop with message filters and idle handlers.
//
// Idle handlers run while no message waits, each round with a rising idle count; a handler
// that returns 0 stops idle work until the next "real" message. Mouse moves that repeat the
// last position, paint messages and the system timer (0x0118) are not real: they arrive
// without the user doing anything and would otherwise keep idle work going forever.
// Filters see each message before it is translated and dispatched, the last registered first.
#pragma once

#include <windows.h>

#include <vector>

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // True when the message was consumed and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
public:
    virtual ~CIdleHandler() = default;
    // 0 stops idle work until the next real message.
    virtual BOOL OnIdle(int idleCount) = 0;
};

class CMessageLoop {
public:
    static constexpr UINT kSystemTimer = 0x0118;

    bool AddMessageFilter(CMessageFilter* filter);
    bool RemoveMessageFilter(CMessageFilter* filter);
    bool AddIdleHandler(CIdleHandler* handler);
    bool RemoveIdleHandler(CIdleHandler* handler);

    // Runs until WM_QUIT; returns its exit code.
    int Run();

    // Offers the message to the filters, last registered first.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // One idle round: every handler with the count; false when one of them returned 0.
    virtual BOOL OnIdle(int idleCount);
    // Whether a message restarts idle work; remembers mouse-move positions as it goes.
    bool IsRealMessage(const MSG& msg);

    virtual ~CMessageLoop() = default;

private:
    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
    UINT m_lastMouseMessage = 0;
    HWND m_lastMouseWindow = nullptr;
    LPARAM m_lastMousePos = -1;
};
