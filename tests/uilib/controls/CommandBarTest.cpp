// The command bar on a test dialog built as the program builds it: screenshots of the bar, of
// an open menu-bar popup and of the chevron popup of a narrowed bar, with pixel checks in the
// test theme's colours; the chevron popup's contents and command; band replacement; colour
// records; and both orders of destroying the bar and its parent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/TestScratch.h"
#include "tests/uilib/controls/BarsTestKit.h"
#include "tests/uilib/controls/CommandBarHost.h"

namespace {

using kvtest::CCommandBarHost;

// Strong, well-separated colours, so that one pixel tells which part was painted. The plain
// CommandBar section is colour record 0 and CommandBar.ViewWindow is record 1.
const char kTheme[] =
    "[CommandBar]\nBackground = #FF0000; #0000FF H\nGripperLight = #FFFFFF\nGripperDark = #000000\n"
    "Toolbar.Background = #00FF00; #008000\nToolbar.BottomRight = #FF00FF\n"
    "[CommandBar.ViewWindow]\nBackground = #00FFFF; #00FFFF\n"
    "[ToolBar]\nHot = #FFFF00; #FF8000\nFrame = #800080\n"
    "[Menu]\nBackGround = #F0F0F0\nSelectedBar = #FFFF00\nFrame = #800080\nSideBar = #0000FF; #00FFFF\n";

class CommandBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<kvtest::CScratchDir>(kvtest::ScratchForCurrentTest());
        // Loaded before the host is built, so the bar is created with these colours already in
        // force.
        ASSERT_TRUE(kvtest::LoadTestTheme(m_dir->Path(), kTheme));
        m_host = std::make_unique<CCommandBarHost>();
        ASSERT_TRUE(m_host->Ok());
    }
    void TearDown() override
    {
        // The bar goes before the colours change under it. The file named next is one no test here
        // writes, and the scratch directory must still exist to give its path.
        m_host.reset();
        LoadColorScheme(m_dir->File("absent.thm").c_str(), 0);
    }
    // RB_GETRECT wants an index, so the id is translated first; ids stay with their bands while
    // indexes follow the order on screen. The rectangle is in the rebar's client coordinates.
    RECT BandRect(UINT id)
    {
        RECT r = {};
        SendMessageW(m_host->Rebar(), RB_GETRECT, SendMessageW(m_host->Rebar(), RB_IDTOINDEX, id, 0),
                     reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // A pixel a row or two inside a gradient is no longer exactly its end colour, hence the
    // tolerance of 24.
    void ExpectNear(const kvtest::CChildPixels &p, int x, int y, COLORREF expect, const char *what)
    {
        const COLORREF got = p.At(x, y);
        EXPECT_TRUE(kvtest::ColorNear(got, expect, 24))
            << what << " (" << x << ", " << y << ") " << kvtest::ColorText(got) << " expected "
            << kvtest::ColorText(expect);
    }
    void Repaint()
    {
        // RDW_UPDATENOW paints before the call returns, so a capture taken right after it shows
        // the new state; RDW_ALLCHILDREN takes in the rebar and its toolbars.
        RedrawWindow(m_host->Dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

    std::unique_ptr<kvtest::CScratchDir> m_dir;
    std::unique_ptr<CCommandBarHost> m_host;
};

TEST_F(CommandBarTest, BarShowsBackgroundGroupGrippersAndAHotButtonGradient)
{
    HWND rebar = m_host->Rebar();
    EXPECT_EQ(GetDlgCtrlID(rebar), 100);
    EXPECT_EQ(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0), 2);
    // Makes button 3 hot without moving the mouse. It is an index, the same one TB_GETITEMRECT
    // takes below, and it must be set before the repaint.
    SendMessageW(m_host->Toolbar(), TB_SETHOTITEM, 3, 0);
    Repaint();
    kvtest::CChildPixels bar(m_host->Dialog(), rebar);
    ASSERT_TRUE(bar.Ok());
    EXPECT_TRUE(kvtest::SavePng(bar.Shot(), m_dir->File("command_bar.png")));
    const RECT menuBand = BandRect(1), toolBand = BandRect(2);
    ASSERT_GT(toolBand.top, menuBand.top);  // the toolbar starts its own row
    // The menu band has no group: the horizontal background starts red at the left.
    ExpectNear(bar, menuBand.left + 9, menuBand.top + 2, RGB(255, 0, 0), "background");
    // The toolbar band's group: green at the top, the bottom line in the corner colour.
    ExpectNear(bar, toolBand.left + 9, toolBand.top + 1, RGB(0, 255, 0), "group top");
    // A RECT's bottom is exclusive, so the last painted row is bottom - 1.
    ExpectNear(bar, toolBand.left + 9, toolBand.bottom - 1, RGB(255, 0, 255), "group bottom line");
    // The very corner pixel must not have the group's colour, or the group would be a plain
    // rectangle.
    EXPECT_NE(bar.At(toolBand.left, toolBand.top), RGB(0, 255, 0));  // rounded corner
    // Gripper dots: dark above-left of light.
    const int y0 = toolBand.top + (toolBand.bottom - toolBand.top - 15) / 2 + 1;
    // The gripper is taken as 15 pixels high and centred. In a band 25 high, y0 is (25 - 15) / 2 +
    // 1 = 6 rows below the top, so the dark dot is sampled at row 5 and the light one at row 7.
    ExpectNear(bar, toolBand.left + 4, y0 - 1, RGB(0, 0, 0), "gripper dark");
    ExpectNear(bar, toolBand.left + 6, y0 + 1, RGB(255, 255, 255), "gripper light");
    // The hot button: yellow to orange in a purple frame.
    kvtest::CChildPixels tools(m_host->Dialog(), m_host->Toolbar());
    RECT hot = {};
    SendMessageW(m_host->Toolbar(), TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&hot));
    // Two columns in and one row down steps over the one-pixel frame; the bottom sample uses
    // bottom - 2 because bottom - 1 is the frame itself.
    ExpectNear(tools, hot.left + 2, hot.top + 1, RGB(255, 255, 0), "hot top");
    ExpectNear(tools, hot.left + 2, hot.bottom - 2, RGB(255, 128, 0), "hot bottom");
    ExpectNear(tools, hot.left, (hot.top + hot.bottom) / 2, RGB(128, 0, 128), "hot frame");
}

TEST_F(CommandBarTest, MenuBarPopupShowsTheSelectedBarAndTheSideBar)
{
    bool checked = false;
    HMENU file = GetSubMenu(m_host->Menu(), 1);
    // Called for each popup that opens; the test steers the File menu alone and lets others pass.
    m_host->onPopup = [&](HMENU popup) {
        if (popup != file)
            return;
        // Posted rather than sent, so the key waits until the menu's own message loop runs and
        // then selects the first item. The timer follows 20 ms later, to look at the popup once
        // that selection is drawn.
        PostMessageW(m_host->MenuBar(), WM_KEYDOWN, VK_DOWN, 1);
        SetTimer(m_host->Dialog(), 1, 20, nullptr);
    };
    m_host->onTimer = [&]() {
        // #32768 is the system's window class for popup menus.
        HWND window = FindWindowW(L"#32768", nullptr);
        // Set before the first assertion, which may return from this lambda, so that PumpUntil
        // still sees its condition met.
        checked = true;
        ASSERT_NE(window, nullptr);
        kvtest::CChildPixels popup(window, window);
        EXPECT_TRUE(kvtest::SavePng(popup.Shot(), m_dir->File("menu_popup.png")));
        RECT first = {}, last = {};
        GetMenuItemRect(nullptr, file, 0, &first);
        GetMenuItemRect(nullptr, file, 2, &last);
        // The item rectangles arrive in screen coordinates. A RECT is mapped as two POINTs, so the
        // count is 2.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&first), 2);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&last), 2);
        ExpectNear(popup, first.left, first.top, RGB(128, 0, 128), "selected frame");
        ExpectNear(popup, first.left + 3, first.top + 3, RGB(255, 255, 0), "selected bar");
        // Item 2 is not selected, so its left edge shows the start of the side bar and its right
        // end the plain menu background. The selected item 0 shows a frame and a bar in those
        // places.
        ExpectNear(popup, last.left + 1, (last.top + last.bottom) / 2, RGB(0, 0, 255), "side bar start");
        ExpectNear(popup, last.right - 3, (last.top + last.bottom) / 2, RGB(240, 240, 240), "menu background");
        // Ends the menu's modal loop, which would otherwise go on waiting for input.
        EndMenu();
    };
    EXPECT_EQ(m_host->Bar()->OnMenuChar('f'), -1);
    // Waits for the timer's checks whether the popup ran inside OnMenuChar or is opened by a
    // message pumped here.
    m_host->PumpUntil([&] { return checked; });
    ASSERT_FALSE(m_host->popups.empty());
    EXPECT_EQ(m_host->popups.front(), file);
}

TEST_F(CommandBarTest, ChevronPopupListsTheClippedButtonsAndSendsTheChoice)
{
    // Narrow enough that the toolbar cannot show all nine buttons, which is what brings the
    // chevron up.
    m_host->SetBarWidth(110);
    Repaint();
    HWND rebar = m_host->Rebar(), toolbar = m_host->Toolbar();
    const RECT band = BandRect(2);
    POINT chevron = {-1, -1};
    // Walks left from the band's right end at half height and stops at the first point the rebar
    // calls its chevron, so the test depends on no chevron size. An x of -1 means not found yet.
    for (int x = band.right - 1; x > band.left && chevron.x < 0; --x) {
        RBHITTESTINFO hit = {{x, (band.top + band.bottom) / 2}, 0, -1};
        SendMessageW(rebar, RB_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags == RBHT_CHEVRON)
            chevron = hit.pt;
    }
    ASSERT_GE(chevron.x, 0) << "no chevron on the narrowed band " << band.left << ".." << band.right;
    // The first clipped button, as the toolbar itself places them.
    RECT client;
    GetClientRect(toolbar, &client);
    // 9 stands for no clipped button, one past the last index.
    int first = 9;
    for (int i = 0; i < 9 && first == 9; ++i) {
        RECT r;
        SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        // A button counts as clipped as soon as its right edge passes the client area, even if
        // part of it is still visible.
        if (r.right > client.right)
            first = i;
    }
    // With first at 6 or less, the greyed Paste, the Export submenu and Options are sure to be in
    // the popup, so those checks cannot be passed over.
    ASSERT_LT(first, 7);
    // What each button becomes in the popup: text, or a separator ("-"), or nothing ("").
    const struct {
        // One row per toolbar button, in toolbar order, so the row number is the button's index.
        UINT id;
        const wchar_t *text;
        UINT state;
    } expected[9] = {
        {kvtest::kCmdOpen, L"Open", 0},
        {kvtest::kCmdSave, L"Save", 0},
        {0, L"-", 0},
        {kvtest::kCmdCut, L"Tip 303", 0},
        {kvtest::kCmdCopy, L"Tip 304", MFS_CHECKED},
        {0, L"", 0},
        {kvtest::kCmdPaste, L"Tip 305", MFS_GRAYED},
        {kvtest::kCmdExport, L"Tip 306", 0},
        {kvtest::kCmdOptions, L"Tip 307", 0},
    };
    bool seen = false;
    m_host->onTimer = [&]() {
        // Set ahead of the assertions, so a failed one cannot leave the seen half of the wait
        // below unmet.
        seen = true;
        HWND window = FindWindowW(L"#32768", nullptr);
        ASSERT_NE(window, nullptr);
        kvtest::CChildPixels shot(window, window);
        EXPECT_TRUE(kvtest::SavePng(shot.Shot(), m_dir->File("chevron_popup.png")));
        // MN_GETHMENU asks the popup's window for its menu handle, as the test has no other way to
        // reach a menu the bar built itself.
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        ASSERT_NE(menu, nullptr);
        int position = 0;
        // The position in the popup runs apart from the button index. With first = 4, Copy is
        // position 0, button 5 adds nothing, and Paste, Export and Options are 1, 2 and 3, giving
        // a count of 4.
        for (int i = first; i < 9; ++i) {
            if (!expected[i].text[0])
                continue;
            wchar_t text[64] = L"";
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            info.dwTypeData = text;
            // One less than the zeroed buffer holds, so the text stays terminated.
            info.cch = 63;
            // Asks by position because separators have no command id to look up. The increment
            // comes after the skip above, so a button without an entry uses no position.
            ASSERT_TRUE(GetMenuItemInfoW(menu, UINT(position++), TRUE, &info)) << "button " << i;
            if (expected[i].text[0] == L'-') {
                EXPECT_TRUE(info.fType & MFT_SEPARATOR) << "button " << i;
                continue;
            }
            EXPECT_STREQ(text, expected[i].text) << "button " << i;
            EXPECT_EQ(info.wID, expected[i].id) << "button " << i;
            EXPECT_EQ((info.fState & MFS_CHECKED) != 0, (expected[i].state & MFS_CHECKED) != 0) << "button " << i;
            // MFS_GRAYED covers two bits, and masking with it would let an item that is disabled
            // but not greyed pass. MF_GRAYED is the one bit that tells them apart.
            EXPECT_EQ((info.fState & MF_GRAYED) != 0, (expected[i].state & MF_GRAYED) != 0) << "button " << i;
            EXPECT_EQ(info.hSubMenu != nullptr, expected[i].id == kvtest::kCmdExport) << "button " << i;
        }
        // The count must match exactly, so an extra item at the end is caught too.
        EXPECT_EQ(GetMenuItemCount(menu), position);
        // The last item is Options: up from nothing selected, then Enter.
        PostMessageW(window, WM_KEYDOWN, VK_UP, 1);
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    };
    // Set before the click because the popup then runs its own loop, which dispatches the timer.
    // Windows produces WM_TIMER once no posted message is waiting, so the click is handled first.
    SetTimer(m_host->Dialog(), 1, 20, nullptr);
    // RB_HITTEST and mouse messages both use the rebar's client coordinates, so the point found
    // above needs no mapping.
    PostMessageW(rebar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(chevron.x, chevron.y));
    PostMessageW(rebar, WM_LBUTTONUP, 0, MAKELPARAM(chevron.x, chevron.y));
    // The command comes after the popup has closed, so having seen the popup is not enough to stop
    // waiting.
    m_host->PumpUntil([&] { return seen && !m_host->commands.empty(); });
    ASSERT_EQ(m_host->commands.size(), 1u);
    EXPECT_EQ(m_host->commands[0], UINT(kvtest::kCmdOptions));
    // The drop-down menu the dialog lent is still whole.
    EXPECT_TRUE(IsMenu(m_host->LentMenu()));
    // Destroying a menu also destroys the submenus attached to it, so the lent menu survives only
    // if it is detached from the popup first.
    EXPECT_EQ(GetMenuItemCount(m_host->LentMenu()), 2);
}

// The new toolbar must take over id 2, its index and its own row without adding a band.
// TB_SETPARENT returns the window that received notifications until then, so the last check reads
// the first toolbar's owner while setting it to the same dialog.
TEST_F(CommandBarTest, SecondToolbarReplacesBandTwoInPlace)
{
    HWND rebar = m_host->Rebar();
    const LRESULT index = SendMessageW(rebar, RB_IDTOINDEX, 2, 0);
    HWND second = m_host->MakeSecondToolbar();
    ASSERT_TRUE(m_host->Bar()->SetToolBar(second));
    EXPECT_EQ(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(rebar, RB_IDTOINDEX, 2, 0), index);
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_CHILD | RBBIM_STYLE;
    SendMessageW(rebar, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.hwndChild, second);
    EXPECT_TRUE(info.fStyle & RBBS_BREAK);
    // The first toolbar reports to the dialog again.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(m_host->Toolbar(), TB_SETPARENT,
                                                  reinterpret_cast<WPARAM>(m_host->Dialog()), 0)),
              m_host->Dialog());
}

