// The HTML tooltip, the tooltip dialog's tooltip and the icon button, as the screen shows them.
#include "WidgetHost.h"
#include "platform/atl/ToolTipDialog.h"
#include "platform/widgets/HtmlToolTip.h"
#include "platform/widgets/IconButton.h"
#include "tests/support/WindowShotPng.h"

#include <gtest/gtest.h>


namespace {

bool Near(COLORREF a, COLORREF b, int tolerance) { return NearColour(a, b, tolerance); }

// Runs the thread's messages until the condition holds; the bound only ends a broken run.
template <class Cond>
bool PumpUntil(Cond cond)
{
    for (int round = 0; round < 400 && !cond(); ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
        CWidgetHost::Pump();
    }
    return cond();
}

class ToolTipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CListCtrl::RegisterWindowClass());
        ASSERT_NE(nullptr, m_host.Create(nullptr));
        SetWindowPos(m_host, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        CWidgetHost::Pump();
    }
    void TearDown() override { m_host.DestroyWindow(); }
    CWidgetHost m_host;
};

TEST_F(ToolTipsTest, HtmlToolTipShowsItsTextOverTheGradient)
{
    CHtmlToolTip tip;
    ASSERT_TRUE(tip.Create(m_host));
    tip.SetGradient(0xFFFFFF, 0xFFF7F0, 0xD0C0C0);
    tip.SetInitialDelay(1);
    HWND combo = m_host.GetDlgItem(IDC_COMBO);
    ASSERT_TRUE(tip.AddTool(combo, "<font color=\"blue\">Change default output file type</font>"));

    MSG move = {combo, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {0, 0}};
    tip.RelayEvent(&move);
    ASSERT_TRUE(PumpUntil([&] { return tip.GetShownTool() == combo && IsWindowVisible(tip.GetHwnd()); }));
    UpdateWindow(tip.GetHwnd());
    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(tip.GetHwnd()));
    EXPECT_TRUE(shot.SavePng("shots/html_tooltip.png"));
    EXPECT_EQ(RGB(255, 255, 255), shot.At(1, 0));
    EXPECT_TRUE(Near(shot.At(1, shot.Height() - 1), 0xD0C0C0, 4));
    EXPECT_TRUE(Near(shot.At(1, shot.Height() / 2), 0xFFF7F0, 6));
    const RECT all{0, 0, shot.Width(), shot.Height()};
    EXPECT_GT(shot.Count(all, [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 90 && GetGValue(c) < 90; }),
              30);
    EXPECT_GT(shot.Width(), 120);

    // A click, or the mouse on a window that is no tool, hides it.
    MSG click = {combo, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    tip.RelayEvent(&click);
    EXPECT_FALSE(IsWindowVisible(tip.GetHwnd()));
    MSG elsewhere = {m_host.GetDlgItem(IDC_EDIT), WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    tip.RelayEvent(&move);
    tip.RelayEvent(&elsewhere);
    CWidgetHost::Pump();
    EXPECT_EQ(nullptr, tip.GetShownTool());
}

TEST_F(ToolTipsTest, ToolTipDialogToolShowsItsText)
{
    CToolTipDialog tips;
    // The layer makes its tooltip on WM_INITDIALOG; this host is up already, so hand it over.
    LRESULT ignored = 0;
    tips.ProcessWindowMessage(m_host, WM_INITDIALOG, 0, 0, ignored);
    HWND edit = m_host.GetDlgItem(IDC_EDIT);
    ASSERT_TRUE(tips.TTSetText(IDC_EDIT, "Stretch to fit"));
    HWND tip = tips.GetToolTip();
    // The shared screen's cursor belongs to every test running beside this one, so the
    // tool is shown by tracking at a fixed place instead of by resting the mouse on it.
    TTTOOLINFOA ti = {};
    char text[80] = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = m_host;
    ti.uId = reinterpret_cast<UINT_PTR>(edit);
    ti.lpszText = text;
    ASSERT_TRUE(SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_STREQ("Stretch to fit", text);
    ti.uFlags |= TTF_TRACK | TTF_ABSOLUTE;
    SendMessageA(tip, TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti));
    RECT rc;
    GetWindowRect(edit, &rc);
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(rc.left, rc.bottom + 4));
    SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
    UpdateWindow(tip);
    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(tip));
    EXPECT_TRUE(shot.SavePng("shots/tooltip_dialog.png"));
    const RECT all{0, 0, shot.Width(), shot.Height()};
    const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
    EXPECT_GT(shot.Count(all, [&](COLORREF c) { return Near(c, ink, 40); }), 20);
    tips.ProcessWindowMessage(m_host, WM_DESTROY, 0, 0, ignored);
}

TEST_F(ToolTipsTest, IconButtonShowsMouseOutColourAndHover)
{
    CIconButton button;
    ASSERT_TRUE(button.Attach(m_host.GetDlgItem(IDC_ICONBUTTON)));
    button.SetIcon(LoadIcon(nullptr, IDI_APPLICATION), 16, 16);
    button.SetMouseOutColor(RGB(200, 40, 40));
    ASSERT_TRUE(button.SetTooltipText("Profile management"));
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CWindowShot away;
    ASSERT_TRUE(away.Capture(button));
    EXPECT_TRUE(away.SavePng("shots/icon_button.png"));
    EXPECT_EQ(RGB(200, 40, 40), away.At(1, 1));
    const RECT all{0, 0, away.Width(), away.Height()};
    // The icon covers the middle with colours other than the background.
    EXPECT_GT(away.Count(all, [](COLORREF c) { return c != RGB(200, 40, 40); }), 50);

    SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(button.IsHovering());
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CWindowShot hover;
    ASSERT_TRUE(hover.Capture(button));
    EXPECT_EQ(0, hover.Count(all, [](COLORREF c) { return c == RGB(200, 40, 40); }));
    SendMessageA(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(button.IsHovering());

    EXPECT_EQ("Profile management", ToolText(button.GetToolTip(), m_host, button));
}

} // namespace
