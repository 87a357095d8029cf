// The main window's template 129 made by the dialog layer, with the list kit, the resize
// layer, the notification-area icon, update-UI on its popup and file dropping.
#include "app/shell/MainDlgLayout.h"
#include "app/shell/ShellResource.h"
#include "platform/atl/DialogImpl.h"
#include "platform/atl/DialogResize.h"
#include "platform/atl/FileDrop.h"
#include "platform/atl/TrayIcon.h"
#include "platform/atl/UpdateUI.h"
#include "platform/widgets/ListCtrl.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// The flags say where a command's state is shown; without an entry here the UIEnable call in the
// tray test could not grey its popup item.
const CUpdateUIEntry kPopupStates[] = {
    {ID_TASK_RESET, UPDUI_MENUPOPUP},
    {ID_CONVERT_SELECTED, UPDUI_MENUPOPUP},
    {ID_CONVERT_ALL, UPDUI_MENUPOPUP | UPDUI_TOOLBAR},
};

// The order of the message map matters: CUpdateUI is chained ahead of OnPopup, so the items
// already have their enabled or grey state when OnPopup reads them. The dialog's own WM_INITDIALOG
// handler also comes before the resize layer, which is why it starts that layer itself.
class CMainTemplateDlg : public CDialogImpl<CMainTemplateDlg>,
                         public CDialogResize,
                         public CUpdateUI,
                         public CTrayIconImpl {
public:
    enum { IDD = IDD_MAINDLG };

    std::vector<UINT> commands;
    std::vector<std::string> popupItems;  // "text|grayed|default" of the last popup opened
    std::vector<std::string> dropped;
    POINT dropPoint = {};

    BEGIN_MSG_MAP(CMainTemplateDlg)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_RANGE_HANDLER(32000, 32100, OnCommand)
        CHAIN_MSG_MAP(CUpdateUI)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnPopup)
        CHAIN_MSG_MAP(CDialogResize)
        CHAIN_MSG_MAP(CTrayIconImpl)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        UISetTable(kPopupStates, sizeof kPopupStates / sizeof kPopupStates[0]);
        // The menu's resource id doubles as the icon's id: the tray test sends it as wParam, and
        // one number higher must be ignored.
        InstallIcon(m_hWnd, IDR_TASK_MENU, LoadIcon(nullptr, IDI_APPLICATION), "Kinovar");
        // Done while the dialog still has its template size, which becomes both the base for the
        // control rules and the smallest size allowed.
        DlgResize_Init(m_hWnd, kMainDlgResizeRules, sizeof kMainDlgResizeRules / sizeof kMainDlgResizeRules[0]);
        return TRUE;
    }
    LRESULT OnCommand(WORD, WORD id, HWND, BOOL&)
    {
        commands.push_back(id);
        return 0;
    }
    // Records the popup as the user would see it, then closes it, so a test can open a menu
    // without anyone there to dismiss it.
    LRESULT OnPopup(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        HMENU popup = reinterpret_cast<HMENU>(wParam);
        popupItems.clear();
        // FALSE asks for the default item's command id rather than its position, to match
        // GetMenuItemID below.
        const UINT defaultId = GetMenuDefaultItem(popup, FALSE, 0);
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            char text[64] = {};
            GetMenuStringA(popup, i, text, sizeof text, MF_BYPOSITION);
            const UINT state = GetMenuState(popup, i, MF_BYPOSITION);
            popupItems.push_back(std::string(text) + ((state & MF_GRAYED) ? "|grayed" : "") +
                                 (GetMenuItemID(popup, i) == defaultId ? "|default" : ""));
        }
        // Ends the menu's modal loop. Without it the SendMessage that stands for the tray click
        // would not return to the test.
        EndMenu();
        return 0;
    }
    LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        CDropFiles drop(reinterpret_cast<HDROP>(wParam));
        // Stored before the area check, so a refused drop changes dropPoint too, while dropped
        // keeps its earlier content.
        dropPoint = drop.GetPoint();
        if (!drop.IsInClientOf(m_hWnd, m_hWnd)) {
            bHandled = FALSE;
            return 0;
        }
        dropped = drop.GetPaths();
        return 0;
    }
};

