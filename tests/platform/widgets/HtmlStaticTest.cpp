/*
 * Runs the HTML panel as a real child window and checks what its parent and the system see of it.
 * The parent's window procedure records link messages in a global and paints a known green, so the
 * tests can check both clicks and transparency. The parent window is created once for the suite,
 * while the record is cleared before each test. Tests that read fragments pump first, so that
 * layout and painting have happened. Clicks are sent straight to the panel's window at positions
 * taken from those fragments.
 */
#include "platform/widgets/HtmlStatic.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace {

// Lies in the WM_USER range, where numbers are private to a window class, so it does not clash
// with system messages.
constexpr UINT kLinkMessage = WM_USER + 121;

struct CLinkRecord {
    int count = 0;
    WPARAM id = 0;
    std::string msg;
};

// Global because the window procedure is a plain function with no access to the fixture object.
CLinkRecord g_links;

LRESULT CALLBACK ParentProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kLinkMessage) {
        ++g_links.count;
        g_links.id = wParam;
        // Copies the text while the message is being handled, so the record does not depend on the
        // sender's buffer afterwards.
        g_links.msg = reinterpret_cast<const char*>(lParam);
        return 0;
    }
    // The device context arrives in wParam. Returning 1 tells the system that the background is
    // done, so the class needs no brush of its own.
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// One visible parent for all tests: showing and hiding top-level windows is slow under Xvfb.
class HtmlStaticTest : public ::testing::Test {
protected:
    // The handle is only stored here; SetUp checks it, so a failed creation shows up in each test.
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvHtmlStaticTestParent";
        RegisterClassA(&wc);
        s_parent = CreateWindowExA(0, wc.lpszClassName, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 200,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(s_parent); }

    void SetUp() override
    {
        ASSERT_NE(nullptr, s_parent);
        m_parent = s_parent;
        // Clears the count left by an earlier test, since the tests compare absolute numbers.
        g_links = CLinkRecord();
    }

