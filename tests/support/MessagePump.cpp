/*
 * Runs this thread's message queue dry, once or repeatedly until a condition holds or time runs
 * out.
 */
#include "tests/support/MessagePump.h"

namespace kvtest {

void PumpPending(const PreTranslate &preTranslate)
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

bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, const PreTranslate &preTranslate)
{
    const DWORD start = GetTickCount();
    for (;;) {
        PumpPending(preTranslate);
        if (done())
            return true;
        // Unsigned subtraction stays right when the tick count wraps, and a last look at done()
        // follows.
        if (GetTickCount() - start >= timeoutMs)
            return done();
        // Wakes at least every 10 ms, so conditions no message announces are still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace kvtest
