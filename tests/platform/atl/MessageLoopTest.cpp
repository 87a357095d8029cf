#include "platform/atl/AppModule.h"
#include "platform/atl/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kProbe = WM_APP + 1;

// Idle handler that plays a script: it records each call and, at given calls, posts the
// next step of the test.
class CScriptedIdle : public CIdleHandler {
public:
    std::vector<int> counts;
    std::vector<BOOL> answers;  // answer per call; the last one repeats
    void (*onCall)(CScriptedIdle& self, int call) = nullptr;

    BOOL OnIdle(int idleCount) override
    {
        counts.push_back(idleCount);
        const int call = static_cast<int>(counts.size());
        if (onCall)
            onCall(*this, call);
        return answers[std::min<size_t>(counts.size(), answers.size()) - 1];
    }
};

class CRecordingFilter : public CMessageFilter {
public:
    CRecordingFilter(std::string name, std::vector<std::string>& log, bool swallow)
        : m_name(std::move(name)), m_log(log), m_swallow(swallow)
    {
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message != kProbe)
            return FALSE;
        m_log.push_back(m_name);
        return m_swallow;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_swallow;
};

int g_probesDispatched = 0;

LRESULT CALLBACK ProbeWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kProbe) {
        ++g_probesDispatched;
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

HWND MakeProbeWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvLoopProbe";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void DrainQueue()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(MessageLoopTest, IdleRunsWithRisingCountUntilAHandlerSaysStopAndQuitCodeComesBack)
{
    DrainQueue();
    CMessageLoop loop;
    CScriptedIdle idle;
    idle.answers = {TRUE, TRUE, FALSE};
    // After the third call idle work is off: only a message wakes the loop. The quit message
    // is real, but the loop ends with it.
    idle.onCall = [](CScriptedIdle&, int call) {
        if (call == 3)
            PostQuitMessage(7);
    };
    ASSERT_TRUE(loop.AddIdleHandler(&idle));
    EXPECT_FALSE(loop.AddIdleHandler(&idle));
    EXPECT_EQ(7, loop.Run());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), idle.counts);
}

TEST(MessageLoopTest, RepeatedMousePositionPaintAndSystemTimerAreNotRealMessages)
{
    CMessageLoop loop;
    HWND w = reinterpret_cast<HWND>(0x100);
    struct Case {
        UINT message;
        LPARAM pos;
        bool real;
    };
    const Case cases[] = {
        {WM_MOUSEMOVE, MAKELPARAM(5, 5), true},        // first position seen
        {WM_MOUSEMOVE, MAKELPARAM(5, 5), false},       // same place again
        {WM_MOUSEMOVE, MAKELPARAM(6, 5), true},        // moved
        {WM_NCMOUSEMOVE, MAKELPARAM(6, 5), true},      // another kind of move
        {WM_NCMOUSEMOVE, MAKELPARAM(6, 5), false},
        {WM_PAINT, 0, false},
        {0x0118, 0, false},
        {WM_KEYDOWN, VK_SPACE, true},
        {WM_TIMER, 1, true},
        {WM_LBUTTONDOWN, MAKELPARAM(6, 5), true},
    };
    for (const Case& c : cases) {
        MSG msg = {};
        msg.hwnd = w;
        msg.message = c.message;
        msg.lParam = c.pos;
        EXPECT_EQ(c.real, loop.IsRealMessage(msg)) << "message " << c.message;
    }
}

// The loop ends idle work with a handler's 0; a mouse move to the same place and the system
// timer do not start it again, a key does (with the count from 0).
struct CWakeScript {
    HWND probe = nullptr;
    HANDLE moved = nullptr;     // set by the UI thread once the repeated mouse move was seen
    HANDLE thread = nullptr;
    int idleCallsWhenProbed = -1;
    CScriptedIdle* idle = nullptr;
};

CWakeScript g_wake;

LRESULT CALLBACK WakeWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOUSEMOVE && lParam == MAKELPARAM(9, 9) && wParam == 1)
        SetEvent(g_wake.moved);
    if (msg == kProbe)
        g_wake.idleCallsWhenProbed = static_cast<int>(g_wake.idle->counts.size());
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