    // RDW_UPDATENOW makes the parent and its children paint before the call returns; the loop then
    // empties the message queue without waiting for more.
    void Pump()
    {
        UpdateWindow(m_parent);
        RedrawWindow(m_parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Packs the middle of a rectangle as mouse coordinates: left 4, right 24, top 2, bottom 12
    // gives (14, 7).
    static LPARAM Center(const RECT& rc) { return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }

    static HWND s_parent;
    HWND m_parent = nullptr;
};

HWND HtmlStaticTest::s_parent = nullptr;

TEST_F(HtmlStaticTest, MsgLinkClickIsSentToTheParentWithItsText)
{
    CHtmlStatic panel;
    // 1033 is the control id, and it must come back as wParam of the link message.
    ASSERT_NE(nullptr, panel.Create(m_parent, RECT{0, 0, 380, 80}, 1033));
    panel.SetLinkMessage(kLinkMessage);
    panel.SetMargins(4, 2);
    panel.SetText("Input: <a msg=\"playsrc\" tooltip=\"Play source video?\">clip.avi</a>");
    Pump();
    const auto& f = panel.GetDrawer().GetFragments();
    ASSERT_EQ(2u, f.size());
    // The first fragment starts exactly at the margins, 4 across and 2 down.
    EXPECT_EQ(4, f[0].rc.left);
    EXPECT_EQ(2, f[0].rc.top);

    // A release over plain text must stay silent. The release alone triggers a link, so no
    // button-down is sent before it.
    SendMessageA(panel.GetHwnd(), WM_LBUTTONUP, 0, Center(f[0].rc));
    EXPECT_EQ(0, g_links.count);
    SendMessageA(panel.GetHwnd(), WM_LBUTTONUP, 0, Center(f[1].rc));
    EXPECT_EQ(1, g_links.count);
    EXPECT_EQ(1033u, g_links.id);
    EXPECT_EQ("playsrc", g_links.msg);
}

TEST_F(HtmlStaticTest, TextIsTheWindowTextAndLinkTooltipsAreRegistered)
{
    CHtmlStatic panel;
    ASSERT_NE(nullptr, panel.Create(m_parent, RECT{0, 0, 380, 80}, 7));
    const char text[] = "<a msg=\"a\" tooltip=\"Tip one\">one</a> and <a msg=\"b\" tooltip=\"Tip two\">two</a>";
    panel.SetText(text);
    char stored[256] = {};
    GetWindowTextA(panel.GetHwnd(), stored, sizeof stored);
    EXPECT_STREQ(text, stored);
    Pump();
    HWND tip = nullptr;
    // The tooltip is a top-level window, so it is looked for among the windows of this thread. The
    // callback captures nothing and returns the handle through its LPARAM; FALSE ends the search
    // at the first match.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM out) -> BOOL {
            char cls[64] = {};
            GetClassNameA(hWnd, cls, sizeof cls);
            if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) {
                *reinterpret_cast<HWND*>(out) = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(nullptr, tip);
    // One tool for each of the two links.
    EXPECT_EQ(2, SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
}

TEST_F(HtmlStaticTest, SubclassedStaticShowsItsTextOverTheParentsBackground)
{
    HWND label = CreateWindowExA(0, "STATIC", "<font color=red>Red</font> text", WS_CHILD | WS_VISIBLE, 10, 10, 200,
                                 40, m_parent, reinterpret_cast<HMENU>(5), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, label);
    CHtmlStatic panel;
    ASSERT_TRUE(panel.SubclassWindow(label));
    // A second panel must be turned away while the first one still holds the window.
    EXPECT_FALSE(CHtmlStatic().SubclassWindow(label));
    Pump();
    ASSERT_EQ(2u, panel.GetDrawer().GetFragments().size());
    EXPECT_EQ("Red", panel.GetDrawer().GetFragments()[0].text);

    // Drawn into a bitmap: the parent's green shows where there is no text.
    HDC screen = GetDC(label);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
    HGDIOBJ old = SelectObject(mem, bitmap);
    SendMessageA(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    // The bottom right corner of the 200 by 40 label lies away from the text, so the parent's
    // green must be there unchanged.
    EXPECT_EQ(RGB(10, 200, 30), GetPixel(mem, 199, 39));
    int red = 0;
    const RECT rc = panel.GetDrawer().GetFragments()[0].rc;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            // The limits are wide because smoothed glyph edges mix red with the green behind them.
            // Each comparison adds 0 or 1 to the count.
            const COLORREF c = GetPixel(mem, x, y);
            red += GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120;
        }
    EXPECT_GT(red, 10);
    // The bitmap has to leave the device context before it is deleted, as GDI does not delete a
    // selected object.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(label, screen);

    // Released again, the static is itself once more.
    DestroyWindow(label);
    // The panel object outlives its window here and must not keep the dead handle.
    EXPECT_EQ(nullptr, panel.GetHwnd());
}

TEST_F(HtmlStaticTest, TextSetBeforeCreateIsKept)
{
    CHtmlStatic panel;
    // There is no window yet to hold the text, so the panel has to keep it and hand it over in
    // Create.
    panel.SetText("<b>early</b>");
    ASSERT_NE(nullptr, panel.Create(m_parent, RECT{0, 0, 100, 30}, 9));
    char stored[64] = {};
    GetWindowTextA(panel.GetHwnd(), stored, sizeof stored);
    EXPECT_STREQ("<b>early</b>", stored);
    ASSERT_EQ(1u, panel.GetDrawer().GetDocument().items.size());
    EXPECT_TRUE(panel.GetDrawer().GetDocument().items[0].style.bold);
}

TEST_F(HtmlStaticTest, MeasureIncludesMargins)
{
    CHtmlStatic panel;
    ASSERT_NE(nullptr, panel.Create(m_parent, RECT{0, 0, 100, 30}, 8));
    panel.SetText("word");
    const SIZE plain = panel.Measure(0);
    panel.SetMargins(5, 3);
    const SIZE margins = panel.Measure(0);
    // Margins count on both sides: 2 * 5 = 10 in width and 2 * 3 = 6 in height.
    EXPECT_EQ(plain.cx + 10, margins.cx);
    EXPECT_EQ(plain.cy + 6, margins.cy);
}

} // namespace
