// The animation control's window procedure on a class of the test's own (no global
// subclassing needed): clips written by the test are played to their end, shown at frame
// 0, and every hostile clip fails to open.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/dialogs/ClipBuilder.h"
#include "tests/uilib/dialogs/ControlPictures.h"
#include "uilib/controls/GlobalSubclass.h"

namespace {

// Opens and plays small generated clips in a control window and watches it from outside, through
// the notifications its parent collects in g_notes and through the pixels it paints. A test writes
// a clip, opens it by message and then calls RunUntilStopped, which dispatches messages so that
// playback can go on. Waiting counts all stops since g_notes was last cleared, so a test either
// clears the list before a new play or waits for a higher number.
const int kAnimateId = 7;
std::vector<int> g_notes;  // ACN_* codes the parent got

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // In a control's WM_COMMAND the low word is the control's id and the high word is the
    // notification code.
    if (msg == WM_COMMAND && LOWORD(wp) == kAnimateId)
        g_notes.push_back(HIWORD(wp));
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class AnimateControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Window classes stay registered for the life of the process and a second registration of
        // the same name fails, so only the first test does this.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            WNDCLASSW parent = {};
            parent.lpfnWndProc = ParentProc;
            parent.hInstance = GetModuleHandleW(nullptr);
            parent.lpszClassName = L"lqa.AnimateParent";
            parent.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
            RegisterClassW(&parent);
            WNDCLASSW control = {};
            control.lpfnWndProc = lqa::AnimateProc;
            // Reserves room for one pointer-sized value in each window; a window's extra bytes are
            // set by its class and cannot be added later.
            control.cbWndExtra = sizeof(LONG_PTR);
            control.hInstance = GetModuleHandleW(nullptr);
            control.lpszClassName = L"lqa.Animate";
            RegisterClassW(&control);
        }
        g_notes.clear();
        m_parent = CreateWindowExW(0, L"lqa.AnimateParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        m_control = CreateWindowExW(0, L"lqa.Animate", L"", WS_CHILD | WS_VISIBLE, 4, 4, 10, 10, m_parent,
                                    reinterpret_cast<HMENU>(kAnimateId), GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_control);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    LRESULT Open(const std::string &path)
    {
        // Each char becomes one wchar_t, which gives the same path as long as it is plain ASCII.
        const std::wstring wide(path.begin(), path.end());
        return SendMessageW(m_control, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    int Count(int code) const
    {
        int n = 0;
        for (int c : g_notes)
            n += c == code;
        return n;
    }
    // The message loop runs until the control has stopped `stops` times.
    bool RunUntilStopped(int stops)
    {
        MSG msg;
        // GetMessageW returns zero on WM_QUIT, which ends the loop early; the return value then
        // tells whether enough stops had arrived.
        while (Count(ACN_STOP) < stops && GetMessageW(&msg, nullptr, 0, 0))
            DispatchMessageW(&msg);
        return Count(ACN_STOP) >= stops;
    }
    // The frame the control shows now, through its own painting.
    COLORREF Shown(int x, int y) { return kvtest::PrintClient(m_control).Color(x, y); }
    static COLORREF FrameColor(int frame)
    {
        // The clip colour has red in its high byte (0xRRGGBB), but a COLORREF has red in the low
        // byte. The channels are taken apart and repacked: 0x123456 becomes RGB(0x12, 0x34, 0x56).
        const uint32_t c = kvtest::ClipFrameColor(frame);
        return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }

    HWND m_parent = nullptr;
    HWND m_control = nullptr;
};

TEST_F(AnimateControl, OpenShowsFrameZeroAndSizesTheWindow)
{
    const kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    kvtest::ClipSpec spec;
    spec.width = 24;
    spec.height = 12;
    ASSERT_TRUE(kvtest::WriteClip(dir.File("clip.avi"), spec));
    EXPECT_EQ(Open(dir.File("clip.avi")), 1);
    // No play message has been sent: opening alone brings a start notification, and a stop follows
    // once messages are dispatched.
    EXPECT_EQ(Count(ACN_START), 1);
    ASSERT_TRUE(RunUntilStopped(1));
    RECT r;
    GetClientRect(m_control, &r);
    // The control was created 10 by 10, so this size comes from the clip.
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_TRUE(kvtest::ColorNear(Shown(12, 6), FrameColor(0), 2)) << kvtest::ColorText(Shown(12, 6));
    // The key colour is only transparent with ACS_TRANSPARENT.
    EXPECT_TRUE(kvtest::ColorNear(Shown(1, 0), RGB(0xFF, 0, 0xFF), 2));
}

TEST_F(AnimateControl, PlayOnceRunsEveryFrameThenStops)
{
    const kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    kvtest::ClipSpec spec;
    spec.bits = 8;  // palette frames: the colour table gives each frame its colour
    ASSERT_TRUE(kvtest::WriteClip(dir.File("clip.avi"), spec));
    ASSERT_EQ(Open(dir.File("clip.avi")), 1);
    ASSERT_TRUE(RunUntilStopped(1));
    // Opening has already added a start and a stop; clearing them makes the counts below belong to
    // the play message.
    g_notes.clear();
    // The low word is the first frame and the high word the last, where 0xFFFF means up to the
    // end. The wParam of 1 plays the range once.
    EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)), 1);
    EXPECT_EQ(Count(ACN_START), 1);
    ASSERT_TRUE(RunUntilStopped(1));
    EXPECT_EQ(Count(ACN_START), 1);
    // Frames count from 0, so the last of the ten is frame 9, and it stays on show after the stop.
    EXPECT_TRUE(kvtest::ColorNear(Shown(8, 4), FrameColor(9), 2)) << kvtest::ColorText(Shown(8, 4));

    // A range that ends at the frame count, or runs backwards, is refused.
    EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(0, 10)), 0);
    EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(5, 4)), 0);
    // Frames 3 to 5 once: the last one shown is 5.
    EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(3, 5)), 1);
    // Second stop since the list was cleared: the full run gave the first, and the two refused
    // ranges gave none.
    ASSERT_TRUE(RunUntilStopped(2));
    EXPECT_TRUE(kvtest::ColorNear(Shown(8, 4), FrameColor(5), 2));
    // Playing has already ended, yet the message succeeds because a clip is still open; after
    // closing, the same message returns 0.
    EXPECT_EQ(SendMessageW(m_control, ACM_STOP, 0, 0), 1);
    // Closing: no clip, nothing to play or stop.
    EXPECT_EQ(SendMessageW(m_control, ACM_OPENW, 0, 0), 0);
    EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)), 0);
    EXPECT_EQ(SendMessageW(m_control, ACM_STOP, 0, 0), 0);
}

