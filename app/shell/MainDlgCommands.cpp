// The main window's command surface: toolbar and command bar, the command states, the
// status-bar and tooltip texts of the commands, and the small commands Help and Browse.
#include "app/shell/MainDlg.h"

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "app/shell/ShellLinks.h"
#include "app/shell/ShellServices.h"
#include "app/shell/dialogs/OptionDlg.h"
#include "app/shell/dialogs/HtmlAboutDlg.h"
#include "uilib/include/LacqueraBars.h"

namespace {

constexpr WORD kBarStates = UPDUI_MENUPOPUP | UPDUI_MENUBAR | UPDUI_TOOLBAR;
// The commands whose state UpdateCommandUI sets must have a row here, which also names the places
// that show it. Convert selected and Reset have no toolbar button, so they are listed for popup
// menus only.
const CUpdateUIEntry kCommandStates[] = {
    {ID_TASK_ADDFILES, kBarStates}, {ID_TASK_ADDDVD, kBarStates},  {ID_TASK_REMOVE, kBarStates},
    {ID_TASK_MOVEUP, kBarStates},   {ID_TASK_MOVEDOWN, kBarStates}, {ID_CONVERT_ALL, kBarStates},
    {ID_CONVERT_STOP, kBarStates},  {ID_CONVERT_SELECTED, UPDUI_MENUPOPUP}, {ID_TASK_RESET, UPDUI_MENUPOPUP},
};

TBBUTTON Button(int image, int command)
{
    TBBUTTON b = {};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_BUTTON;
    return b;
}

TBBUTTON Separator()
{
    TBBUTTON b = {};
    b.fsStyle = BTNS_SEP;
    return b;
}

// The string-table text of a command up to its first line feed; empty when there is none.
std::string CommandText(UINT id)
{
    // Longer strings are cut to 255 characters. A resource text "Remove task\nRemove" yields
    // "Remove task".
    char text[256] = {};
    if (!LoadStringA(g_Module.GetResourceInstance(), id, text, sizeof text))
        return std::string();
    std::string s = text;
    const size_t lf = s.find('\n');
    return lf == std::string::npos ? s : s.substr(0, lf);
}

} // namespace

// Null until CreateToolBars has run.
HWND CMainDlg::GetToolBarWindow() const
{
    return m_pToolBar ? m_pToolBar->m_hWnd : nullptr;
}

// Makes the toolbar first, since the command bar is then given its window handle. If a step fails,
// the function returns early and m_spCommandBar may stay null, which is why PreTranslateMessage
// and OnSysCommand test it.
void CMainDlg::CreateToolBars()
{
    UISetTable(kCommandStates, sizeof kCommandStates / sizeof kCommandStates[0]);

    m_pToolBar = new CToolbarWindow32;
    RECT empty = {};
    if (!m_pToolBar->Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER, empty, m_hWnd, 0)) {
        KV_PROGRESS("the toolbar window could not be made");
        return;
    }
    m_pToolBar->SetImageList(m_imlLarge);
    // The first argument is the index into m_imlLarge, in the order of kLargeIcons; separators use
    // no image, so the numbering runs on across them.
    const TBBUTTON buttons[] = {
        Button(0, ID_TASK_ADDFILES), Button(1, ID_TASK_REMOVE), Button(2, ID_TASK_MOVEUP),
        Button(3, ID_TASK_MOVEDOWN), Separator(),               Button(4, ID_CONVERT_ALL),
        Button(5, ID_CONVERT_STOP),  Separator(),               Button(6, ID_PREFERENCES),
    };
    m_pToolBar->AddButtons(sizeof buttons / sizeof buttons[0], buttons);
    static const struct {
        int id;
        const char* text;
    } kTexts[] = {{ID_TASK_ADDFILES, "Add"},     {ID_TASK_REMOVE, "Remove"}, {ID_TASK_MOVEUP, "Move up"},
                  {ID_TASK_MOVEDOWN, "Move down"}, {ID_CONVERT_ALL, "Convert"}, {ID_CONVERT_STOP, "Stop"},
                  {ID_PREFERENCES, "Options"}};
    // Labels are set by command id, so moving buttons or separators above does not affect them.
    for (const auto& t : kTexts) {
        TBBUTTONINFOA info = {};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_TEXT;
        // The structure serves for reading and writing and so wants a non-const pointer; setting
        // only reads the text.
        info.pszText = const_cast<char*>(t.text);
        m_pToolBar->SetButtonInfo(t.id, &info);
    }
    // The tooltips ask in ANSI, so the texts arrive whole through TTN_GETDISPINFOA.
    if (HWND tips = m_pToolBar->GetToolTips())
        SendMessageA(tips, CCM_SETUNICODEFORMAT, FALSE, 0);
    SendMessageA(m_pToolBar->m_hWnd, CCM_SETUNICODEFORMAT, FALSE, 0);

    m_spCommandBar = static_cast<ICommandBar*>(lqaCreateInstance(IID_ICommandBar));
    if (!m_spCommandBar)
        return;
    m_spCommandBar->Create(0, m_hWnd, 100, true);
    m_spCommandBar->SetMenu(LoadMenuA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME)));
    m_spCommandBar->SetToolBar(m_pToolBar->m_hWnd);
    UIAddToolBar(m_pToolBar->m_hWnd);
}