// Gives client coordinates of the dialog, so rectangles taken before and after a resize compare
// directly wherever the window stands.
RECT ControlRect(HWND dlg, int id)
{
    RECT rc;
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    // Two points: the rectangle is converted as its top-left and bottom-right corners, from the
    // screen (null) to the dialog.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Builds the memory block the shell sends with WM_DROPFILES: the header, each path with its
// terminator, then one more null that ends the list. The block is not freed here; the handle goes
// on with the message.
HDROP MakeDrop(const std::vector<std::string>& paths, POINT pt)
{
    // Starts at 1 for the closing null. Three paths of 10 characters need 1 + 3 * 11 = 34 bytes
    // after the header.
    size_t chars = 1;
    for (const std::string& p : paths)
        chars += p.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars);
    auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
    // An offset from the start of the block, not a pointer: the names follow right behind the
    // header.
    df->pFiles = sizeof(DROPFILES);
    df->pt = pt;
    // Says that pt is in client coordinates, so the tests can give points such as {-5, 90}
    // relative to the dialog.
    df->fNC = FALSE;
    df->fWide = FALSE;
    char* out = reinterpret_cast<char*>(df + 1);
    for (const std::string& p : paths) {
        memcpy(out, p.c_str(), p.size() + 1);
        out += p.size() + 1;
    }
    *out = 0;
    GlobalUnlock(mem);
    return static_cast<HDROP>(mem);
}

class MainTemplateTest : public ::testing::Test {
protected:
    // The template holds a control of this class, so it must exist before any dialog is made.
    void SetUp() override { ASSERT_TRUE(CListCtrl::RegisterWindowClass()); }
};

// Windows refuses to create a dialog when one of its control classes is unknown. The class is
// registered again halfway, for the second dialog here and for whatever runs after.
TEST_F(MainTemplateTest, TemplateIsMadeOnlyWithTheListKitRegistered)
{
    ASSERT_TRUE(CListCtrl::UnregisterWindowClass());
    {
        CMainTemplateDlg dlg;
        EXPECT_EQ(nullptr, dlg.Create(nullptr));
    }
    ASSERT_TRUE(CListCtrl::RegisterWindowClass());
    CMainTemplateDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    char cls[32] = {};
    GetClassNameA(dlg.GetDlgItem(IDC_MAIN_TASKS), cls, sizeof cls);
    EXPECT_STREQ("ListCtrl", cls);
    char caption[32] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ("Kinovar", caption);
}

