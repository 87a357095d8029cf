// The background protocol between a skinned child and its parents: the scheme's window
// gradients, and with a transparent view window the parent's "Lacquera::DrawBkgnd" answer
// or, when no parent answers, the nearest parent's WM_ERASEBKGND.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/DibCanvas.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"

namespace {

bool g_answerDrawBkgnd;
RECT g_askedRect;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LQA_DRAWBKGND && g_answerDrawBkgnd) {
        g_askedRect = *reinterpret_cast<const RECT *>(lp);
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(reinterpret_cast<HDC>(wp), &g_askedRect, green);
        DeleteObject(green);
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));  // the parent erases in red
        wc.lpszClassName = L"lqa.BackgroundParent";
        RegisterClassW(&wc);
        m_brush = wc.hbrBackground;
        m_parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                   nullptr, wc.hInstance, nullptr);
        m_child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 30, 20, 100, 50, m_parent, nullptr,
                                  wc.hInstance, nullptr);
        ASSERT_NE(m_child, nullptr);
        g_answerDrawBkgnd = false;
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        UnregisterClassW(L"lqa.BackgroundParent", GetModuleHandleW(nullptr));
        DeleteObject(m_brush);
        LoadColorScheme(m_dir.File("absent.thm").c_str(), 0);
    }
    void Theme(const char *text)
    {
        const std::string path = m_dir.File("theme.thm");
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
        ASSERT_TRUE(LoadColorScheme(path.c_str(), 0));
    }
    kvtest::CPixelImage Pixels() { return m_canvas.Pixels(); }

    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    HWND m_parent = nullptr, m_child = nullptr;
    HBRUSH m_brush = nullptr;
    kvtest::CDibCanvas m_canvas{100, 50, 0};
    HDC m_dc = m_canvas.Dc();
};

TEST_F(BackgroundTest, ViewAndFrameGradientsOfTheScheme)
{
    Theme("[ViewWindow]\nBackground = #0000FF\n[FrameWindow]\nBackground = #000000; #FFFFFF\n");
    EXPECT_EQ(lqaDrawBackground(m_child, m_dc, nullptr, static_cast<const wchar_t *>(nullptr)), 1);
    EXPECT_EQ(Pixels().Color(50, 25), RGB(0, 0, 255));
    // The frame gradient runs over the whole client area; a part of it matches the whole.
    const RECT lower = {0, 25, 100, 50};
    EXPECT_EQ(lqaDrawBackground(m_child, m_dc, &lower, L"framewindow"), 1);
    kvtest::CPixelImage p = Pixels();
    EXPECT_EQ(p.Color(10, 25), RGB(127, 127, 127));  // 255 x 25 / 50
    EXPECT_EQ(p.Color(10, 24), RGB(0, 0, 255));      // above the part: untouched
    FillBackground(m_child, m_dc, m_child, "FrameWindow");
    EXPECT_EQ(Pixels().Color(10, 0), RGB(0, 0, 0));
}

TEST_F(BackgroundTest, TransparentViewAsksTheParents)
{
    Theme("[ViewWindow]\nStyle = Transparent\nBackground = #0000FF\n");
    // Nobody answers the request: the parent erases, in its own coordinates.
    EXPECT_NE(lqaDrawBackground(m_child, m_dc, nullptr, static_cast<const wchar_t *>(nullptr)), 0);
    EXPECT_EQ(Pixels().Color(50, 25), RGB(255, 0, 0));
    POINT origin;
    GetWindowOrgEx(m_dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);

    g_answerDrawBkgnd = true;
    const RECT part = {10, 5, 40, 15};
    EXPECT_EQ(lqaDrawBackground(m_child, m_dc, &part, static_cast<const wchar_t *>(nullptr)), 1);
    EXPECT_EQ(g_askedRect.left, 40);  // moved by the child's place in the parent
    EXPECT_EQ(g_askedRect.top, 25);
    EXPECT_EQ(g_askedRect.right, 70);
    EXPECT_EQ(g_askedRect.bottom, 35);
    const kvtest::CPixelImage p = Pixels();
    EXPECT_EQ(p.Color(20, 10), RGB(0, 255, 0));
    EXPECT_EQ(p.Color(50, 25), RGB(255, 0, 0));

    // A theme without the style makes the view window opaque again.
    Theme("[ViewWindow]\nBackground = #0000FF\n");
    EXPECT_EQ(lqaDrawBackground(m_child, m_dc, nullptr, static_cast<const wchar_t *>(nullptr)), 1);
    EXPECT_EQ(Pixels().Color(50, 25), RGB(0, 0, 255));
}

TEST_F(BackgroundTest, TopLevelWindowsHaveNoParentToAsk)
{
    Theme("[ViewWindow]\nStyle = Transparent\n");
    EXPECT_EQ(lqaDrawBackground(m_parent, m_dc, nullptr, static_cast<const wchar_t *>(nullptr)), 0);
}

} // namespace