// Works out each command's state afresh from the selection, the task states and the driver, so it
// can be called after any change and in any order. The disabled states also count for
// accelerators, which the message map drops through UIIsEnabled.
void CMainDlg::UpdateCommandUI()
{
    const std::vector<int> rows = m_taskList.GetSelectedItems();
    const int count = m_taskList.GetItemCount();
    const bool idle = !g_TaskList.Driver().IsBusy();
    // Set only when exactly one row is selected; Convert selected and Reset need one definite
    // task.
    CCnvTask* single = rows.size() == 1 ? m_taskList.GetTaskAt(rows.front()) : nullptr;

    bool removable = !rows.empty();
    // Start values outside the list, so the first selected row replaces both. With 5 rows and rows
    // 0 and 2 selected, first = 0 and last = 2: Move up is off, Move down is on.
    int first = count, last = -1;
    for (int row : rows) {
        first = std::min(first, row);
        last = std::max(last, row);
        CCnvTask* task = m_taskList.GetTaskAt(row);
        // One task that is being converted or parsed blocks removal of the whole selection.
        if (task && (task == g_TaskList.Driver().GetCurrentTask() || task->GetState() == TaskParsing))
            removable = false;
    }
    UIEnable(ID_TASK_REMOVE, removable);
    UIEnable(ID_TASK_MOVEUP, !rows.empty() && first != 0);
    UIEnable(ID_TASK_MOVEDOWN, !rows.empty() && last != count - 1);
    UIEnable(ID_CONVERT_ALL, idle && g_TaskList.FindTaskByState(TaskReady) != nullptr);
    UIEnable(ID_CONVERT_STOP, g_TaskList.Driver().CanStop());
    UIEnable(ID_CONVERT_SELECTED, idle && single && single->GetState() == TaskReady);
    // Without a single task the value is only a filler; the test below checks the pointer first.
    const CnvTaskState singleState = single ? single->GetState() : TaskParsing;
    UIEnable(ID_TASK_RESET, single && (singleState == TaskDone || singleState == TaskFailed));

    // The profile can be changed only while there are no tasks; the two parameter items work the
    // other way round and need at least one.
    const bool empty = g_TaskList.GetCount() == 0;
    EnableWindow(m_profileCombo, empty);
    EnableWindow(GetDlgItem(IDC_MAIN_PROFILE_MENU), empty);
    m_paramList.EnableItem(103, !empty);
    m_paramList.EnableItem(104, !empty);
}

// The menu and the painter are obtained independently and either may fail, so each is freed under
// its own test. The popup belongs to the loaded menu and is destroyed with it.
void CMainDlg::TrackPopupAtCursor(UINT menuId)
{
    HMENU menu = LoadMenuA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(menuId));
    IMenu* xp = static_cast<IMenu*>(lqaCreateInstance(IID_IMenu));
    if (menu && xp) {
        POINT pt;
        GetCursorPos(&pt);
        xp->TrackPopupMenu(GetSubMenu(menu, 0), pt.x, pt.y, m_hWnd, m_hWnd);
    }
    if (xp)
        xp->Release();
    if (menu)
        DestroyMenu(menu);
}

