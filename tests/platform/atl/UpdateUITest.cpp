/*
 * Checks that one enabled state per command reaches a toolbar, a menu bar and popup menus, each at
 * its own moment. UIEnable only stores the state; the toolbar and the bar take it when their
 * update method is called, and a popup takes it when WM_INITMENUPOPUP is processed. The kinds in
 * the table decide which of them follow a command.
 */
#include "platform/atl/UpdateUI.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

constexpr UINT kConvert = 32006;
constexpr UINT kStop = 32007;
constexpr UINT kReset = 32021;
constexpr UINT kOther = 32012;

// kReset follows popups only, and kOther has no row at all, which gives the test one command per
// case. The row count is passed by hand to UISetTable and must match.
const CUpdateUIEntry kTable[] = {
    {kConvert, UPDUI_MENUPOPUP | UPDUI_MENUBAR | UPDUI_TOOLBAR},
    {kStop, UPDUI_MENUPOPUP | UPDUI_MENUBAR | UPDUI_TOOLBAR},
    {kReset, UPDUI_MENUPOPUP},
};

// For an item that is not in the menu GetMenuState returns all bits set, which reads as grayed
// here, so ask only for items that were appended.
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST(UpdateUITest, StatesReachToolbarMenuBarAndPopupsByTheirKinds)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, owner);
    HWND toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, WS_CHILD | TBSTYLE_FLAT, 0, 0, 200, 30, owner, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, toolbar);
    // A toolbar made with CreateWindowEx must learn the size of TBBUTTON before any button is
    // added.
    SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBBUTTON buttons[2] = {};
    buttons[0].idCommand = kConvert;
    buttons[0].fsState = TBSTATE_ENABLED;
    buttons[1].idCommand = kStop;
    buttons[1].fsState = TBSTATE_ENABLED;
    SendMessageA(toolbar, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));

    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, kConvert, "Convert");
    AppendMenuA(bar, MF_STRING, kStop, "Stop");
    AppendMenuA(bar, MF_STRING, kReset, "Reset");
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, kConvert, "Convert");
    AppendMenuA(popup, MF_STRING, kReset, "Reset");
    AppendMenuA(popup, MF_STRING, kOther, "English");

    CUpdateUI ui;
    ui.UISetTable(kTable, 3);
    ui.UIAddToolBar(toolbar);
    ui.UIAddMenu(bar);
    EXPECT_TRUE(ui.UIEnable(kConvert, false));
    EXPECT_TRUE(ui.UIEnable(kReset, false));
    EXPECT_FALSE(ui.UIEnable(kOther, false));
    EXPECT_FALSE(ui.UIIsEnabled(kConvert));
    EXPECT_TRUE(ui.UIIsEnabled(kStop));
    EXPECT_TRUE(ui.UIIsEnabled(kOther));  // outside the table: always enabled

    // Toolbar at idle time.
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, kConvert, 0));
    ui.UIUpdateToolBar();
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, kConvert, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, kStop, 0));

    // Menu bar: only the entries that follow it.
    ui.UIUpdateMenuBar();
    EXPECT_TRUE(Grayed(bar, kConvert));
    EXPECT_FALSE(Grayed(bar, kStop));
    // Reset was disabled above, but its row lacks UPDUI_MENUBAR, so the item in the bar keeps its
    // look.
    EXPECT_FALSE(Grayed(bar, kReset));

    // A popup takes the states as it opens.
    LRESULT result = 0;
    // The states are applied although the result is FALSE, which leaves the message open to other
    // handlers.
    EXPECT_FALSE(ui.ProcessWindowMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0, result));
    EXPECT_TRUE(Grayed(popup, kConvert));
    EXPECT_TRUE(Grayed(popup, kReset));
    EXPECT_FALSE(Grayed(popup, kOther));
    ui.UIEnable(kConvert, true);
    ui.ProcessWindowMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0, result);
    EXPECT_FALSE(Grayed(popup, kConvert));

    // Neither menu was attached to a window, so no window frees them; the toolbar, being a child,
    // goes with the owner.
    DestroyMenu(popup);
    DestroyMenu(bar);
    DestroyWindow(owner);
}

} // namespace
