// Waits that keep this thread's windows answering: a message sent from another thread is
// answered while a wait lasts (or that thread would never set the event waited for), posted
// messages are left or dispatched as the wait's scope says, and a deadline ends the wait.
#include "base/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr UINT kSent = WM_APP + 1;
constexpr UINT kPosted = WM_APP + 2;
// For waits that should succeed: they end as soon as their condition holds, so the length costs
// time only on failure.
constexpr DWORD kDeadlineMs = 20000;

std::atomic<int> g_sent{0};
std::atomic<int> g_posted{0};
HANDLE g_postedEvent = nullptr;

// Windows runs this on the thread that created the window, even for a message sent from another
// thread, so it is reached only while the test's thread handles messages. The answer 7 tells a
// handled kSent from the 0 that DefWindowProcA would give.
LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kSent) {
        ++g_sent;
        return 7;
    }
    if (msg == kPosted) {
        ++g_posted;
        if (g_postedEvent)
            SetEvent(g_postedEvent);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class MessagePumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvBasePumpTest";
        // The class stays registered after a test, so in a later test of the same process this
        // call fails and the earlier registration serves.
        RegisterClassA(&wc);
        m_hwnd = CreateWindowA("KvBasePumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, m_hwnd);
        // Manual reset: the event stays signalled after a successful wait until ResetEvent is
        // called.
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_sent = 0;
        g_posted = 0;
        g_postedEvent = nullptr;
        DispatchPendingMessages();
    }
    void TearDown() override
    {
        // Cleared before the handle is closed, so that a late kPosted cannot signal a closed
        // handle.
        g_postedEvent = nullptr;
        if (m_event)
            CloseHandle(m_event);
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }

    // Another thread sends to the window (blocking until answered), then sets the event.
    std::thread SendThenSignal()
    {
        // The thread uses the fixture's members, so each test must join it before it ends. The
        // event is set only after the answer 7, never after a timeout.
        return std::thread([this] {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(m_hwnd, kSent, 0, 0, SMTO_BLOCK, kDeadlineMs, &answer) && answer == 7)
                SetEvent(m_event);
        });
    }

    HWND m_hwnd = nullptr;
    HANDLE m_event = nullptr;
};

TEST_F(MessagePumpTest, SentOnlyAnswersSentMessagesAndLeavesPostedOnes)
{
    // Posted before the wait starts, so the message is already queued and the wait has to pass
    // over it.
    ASSERT_TRUE(PostMessageA(m_hwnd, kPosted, 0, 0));
    std::thread sender = SendThenSignal();
    const bool signalled = WaitDispatchingMessages(m_event, kDeadlineMs, PumpScope::SentOnly);
    // Joined before the checks, since destroying a joinable std::thread ends the program.
    sender.join();
    EXPECT_TRUE(signalled);
    EXPECT_EQ(1, g_sent.load());
    EXPECT_EQ(0, g_posted.load());
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, m_hwnd, kPosted, kPosted, PM_NOREMOVE)) << "the posted message stays queued";
}

TEST_F(MessagePumpTest, AllMessagesDispatchesPostedOnes)
{
    // The window procedure itself now sets the event, so the wait can succeed only by dispatching
    // the posted message.
    g_postedEvent = m_event;
    ASSERT_TRUE(PostMessageA(m_hwnd, kPosted, 0, 0));
    EXPECT_TRUE(WaitDispatchingMessages(m_event, kDeadlineMs));
    EXPECT_EQ(1, g_posted.load());

    // The event is still signalled from the first half; without the reset the second wait could
    // return before the sent message is answered.
    ResetEvent(m_event);
    g_postedEvent = nullptr;
    std::thread sender = SendThenSignal();
    EXPECT_TRUE(WaitDispatchingMessages(m_event, kDeadlineMs));
    sender.join();
    EXPECT_EQ(1, g_sent.load());
}

TEST_F(MessagePumpTest, DeadlineEndsTheWait)
{
    // Nothing sets the event here, so only the deadline can end these waits.
    EXPECT_FALSE(WaitDispatchingMessages(m_event, 30));
    EXPECT_FALSE(WaitDispatchingMessages(m_event, 30, PumpScope::SentOnly));
    EXPECT_FALSE(PumpUntil([] { return false; }, 30));
}

TEST_F(MessagePumpTest, PumpUntilHoldsOnceThePostedMessageIsHandled)
{
    ASSERT_TRUE(PostMessageA(m_hwnd, kPosted, 0, 0));
    // The condition becomes true only inside the window procedure on this same thread, so
    // PumpUntil must dispatch the message itself.
    EXPECT_TRUE(PumpUntil([] { return g_posted.load() == 1; }, kDeadlineMs));
}

}  // namespace
