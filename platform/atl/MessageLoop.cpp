/*
 * Runs a thread's message loop and shares its messages out to registered filters and idle
 * handlers. Run does idle rounds while the queue is empty, then blocks for a message, offers it to
 * the filters, and dispatches it if none took it. IsRealMessage then decides whether idle work
 * starts again from count 0. The lists hold plain pointers that are never deleted here, so an
 * object must be removed before it dies.
 */
#include "platform/atl/MessageLoop.h"

#include <algorithm>

namespace {

// Null and duplicates are refused with false, so nothing is called twice for one message.
// Appending keeps registration order, which the filter walk reads backwards.
template <class T>
bool AddOnce(std::vector<T*>& list, T* item)
{
    if (!item || std::find(list.begin(), list.end(), item) != list.end())
        return false;
    list.push_back(item);
    return true;
}

template <class T>
bool RemoveItem(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

bool CMessageLoop::AddMessageFilter(CMessageFilter* filter) { return AddOnce(m_filters, filter); }
bool CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) { return RemoveItem(m_filters, filter); }
bool CMessageLoop::AddIdleHandler(CIdleHandler* handler) { return AddOnce(m_idleHandlers, handler); }
bool CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) { return RemoveItem(m_idleHandlers, handler); }

BOOL CMessageLoop::PreTranslateMessage(MSG* pMsg)
{
    // A filter may remove itself (its window closing) while it runs: walk a copy.
    const std::vector<CMessageFilter*> filters(m_filters);
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if ((*it)->PreTranslateMessage(pMsg))
            return TRUE;
    return FALSE;
}

BOOL CMessageLoop::OnIdle(int idleCount)
{
    // A copy, so handlers may add or remove entries during the round. One that is removed
    // meanwhile is still called in this round and must stay alive until it ends.
    const std::vector<CIdleHandler*> handlers(m_idleHandlers);
    BOOL goOn = TRUE;
    // A 0 does not cut the round short: the remaining handlers still get their turn.
    for (CIdleHandler* handler : handlers)
        if (!handler->OnIdle(idleCount))
            goOn = FALSE;
    return goOn;
}

bool CMessageLoop::IsRealMessage(const MSG& msg)
{
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        // A move counts as repeated only if message, window and position all match. Two
        // WM_MOUSEMOVE at (10, 20) in one window: the first is real, the second is not. As the
        // check updates this memory, call it once per message.
        const bool same = msg.message == m_lastMouseMessage && msg.hwnd == m_lastMouseWindow &&
                          msg.lParam == m_lastMousePos;
        m_lastMouseMessage = msg.message;
        m_lastMouseWindow = msg.hwnd;
        m_lastMousePos = msg.lParam;
        return !same;
    }
    case WM_PAINT:
    case kSystemTimer:
        return false;
    default:
        return true;
    }
}

int CMessageLoop::Run()
{
    bool doIdle = true;
    int idleCount = 0;
    MSG msg = {};
    for (;;) {
        // PM_NOREMOVE only peeks, leaving the message for GetMessageA below. Once doIdle is false
        // the loop goes straight to that blocking call and uses no processor time.
        while (doIdle && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                doIdle = false;
        }
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // -1 is an error, not a message: msg must not be dispatched.
        if (got == -1)
            continue;
        if (!got)
            break;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Messages that a filter consumed count here too.
        if (IsRealMessage(msg)) {
            doIdle = true;
            idleCount = 0;
        }
    }
    return static_cast<int>(msg.wParam);
}
