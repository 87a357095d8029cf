/*
 * Runs each wait as a loop that answers the thread's messages and then sleeps in
 * MsgWaitForMultipleObjects until something arrives or the time is up. Elapsed time is an unsigned
 * difference of GetTickCount values, so it stays right when the counter wraps.
 */
#include "base/MessagePump.h"

void DispatchPendingMessages(const PreTranslate &preTranslate)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        if (preTranslate && preTranslate(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

namespace {

// Runs what a wake-up brought for the scope.
void Answer(PumpScope scope)
{
    if (scope == PumpScope::AllMessages) {
        DispatchPendingMessages();
        return;
    }
    // Peeking runs the sent messages; nothing is taken from the posted queue.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

bool WaitDispatchingMessages(HANDLE event, DWORD timeoutMs, PumpScope scope)
{
    const DWORD wakeMask = scope == PumpScope::AllMessages ? QS_ALLINPUT : QS_SENDMESSAGE;
    const DWORD start = GetTickCount();
    for (;;) {
        // Asked before the deadline, so an event already signalled wins even with a timeout of 0.
        if (event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0)
            return true;
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            wait = timeoutMs - elapsed;
        }
        // With no event the handle count is 0 and WAIT_OBJECT_0 then means a message, which is why
        // event is tested again below.
        const DWORD woke = MsgWaitForMultipleObjects(event ? 1 : 0, event ? &event : nullptr, FALSE, wait, wakeMask);
        if (event && woke == WAIT_OBJECT_0)
            return true;
        if (woke == WAIT_FAILED)
            return false;
        Answer(scope);
    }
}

bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, const PreTranslate &preTranslate, DWORD stepMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DispatchPendingMessages(preTranslate);
        if (done())
            return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return done();
        const DWORD left = timeoutMs - elapsed;
        // With 25 ms left and a step of 10 this sleeps at most 10; with 4 left, at most 4.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < stepMs ? left : stepMs, QS_ALLINPUT);
    }
}