TEST_F(CommandBarTest, ColourRecordsZeroAndOneAreChosenAndOthersIgnored)
{
    HWND rebar = m_host->Rebar();
    const RECT band = BandRect(1);
    // Samples the same pixel near the left of the menu band each time, after a forced repaint, so
    // a difference can come only from the chosen record.
    auto background = [&]() {
        Repaint();
        kvtest::CChildPixels p(m_host->Dialog(), rebar);
        return p.At(band.left + 9, band.top + 2);
    };
    EXPECT_TRUE(kvtest::ColorNear(background(), RGB(255, 0, 0), 24));
    m_host->Bar()->SetColorScheme(1);
    EXPECT_TRUE(kvtest::ColorNear(background(), RGB(0, 255, 255), 24));
    // An unknown record must keep the current one, not fall back to 0: the pixel stays cyan
    // instead of turning red.
    m_host->Bar()->SetColorScheme(2);
    EXPECT_TRUE(kvtest::ColorNear(background(), RGB(0, 255, 255), 24));
    m_host->Bar()->SetColorScheme(0);
    EXPECT_TRUE(kvtest::ColorNear(background(), RGB(255, 0, 0), 24));
}

TEST_F(CommandBarTest, BarReleasedBeforeItsParentGivesTheParentItsProcedureBack)
{
    HWND dialog = m_host->Dialog();
    // This window property is how the test sees that the parent is subclassed.
    EXPECT_NE(GetPropW(dialog, L"CmdBar::ParentSubclassing"), nullptr);
    // A second bar on the same parent shares the subclass.
    ICommandBar *other = static_cast<ICommandBar *>(lqaCreateInstance(IID_ICommandBar));
    ASSERT_TRUE(other->Create(0, dialog, 101, true));
    m_host->ReleaseBar();
    // The subclass must outlast the first bar because the second still depends on it; the property
    // goes with the last bar that uses it.
    EXPECT_NE(GetPropW(dialog, L"CmdBar::ParentSubclassing"), nullptr);
    other->Release();
    EXPECT_EQ(GetPropW(dialog, L"CmdBar::ParentSubclassing"), nullptr);
    // Sent after both bars are gone: a parent still pointing at the bar's procedure would fail
    // here or in the DestroyWindow that follows.
    SendMessageW(dialog, WM_SIZE, 0, MAKELPARAM(300, 200));
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST_F(CommandBarTest, ParentDestroyedBeforeTheBarOrTheRebarBeforeTheParent)
{
    // The rebar goes first: the bar leaves the parent, which keeps working.
    ICommandBar *other = static_cast<ICommandBar *>(lqaCreateInstance(IID_ICommandBar));
    ASSERT_TRUE(other->Create(0, m_host->Dialog(), 101, true));
    HWND otherRebar = other->GetHwnd();
    // The window dies while the bar object is still held, so the object has to let go of the
    // parent without waiting for Release.
    DestroyWindow(otherRebar);
    // A chevron notification naming the dead rebar. The parent must handle it without reaching the
    // bar that owned that window.
    NMREBARCHEVRON stale = {};
    stale.hdr.hwndFrom = otherRebar;
    stale.hdr.code = RBN_CHEVRONPUSHED;
    SendMessageW(m_host->Dialog(), WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&stale));
    other->Release();
    // The host's own bar still needs the subclass, so the other bar's departure must not take it
    // away.
    EXPECT_NE(GetPropW(m_host->Dialog(), L"CmdBar::ParentSubclassing"), nullptr);
    // Then the parent goes while the first bar still lives.
    EXPECT_TRUE(DestroyWindow(m_host->Dialog()));
    // Destroying the parent takes the rebar with it, and the bar must drop its handle so that the
    // release below touches no dead window.
    EXPECT_EQ(m_host->Bar()->GetHwnd(), nullptr);
    m_host->ReleaseBar();
}

