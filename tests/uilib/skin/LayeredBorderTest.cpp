// A translucent fixture skin: its border lives in a layered window whose picture (a DIB
// section, checked directly since Xvfb has no compositor) keeps the skin's alpha, its drop
// shadow is off, and its caption drag follows the mouse, goes back on Escape and ends on
// WM_QUIT.
#include <gtest/gtest.h>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/skin/SkinFixture.h"
#include "tests/uilib/skin/SkinWindow.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/LayeredBorder.h"
#include "uilib/skin/SkinFrame.h"

namespace {

class TranslucentSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        // The frame half transparent (premultiplied 0x40 of 0x80 grey at alpha 128).
        ASSERT_TRUE(kvtest::WriteFixtureAtlas(m_dir.File("atlas.png"), 0x80808080));
        const std::string skin = m_dir.File("translucent.inf");
        ASSERT_TRUE(kvtest::WriteText(skin, "[General]\nImage = atlas.png\n" + kvtest::FixtureFrame("Translucent") +
                                                "[Shadow]\nDarkness = 120\n"));
        m_hwnd = kvtest::CreateFrameWindow(L"translucent", 100, 100, 300, 200);
        ASSERT_NE(m_hwnd, nullptr);
        ASSERT_EQ(SetWindowSkin(m_hwnd, skin.c_str()), 1);
        kvtest::PumpMessages();
        m_frame = CSkinFrame::FromWindow(m_hwnd);
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(m_frame->m_border, nullptr);
        ASSERT_NE(m_frame->m_border->Window(), nullptr);
        GetWindowRect(m_hwnd, &m_start);
    }
    void TearDown() override
    {
        if (IsWindow(m_hwnd))
            DestroyWindow(m_hwnd);
    }
    // Posts a drag to (dx, dy) from the caption, then `end`, and runs the frame's move loop.
    void Drag(int dx, int dy, UINT end, WPARAM endParam)
    {
        const POINT grab = {m_start.left + 50, m_start.top + 10};
        POINT to = {grab.x + dx, grab.y + dy};
        ScreenToClient(m_hwnd, &to);
        PostMessageW(m_hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        PostMessageW(m_hwnd, end, endParam, 0);
        SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(grab.x, grab.y));
    }

    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    HWND m_hwnd = nullptr;
    CSkinFrame *m_frame = nullptr;
    RECT m_start = {};
};

TEST_F(TranslucentSkin, BorderPictureKeepsTheSkinsAlphaAndNoShadow)
{
    EXPECT_EQ(GetSkinOptions(m_hwnd) & SKIN_OPT_SHADOW, 0u);
    EXPECT_EQ(SetSkinOptions(m_hwnd, SKIN_OPT_SHADOW), 1);
    EXPECT_EQ(GetSkinOptions(m_hwnd) & SKIN_OPT_SHADOW, 0u);
    EXPECT_EQ(m_frame->m_shadow, nullptr);
    EXPECT_EQ(FindWindowW(L"~.~.~.~", nullptr), nullptr);

    // The window keeps its client area only; the border window lies over it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(m_hwnd, region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 1, 1));
    EXPECT_TRUE(PtInRegion(region, 4, 20));
    DeleteObject(region);
    RECT border;
    GetWindowRect(m_frame->m_border->Window(), &border);
    EXPECT_EQ(border.left, m_start.left);
    EXPECT_EQ(border.top, m_start.top);

    const kvtest::CPixelImage picture = kvtest::ReadDib(m_frame->m_border->Picture());
    ASSERT_EQ(picture.width, 300);
    ASSERT_EQ(picture.height, 200);
    EXPECT_EQ(picture.Alpha(0, 0), 0);     // the tile's clear pixel
    EXPECT_EQ(picture.Alpha(1, 0), 128);   // the frame, half transparent
    EXPECT_EQ(picture.Alpha(150, 5), 128);
    EXPECT_EQ(picture.Alpha(2, 100), 128);
    EXPECT_EQ(picture.Alpha(150, 195), 128);
    EXPECT_EQ(picture.Alpha(150, 100), 0);  // the client area is the window's own
    EXPECT_EQ(picture.Argb(150, 5) & 0xFFFFFF, 0x404040u);  // premultiplied grey
}

TEST_F(TranslucentSkin, EscapeEndsTheDragWhereItBegan)
{
    Drag(30, 20, WM_LBUTTONUP, 0);
    RECT r;
    GetWindowRect(m_hwnd, &r);
    EXPECT_EQ(r.left, m_start.left + 30);
    EXPECT_EQ(r.top, m_start.top + 20);
    RECT border;
    GetWindowRect(m_frame->m_border->Window(), &border);
    EXPECT_EQ(border.left, r.left);
    EXPECT_EQ(border.top, r.top);

    GetWindowRect(m_hwnd, &m_start);
    Drag(-40, 15, WM_KEYDOWN, VK_ESCAPE);
    GetWindowRect(m_hwnd, &r);
    EXPECT_EQ(r.left, m_start.left);
    EXPECT_EQ(r.top, m_start.top);
    EXPECT_NE(GetCapture(), m_hwnd);
}

TEST_F(TranslucentSkin, QuitEndsTheDragAndReachesTheOuterLoop)
{
    const POINT grab = {m_start.left + 50, m_start.top + 10};
    PostQuitMessage(7);
    SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(grab.x, grab.y));
    EXPECT_NE(GetCapture(), m_hwnd);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(7));
}

TEST_F(TranslucentSkin, CaptureLossEndsTheDragWhereItStands)
{
    // A message handled during the drag takes the capture away.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP)
            ReleaseCapture();
        return DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lqa.CaptureThief";
    RegisterClassW(&wc);
    HWND thief = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                                 nullptr);
    ASSERT_NE(thief, nullptr);
    const POINT grab = {m_start.left + 50, m_start.top + 10};
    POINT to = {grab.x + 25, grab.y + 5};
    ScreenToClient(m_hwnd, &to);
    PostMessageW(m_hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(thief, WM_APP, 0, 0);
    SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(grab.x, grab.y));
    RECT r;
    GetWindowRect(m_hwnd, &r);
    EXPECT_EQ(r.left, m_start.left + 25);
    EXPECT_EQ(r.top, m_start.top + 5);
    EXPECT_NE(GetCapture(), m_hwnd);
    DestroyWindow(thief);
}

} // namespace