DWORD WINAPI WakeThread(void*)
{
    WaitForSingleObject(g_wake.moved, INFINITE);
    // A sent message reaches the UI thread only inside GetMessage or PeekMessage, that is
    // once it has finished with the mouse move and looks for the next message or idles.
    SendMessageA(g_wake.probe, kProbe, 0, 0);
    PostMessageA(g_wake.probe, CMessageLoop::kSystemTimer, 0, 0);
    PostMessageA(g_wake.probe, WM_KEYDOWN, VK_SPACE, 0);
    return 0;
}

TEST(MessageLoopTest, SameMousePositionDoesNotRestartIdleWorkButAKeyDoes)
{
    DrainQueue();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WakeWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvLoopWake";
    RegisterClassA(&wc);
    g_wake.probe = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance,
                                   nullptr);
    ASSERT_NE(nullptr, g_wake.probe);
    g_wake.moved = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    CMessageLoop loop;
    CScriptedIdle idle;
    g_wake.idle = &idle;
    idle.answers = {FALSE};
    idle.onCall = [](CScriptedIdle&, int call) {
        if (call == 1) {
            // A move to a new place is real: idle work comes back (call 2).
            PostMessageA(g_wake.probe, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9));
        } else if (call == 2) {
            // The same place again is not: nothing runs until the key the other thread sends.
            PostMessageA(g_wake.probe, WM_MOUSEMOVE, 1, MAKELPARAM(9, 9));
            g_wake.thread = CreateThread(nullptr, 0, WakeThread, nullptr, 0, nullptr);
        } else if (g_wake.idleCallsWhenProbed >= 0) {
            PostQuitMessage(3);
        }
    };
    loop.AddIdleHandler(&idle);
    EXPECT_EQ(3, loop.Run());
    WaitForSingleObject(g_wake.thread, INFINITE);
    CloseHandle(g_wake.thread);
    CloseHandle(g_wake.moved);
    DestroyWindow(g_wake.probe);

    // Calls 1 and 2 before the repeated move, call 3 only after the key.
    EXPECT_EQ(2, g_wake.idleCallsWhenProbed);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), idle.counts);
}

TEST(MessageLoopTest, LastRegisteredFilterSeesAMessageFirstAndCanSwallowIt)
{
    DrainQueue();
    HWND probe = MakeProbeWindow();
    ASSERT_NE(nullptr, probe);
    std::vector<std::string> log;
    CRecordingFilter first("first", log, false);
    CRecordingFilter second("second", log, false);
    CRecordingFilter swallower("swallower", log, true);

    CMessageLoop loop;
    CScriptedIdle idle;
    idle.answers = {FALSE};
    idle.onCall = [](CScriptedIdle&, int call) {
        if (call == 1) {
            PostMessageA(FindWindowExA(HWND_MESSAGE, nullptr, "KvLoopProbe", nullptr), kProbe, 0, 0);
        } else if (call == 2) {
            PostQuitMessage(0);
        }
    };
    loop.AddIdleHandler(&idle);
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    g_probesDispatched = 0;
    EXPECT_EQ(0, loop.Run());
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), log);
    EXPECT_EQ(1, g_probesDispatched);

    // With the swallowing filter last, the others and the window never see the message.
    log.clear();
    loop.AddMessageFilter(&swallower);
    idle.counts.clear();
    g_probesDispatched = 0;
    EXPECT_EQ(0, loop.Run());
    EXPECT_EQ((std::vector<std::string>{"swallower"}), log);
    EXPECT_EQ(0, g_probesDispatched);
    DestroyWindow(probe);
}

TEST(MessageLoopTest, ModuleKeepsOneLoopPerThread)
{
    CAppModule module;
    ASSERT_EQ(S_OK, module.Init(GetModuleHandleA(nullptr)));
    CMessageLoop a, b;
    EXPECT_TRUE(module.AddMessageLoop(&a));
    EXPECT_FALSE(module.AddMessageLoop(&b));
    EXPECT_EQ(&a, module.GetMessageLoop());
    EXPECT_EQ(nullptr, module.GetMessageLoop(GetCurrentThreadId() + 1));
    EXPECT_TRUE(module.RemoveMessageLoop());
    EXPECT_EQ(nullptr, module.GetMessageLoop());
    module.Term();
}

} // namespace