TEST_F(CommandBarTest, ExportedClassCopiesShareOneBar)
{
    HWND second = m_host->MakeSecondToolbar();
    // On the heap so that the test decides when this owner ends, after the copy has come and gone.
    CCommandBarXP *bar = new CCommandBarXP;
    ASSERT_TRUE(bar->Create(0, m_host->Dialog(), 102, false));
    HWND rebar = *bar;
    {
        // The copy refers to the same bar, not a new one: it converts to the same window, and the
        // band it adds is seen through the original.
        CCommandBarXP copy(*bar);
        EXPECT_EQ(HWND(copy), rebar);
        EXPECT_TRUE(copy.SetToolBar(second));
    }
    EXPECT_EQ(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0), 1);  // the copy's end left the bar
    // The results match the visibility before each call: true when hiding a band that was shown,
    // false when showing one that was hidden.
    EXPECT_TRUE(bar->ShowToolBar(second, false));
    EXPECT_FALSE(bar->ShowToolBar(second, true));
    EXPECT_EQ(bar->OnSysCommand(SC_KEYMENU), 0);  // no menu bar
    delete bar;
    // Without chevrons the parent carries only the first bar's subclass.
    EXPECT_NE(GetPropW(m_host->Dialog(), L"CmdBar::ParentSubclassing"), nullptr);
}

} // namespace
