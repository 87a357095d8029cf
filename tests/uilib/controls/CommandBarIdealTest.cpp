// The toolbar band's ideal width: the toolbar's extent under common controls 6.0 exactly, four
// pixels less under any other version (Wine reports 5.81; the version seam takes the 6.0 path).
#include <gtest/gtest.h>

#include "tests/uilib/controls/BarsTestKit.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// One toolbar is measured under four versions in turn. Its extent is the right edge of the last
// button, so an edge at 70 should give an ideal width of 66 under 5.81 and 70 under 6.0.
TEST(CommandBarIdeal, IdealWidthFollowsTheCommonControlsVersion)
{
    HWND host = kvtest::MakeHost(500, 120);
    ICommandBar *bar = static_cast<ICommandBar *>(lqaCreateInstance(IID_ICommandBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Create(0, host, 100, true));
    CToolbarWindow32 toolbar;
    const RECT rect = {0, 0, 200, 24};
    ASSERT_TRUE(toolbar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE, rect, host, 7));
    TBBUTTON buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 10 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].iString = -1;
    }
    ASSERT_TRUE(toolbar.AddButtons(3, buttons));
    HWND rebar = bar->GetHwnd();
    auto ideal = [&]() {
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_IDEALSIZE | RBBIM_CHILDSIZE;
        // Band 2 holds the toolbar; its id is turned into the current index on each call.
        SendMessageW(rebar, RB_GETBANDINFOW, SendMessageW(rebar, RB_IDTOINDEX, 2, 0), reinterpret_cast<LPARAM>(&info));
        return info;
    };
    struct Case {
        DWORD version;
        int less;
    } cases[] = {{0, 4}, {0x50051, 4}, {0x60000, 0}, {0x60010, 4}};
    for (const Case &c : cases) {
        lqa::OverrideComCtlVersion(c.version);
        // The first round puts the toolbar into the bar; later rounds only have the existing band
        // measured again under the new version.
        if (c.version == 0)
            ASSERT_TRUE(bar->SetToolBar(toolbar.m_hWnd));
        else
            bar->AutoSize(toolbar.m_hWnd);
        RECT last = {};
        toolbar.GetItemRect(2, &last);
        const REBARBANDINFOW info = ideal();
        EXPECT_EQ(int(info.cxIdeal), int(last.right) - c.less) << std::hex << c.version;
        EXPECT_EQ(info.cxMinChild, 0u);  // chevrons on
    }
    // The override is set through a free function and outlives the bar, so it is cleared for the
    // tests that follow.
    lqa::OverrideComCtlVersion(0);
    bar->Release();
    DestroyWindow(host);
}

// Adds a toolbar while layout is deferred and checks the band twice: before the deferral ends it
// has neither a row break nor an ideal width, and afterwards it has both.
TEST(CommandBarIdeal, DeferredLayoutBreaksTheRowAndSizesBandsAtTheEnd)
{
    HWND host = kvtest::MakeHost(500, 120);
    ICommandBar *bar = static_cast<ICommandBar *>(lqaCreateInstance(IID_ICommandBar));
    // The last argument is false here, so chevrons are off and the band's minimum width must cover
    // all the buttons, where the test above expects 0.
    ASSERT_TRUE(bar->Create(0, host, 100, false));
    CToolbarWindow32 toolbar;
    const RECT rect = {0, 0, 200, 24};
    ASSERT_TRUE(toolbar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE, rect, host, 7));
    TBBUTTON buttons[2] = {};
    for (int i = 0; i < 2; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 10 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].iString = -1;
    }
    ASSERT_TRUE(toolbar.AddButtons(2, buttons));
    HWND rebar = bar->GetHwnd();
    auto band = [&]() {
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_IDEALSIZE | RBBIM_CHILDSIZE | RBBIM_STYLE;
        // The toolbar added below with the number 5 is found under band id 15.
        SendMessageW(rebar, RB_GETBANDINFOW, SendMessageW(rebar, RB_IDTOINDEX, 15, 0),
                     reinterpret_cast<LPARAM>(&info));
        return info;
    };
    bar->DeferLayout(true);
    ASSERT_TRUE(bar->AddToolBar(toolbar.m_hWnd, true, 5));
    EXPECT_FALSE(band().fStyle & RBBS_BREAK);
    EXPECT_EQ(band().cxIdeal, 0u);
    // Ending the deferral applies the break requested in AddToolBar and sizes the band, so the
    // measurements must come after this call.
    bar->DeferLayout(false);
    RECT last = {};
    toolbar.GetItemRect(1, &last);
    EXPECT_TRUE(band().fStyle & RBBS_BREAK);
    EXPECT_EQ(int(band().cxIdeal), int(last.right));  // the extent itself, whatever the version
    EXPECT_EQ(int(band().cxMinChild), int(last.right));  // chevrons off
    bar->Release();
    DestroyWindow(host);
}

} // namespace