TEST_F(MainTemplateTest, ControlsFollowTheirRulesAndTheFirstSizeIsTheSmallest)
{
    CMainTemplateDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    ShowWindow(dlg, SW_SHOWNORMAL);
    EXPECT_TRUE(GetWindowLongPtrA(dlg, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_EQ(nullptr, dlg.GetGripper());

    // What each control does when the window grows, as the main window's layout says:
    // the right-hand column stays at the right edge, the list takes the growth, the panels
    // and the output-folder row stay at the bottom.
    struct Expect {
        int id;
        bool moveX, moveY, growX, growY;
    };
    const Expect expects[] = {
        {IDC_MAIN_PROFILE_LABEL, true, false, false, false}, {IDC_MAIN_PROFILE_MENU, true, false, false, false},
        {IDC_MAIN_PROFILE, true, false, false, false},       {IDC_MAIN_PARAMS, true, false, false, true},
        {IDC_MAIN_HELP_PANEL, true, true, false, false},     {IDC_MAIN_PREVIEW_LABEL, true, true, false, false},
        {IDC_MAIN_PREVIEW, true, true, false, false},        {IDC_MAIN_TASKS, false, false, true, true},
        {IDC_MAIN_INFO_PANEL, false, true, true, false},     {IDC_MAIN_OUTFOLDER_LABEL, false, true, false, false},
        {IDC_MAIN_OUTFOLDER, false, true, true, false},      {IDC_MAIN_BROWSE, true, true, false, false},
    };
    // Taken once the window is shown and before it grows; both later checks measure against these
    // rectangles.
    std::vector<RECT> before;
    for (const Expect& e : expects)
        before.push_back(ControlRect(dlg, e.id));
    RECT wr;
    GetWindowRect(dlg, &wr);
    // Two different amounts, so a rule applied to the wrong axis shows up as a wrong number.
    const int dx = 137, dy = 64;
    SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left + dx, wr.bottom - wr.top + dy, SWP_NOMOVE | SWP_NOZORDER);
    for (size_t i = 0; i < sizeof expects / sizeof expects[0]; ++i) {
        const Expect& e = expects[i];
        const RECT a = ControlRect(dlg, e.id);
        const RECT& b = before[i];
        // Position and size are checked apart: a control that moves in x has its left edge 137
        // further right at the same width, while the task list keeps its corner and gains 137 by
        // 64.
        EXPECT_EQ(b.left + (e.moveX ? dx : 0), a.left) << e.id;
        EXPECT_EQ(b.top + (e.moveY ? dy : 0), a.top) << e.id;
        EXPECT_EQ(b.right - b.left + (e.growX ? dx : 0), a.right - a.left) << e.id;
        EXPECT_EQ(b.bottom - b.top + (e.growY ? dy : 0), a.bottom - a.top) << e.id;
    }

    // Smaller than the first size is refused: the window stops at it.
    SetWindowPos(dlg, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    RECT small;
    GetWindowRect(dlg, &small);
    EXPECT_EQ(wr.right - wr.left, small.right - small.left);
    EXPECT_EQ(wr.bottom - wr.top, small.bottom - small.top);
    // Back at the first size the controls must stand where they began, so no offset is left over
    // from growing and shrinking.
    for (size_t i = 0; i < sizeof expects / sizeof expects[0]; ++i) {
        const RECT a = ControlRect(dlg, expects[i].id);
        EXPECT_EQ(before[i].left, a.left);
        EXPECT_EQ(before[i].bottom, a.bottom);
    }
}

// Sends the icon's callback message directly. The right click returns only after OnPopup has
// closed the menu, so its record can be read at once.
TEST_F(MainTemplateTest, TrayRightButtonTracksTheTaskPopupAndDoubleClickSendsItsDefault)
{
    CMainTemplateDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    ShowWindow(dlg, SW_SHOW);
    dlg.UIEnable(ID_CONVERT_SELECTED, false);
    // Registering the same string again yields the same message number, so the test finds the
    // icon's message by name.
    const UINT callback = RegisterWindowMessageA("WM_TRAYICON");
    EXPECT_EQ(callback, CTrayIconImpl::CallbackMessage());

    // Xvfb has no notification area: the test sends what the shell would.
    SendMessageA(dlg, callback, IDR_TASK_MENU, WM_RBUTTONUP);
    ASSERT_EQ(6u, dlg.popupItems.size());
    EXPECT_EQ("&Reset|default", dlg.popupItems[0]);
    EXPECT_EQ("Con&vert|grayed", dlg.popupItems[1]);
    EXPECT_EQ("&Convert all\tF5", dlg.popupItems[2]);
    // The popup is followed by a null message, so the next click on the icon is not lost.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, dlg, WM_NULL, WM_NULL, PM_REMOVE));
    // Closing the popup without a choice must not send a command, not even the default one.
    EXPECT_TRUE(dlg.commands.empty());

    SendMessageA(dlg, callback, IDR_TASK_MENU, WM_LBUTTONDBLCLK);
    EXPECT_EQ(std::vector<UINT>{ID_TASK_RESET}, dlg.commands);
    // Another icon id is not this icon's.
    SendMessageA(dlg, callback, IDR_TASK_MENU + 1, WM_LBUTTONDBLCLK);
    EXPECT_EQ(1u, dlg.commands.size());
}

// The names are deliberately out of alphabetical order, so a list that sorts them would fail.
TEST_F(MainTemplateTest, DroppedFilesArriveInDropOrderOnlyInsideTheClientArea)
{
    CMainTemplateDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    const std::vector<std::string> files{"C:\\v\\b.avi", "C:\\v\\a.avi", "C:\\v\\c.mpg"};
    SendMessageA(dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files, POINT{40, 90})), 0);
    EXPECT_EQ(files, dlg.dropped);
    EXPECT_EQ(40, dlg.dropPoint.x);

    dlg.dropped.clear();
    // Five pixels left of the client area: the handler must refuse the drop and leave the cleared
    // list empty.
    SendMessageA(dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files, POINT{-5, 90})), 0);
    EXPECT_TRUE(dlg.dropped.empty());
}

// The input dialog: Enter is its OK button, Esc its Cancel.
class CInputDlg : public CDialogImpl<CInputDlg> {
public:
    enum { IDD = IDD_SIMPLE_INPUT };
    // Set before DoModal, since OnInit posts it while the dialog is being made.
    UINT key = 0;
    BEGIN_MSG_MAP(CInputDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        COMMAND_ID_HANDLER(IDOK, OnEnd)
        COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&)
    {
        HWND edit = GetDlgItem(IDC_INPUT_TEXT);
        SetFocus(edit);
        // Posted, not sent: the key has to pass through the dialog's own message loop, which turns
        // Enter and Esc into the IDOK and IDCANCEL commands. Sent straight to the edit it would
        // skip that step.
        PostMessageA(edit, WM_KEYDOWN, key, 0);
        // FALSE keeps the focus just set; TRUE would let the system choose the control.
        return FALSE;
    }
    LRESULT OnEnd(WORD, WORD id, HWND, BOOL&)
    {
        // The command id becomes the result of DoModal, so one handler serves both buttons and the
        // test sees which was pressed.
        EndDialog(id);
        return 0;
    }
};

TEST_F(MainTemplateTest, InputDialogEndsWithOkOnEnterAndCancelOnEsc)
{
    CInputDlg enter;
    enter.key = VK_RETURN;
    EXPECT_EQ(IDOK, enter.DoModal(nullptr));
    CInputDlg esc;
    esc.key = VK_ESCAPE;
    EXPECT_EQ(IDCANCEL, esc.DoModal(nullptr));
}

} // namespace