TEST_F(AnimateControl, HostileAndUnknownClipsFailToOpen)
{
    const kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    struct Case {
        const char *name;
        void (*change)(kvtest::ClipSpec &);
    } const cases[] = {
        {"short strf", [](kvtest::ClipSpec &s) { s.strfBytes = 20; }},
        {"palette past strf", [](kvtest::ClipSpec &s) { s.bits = 8; s.paletteEntries = 16; }},
        {"no frames stated", [](kvtest::ClipSpec &s) { s.statedFrames = 0; }},
        {"short frame chunk", [](kvtest::ClipSpec &s) { s.frameBytes = 10; }},
        {"chunk past the end", [](kvtest::ClipSpec &s) { s.lastChunkSize = 0x7FFFFFF0; }},
        {"size overflow", [](kvtest::ClipSpec &s) { s.width = 0x10000; s.height = 0x10000; s.bits = 32; s.frames = 0; }},
        {"unknown compressor", [](kvtest::ClipSpec &s) { s.compression = 0x5A5A5A5A; s.handler = "ZZZZ"; }},
    };
    int i = 0;
    for (const Case &c : cases) {
        // Every case starts from a new default spec, so a change does not carry over into the next
        // clip.
        kvtest::ClipSpec spec;
        c.change(spec);
        const std::string path = dir.File("hostile" + std::to_string(i++) + ".avi");
        ASSERT_TRUE(kvtest::WriteClip(path, spec));
        g_notes.clear();
        EXPECT_EQ(Open(path), 0) << c.name;
        EXPECT_EQ(Count(ACN_START), 0) << c.name;
        // A failed open must leave no clip behind, so there is nothing to play either.
        EXPECT_EQ(SendMessageW(m_control, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)), 0) << c.name;
    }
    EXPECT_EQ(Open(dir.File("missing.avi")), 0);
}

} // namespace