LRESULT CMainDlg::OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const UINT id = LOWORD(wParam);
    const UINT flags = HIWORD(wParam);
    // Flags of 0xFFFF with no menu handle mean the menu has closed. For an item that opens a
    // submenu the low word is a position, not a command id, so no text may be looked up with it.
    if ((flags == 0xFFFF && !lParam) || (flags & MF_POPUP)) {
        SetStatusText("");
        return 0;
    }
    SetStatusText(CommandText(id).c_str());
    return 0;
}

LRESULT CMainDlg::OnToolTipTextA(int, LPNMHDR pnmh, BOOL&)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(pnmh);
    // Separators have id 0, and with TTF_IDISHWND the id is a window handle; neither is a command
    // with a text.
    if (pnmh->idFrom == 0 || (info->uFlags & TTF_IDISHWND))
        return 0;
    const std::string text = CommandText(static_cast<UINT>(pnmh->idFrom));
    if (text.empty())
        return 0;
    // szText holds 80 characters, so a longer text is cut to 79 and still terminated.
    lstrcpynA(info->szText, text.c_str(), sizeof info->szText);
    info->lpszText = info->szText;
    // Makes the tooltip keep the text, so it need not ask again for this button.
    info->uFlags |= TTF_DI_SETITEM;
    return 0;
}

LRESULT CMainDlg::OnToolTipTextW(int, LPNMHDR pnmh, BOOL&)
{
    // The same text as the narrow form: a tooltip that asks in Unicode must not come up empty.
    NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(pnmh);
    if (pnmh->idFrom == 0 || (info->uFlags & TTF_IDISHWND))
        return 0;
    const std::string text = CommandText(static_cast<UINT>(pnmh->idFrom));
    if (text.empty())
        return 0;
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, info->szText, sizeof info->szText / sizeof info->szText[0]);
    // When the text does not fit, the conversion stops without a terminator, so the last place is
    // set to zero in any case.
    info->szText[sizeof info->szText / sizeof info->szText[0] - 1] = 0;
    info->lpszText = info->szText;
    info->uFlags |= TTF_DI_SETITEM;
    return 0;
}

LRESULT CMainDlg::OnSysCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // What the command bar does not take, such as moving, sizing or closing, goes on to the
    // default handling.
    if (!m_spCommandBar || !m_spCommandBar->OnSysCommand(static_cast<UINT>(wParam), lParam))
        bHandled = FALSE;
    return 0;
}

LRESULT CMainDlg::OnHelp(WORD, WORD, HWND, BOOL&)
{
    // Nothing is opened when the constant does not hold a web address.
    if (IsWebAddress(kHelpFaqUrl))
        GetShellServices().ShellOpen(m_hWnd, nullptr, kHelpFaqUrl);
    return 0;
}

LRESULT CMainDlg::OnAbout(WORD, WORD, HWND, BOOL&)
{
    CHtmlAboutDlg dlg;
    dlg.DoModal(GetActiveWindow());
    return 0;
}

LRESULT CMainDlg::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    char current[MAX_PATH] = {};
    // Starts from what the control shows, since that can differ from m_strOutFolder:
    // InitOutputFolder puts its default only there.
    GetDlgItemTextA(m_hWnd, IDC_MAIN_OUTFOLDER, current, MAX_PATH);
    std::string folder;
    // When no folder is chosen, both the member and the control keep their values.
    if (!GetShellServices().BrowseForFolder(m_hWnd, "Please select the output folder:", current, folder))
        return 0;
    m_strOutFolder = folder;
    ExchangeOutFolder(false);
    return 0;
}

LRESULT CMainDlg::OnPreferences(WORD, WORD, HWND, BOOL&)
{
    // The pages store the options themselves on OK or Apply; the result says nothing more.
    COptionDlg dlg(0);
    dlg.DoModal(m_hWnd);
    return 0;
}
