/*
 * Builds the main window, keeps it alive through the message loop and takes it down again.
 * OnInitDialog fills the members in a fixed order, since later steps use the image lists, list
 * control and panels made by earlier ones. From then on the loop calls PreTranslateMessage for
 * each message and OnIdle between them. Both ways of leaving end in CloseDialog, which saves the
 * settings and destroys the window; OnDestroy then undoes the registrations, and the destructor
 * frees the GDI and library objects. The folder and window position saved there are read back at
 * the next start.
 */
#include "app/shell/MainDlg.h"

#include <shlobj.h>

#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "app/services/MainWindow.h"
#include "app/services/RegistryStore.h"
#include "app/services/crash/CrashReporter.h"
#include "app/shell/ShellCompressorPages.h"
#include "app/shell/ShellIconIds.h"
#include "app/shell/ShellLinks.h"
#include "platform/atl/DataExchange.h"
#include "platform/atl/FileDrop.h"
#include "app/shell/MainDlgLayout.h"
#include "uilib/include/LacqueraBars.h"

namespace {

constexpr COLORREF kPanelBackground = RGB(240, 240, 233);
constexpr COLORREF kStaticText = RGB(66, 66, 66);
// The order sets the image index: the buttons in CreateToolBars use 0 for IDI_TB_ADD up to 6 for
// IDI_TB_OPTIONS, so a change here must be matched there.
constexpr UINT kLargeIcons[] = {IDI_TB_ADD,      IDI_TB_REMOVE, IDI_TB_MOVEUP, IDI_TB_MOVEDOWN,
                                 IDI_TB_CONVERT, IDI_TB_STOP,   IDI_TB_OPTIONS};
constexpr UINT kSmallIcons[] = {IDI_TASK_WAITING, IDI_TASK_CONVERTING, IDI_TASK_FAILED, IDI_TASK_DONE,
                                 IDI_TASK_CONVERTING2};

HICON LoadProgramIcon(UINT id, int size)
{
    // Without LR_SHARED each call makes a new icon that belongs to the caller.
    return static_cast<HICON>(
        LoadImageA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// The keys an edit control gives a meaning of its own (select all, copy, paste, cut, undo):
// while an edit has the keyboard they reach it instead of the accelerator table, where Ctrl+A
// would add files.
bool IsEditKey(const MSG& msg)
{
    // GetKeyState sets the high bit while a key is down, so a negative value means Ctrl is held
    // and zero or more means it is not.
    if ((msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) || GetKeyState(VK_CONTROL) >= 0)
        return false;
    switch (msg.wParam) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Z':
        break;
    default:
        return false;
    }
    // Sixteen bytes are enough: a longer class name is cut to 15 characters, which still can't
    // compare equal to "Edit".
    char cls[16] = {};
    GetClassNameA(msg.hwnd, cls, sizeof cls);
    return lstrcmpiA(cls, "Edit") == 0;
}

HIMAGELIST MakeImageList(int size, const UINT* ids, size_t count, int initial)
{
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, initial, 1);
    // If the list could not be created the loop does not run and the caller gets null. An icon
    // that fails to load is logged and takes no slot in the list.
    for (size_t i = 0; i < count && list; ++i) {
        HICON icon = LoadProgramIcon(ids[i], size);
        if (!icon) {
            KV_PROGRESS("icon %u missing", ids[i]);
            continue;
        }
        // The image list copies the picture, so the icon can be destroyed straight away.
        ImageList_AddIcon(list, icon);
        DestroyIcon(icon);
    }
    return list;
}

} // namespace

CMainDlg::CMainDlg() = default;

// The toolbar goes before its image list: a toolbar only borrows the list it was given and does
// not free it. Each member may still be null if the dialog was never initialised.
CMainDlg::~CMainDlg()
{
    if (m_brStatic)
        DeleteObject(m_brStatic);
    if (m_spCommandBar)
        m_spCommandBar->Release();
    delete m_pToolBar;
    if (m_imlLarge)
        ImageList_Destroy(m_imlLarge);
    if (m_imlSmall)
        ImageList_Destroy(m_imlSmall);
}

void CMainDlg::SetStatusText(const char* text)
{
    SetSkinSbPartText(m_hWnd, 0, text ? text : "");
}

// Sets the window up in order of dependence: message filter, image lists, bars, list, panels,
// profile and folder, then skin and texts. The saved position is applied last.
LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    g_hMainWnd = m_hWnd;
    ProvideCompressorPages(m_hWnd);
    CenterWindow();

    HICON bigIcon = LoadProgramIcon(IDI_MAINFRAME, GetSystemMetrics(SM_CXICON));
    HICON smallIcon = LoadProgramIcon(IDI_MAINFRAME, GetSystemMetrics(SM_CXSMICON));
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));

    m_hAccel = LoadAcceleratorsA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    // m_filterRegistered records that both registrations were made, so OnDestroy removes them only
    // in that case.
    if (CMessageLoop* loop = g_Module.GetMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
        m_filterRegistered = true;
    }
    UIAddChildWindowContainer(m_hWnd);

    char tip[128] = {};
    LoadStringA(g_Module.GetResourceInstance(), IDR_MAINFRAME, tip, sizeof tip);
    InstallIcon(m_hWnd, IDR_TASK_MENU, smallIcon, tip);

    // Both lists must exist before CreateToolBars, which hands m_imlLarge to the toolbar.
    m_imlLarge = MakeImageList(24, kLargeIcons, sizeof kLargeIcons / sizeof kLargeIcons[0], 8);
    m_imlSmall = MakeImageList(16, kSmallIcons, sizeof kSmallIcons / sizeof kSmallIcons[0], 5);
    CreateToolBars();

    // Only the list takes dropped files; it hands them on to this window.
    HWND list = GetDlgItem(IDC_MAIN_TASKS);
    m_taskList.Attach(list);
    SetWindowLongPtrA(list, GWL_EXSTYLE, GetWindowLongPtrA(list, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    m_taskList.InitColumns();

    InitPanels();
    m_profileCombo = GetDlgItem(IDC_MAIN_PROFILE);
    FillProfileCombo();

    m_profileButton.Attach(GetDlgItem(IDC_MAIN_PROFILE_MENU));
    m_profileButton.SetMouseOutColor(g_Colors.rgb[LQA_CLR_APP_BKGND_START]);
    m_profileButton.SetIcon(LoadProgramIcon(IDI_PROFILE_MENU, 16));
    m_profileButton.SetTooltipText("Profile management");

    InitOutputFolder();

    m_tooltip.Create(m_hWnd);
    m_tooltip.SetGradient(RGB(255, 255, 255), RGB(240, 247, 255), RGB(192, 192, 208));
    m_tooltip.AddTool(m_profileCombo, "<font color=\"blue\">Change default output file type</font>");

    DlgResize_Init(m_hWnd, kMainDlgResizeRules, sizeof kMainDlgResizeRules / sizeof kMainDlgResizeRules[0]);
    g_TaskList.Cleanup();
    // Reads the task list, the list control, the profile box and the parameter list, so it has to
    // follow the setup of all of them.
    UpdateCommandUI();

    ApplySkin();
    AddSkinSbPart(m_hWnd, 1, -1, "", nullptr, "StatusBarImage");
    SetStatusText("Please add files or DVD to convert");

    std::string welcome =
        "<font face=\"Tahoma\" size=\"10pt\">Welcome to use <b>Corvantis Kinovar</b>, the powerful All-In-One "
        "video converter application.<br>Please visit our ";
    welcome += std::string("<a href=\"") + kWelcomeSiteUrl + "\" tooltip=\"" + kWelcomeSiteUrl + "\">website</a>";
    welcome += " to get more software tools.";
    m_infoPanel.SetText(welcome.c_str());

    // Crash reporting stays on unless the option is stored as 0; a missing value counts as 1.
    if (GetOptionStore()->GetDWORD("exceptionReport", 1) == 0)
        g_CrashReporter.Uninstall();
    // Replaces the centred position from CenterWindow when an earlier run saved a rectangle.
    RestoreWindowRect();
    return TRUE;
}

void CMainDlg::InitPanels()
{
    m_infoPanel.SubclassWindow(GetDlgItem(IDC_MAIN_INFO_PANEL));
    // A clicked link comes back to this window as WM_TASKINFO_LINK, which the message map sends to
    // OnInfoLink.
    m_infoPanel.SetLinkMessage(WM_TASKINFO_LINK);
    m_infoPanel.SetMargins(4, 2);
    m_infoPanel.SetDefaultTextColor(GetSysColor(COLOR_INFOTEXT));
    m_infoPanel.SetBkColor(kPanelBackground);
    // A task's four lines (more when a long path wraps) and a parameter's help lines fit the
    // panels at the window's first size only drawn smaller.
    m_infoPanel.SetShrinkToFit(true);
    m_infoPanel.SetText("");

    m_paramList.Attach(GetDlgItem(IDC_MAIN_PARAMS));
    m_paramList.BuildItems();

    m_helpPanel.SubclassWindow(GetDlgItem(IDC_MAIN_HELP_PANEL));
    m_helpPanel.SetMargins(4, 2);
    m_helpPanel.SetBkColor(kPanelBackground);
    m_helpPanel.SetShrinkToFit(true);
    m_helpPanel.SetText("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Profile settings</b>");
}

// Prefers the folder saved by CloseDialog. With none saved, the user's video folder is offered,
// and CSIDL_FLAG_CREATE makes it if it does not exist; that default goes into the control only and
// m_strOutFolder stays empty here. If the lookup fails, the control is left alone.
void CMainDlg::InitOutputFolder()
{
    m_strOutFolder = GetMruStore()->ReadString("DefaultOutputFolder", "");
    if (!m_strOutFolder.empty()) {
        ExchangeOutFolder(false);
        return;
    }
    char videos[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(m_hWnd, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, videos)))
        SetDlgItemTextA(m_hWnd, IDC_MAIN_OUTFOLDER, videos);
}

// False shows m_strOutFolder in the control, true reads the control back into the member.
void CMainDlg::ExchangeOutFolder(bool save)
{
    CDataExchange dx(m_hWnd, save);
    dx.Text(IDC_MAIN_OUTFOLDER, m_strOutFolder);
}

void CMainDlg::ApplySkin()
{
    // Holds back drawing while colours and frame change, so the half-skinned window is not seen.
    // Only one window in the system can be locked at a time, so each path through here must reach
    // the unlocking call at the end.
    LockWindowUpdate(m_hWnd);
    const std::string theme = MakeProgramPath("\\Skin\\Lacquera.thm");
    LoadColorScheme(theme.c_str(), 0);
    const std::string skin = MakeProgramPath("\\Skin\\Skin.inf");
    // A missing or unreadable skin is logged and setup goes on.
    if (!SetWindowSkin(m_hWnd, skin.c_str()))
        KV_PROGRESS("SetWindowSkin failed for %s; the window stays unskinned", skin.c_str());
    SetSkinOptions(m_hWnd, SKIN_OPT_SHADOW);
    LockWindowUpdate(nullptr);
}

void CMainDlg::RestoreWindowRect()
{
    COptionStore* options = GetOptionStore();
    RECT rc;
    // Coordinates are stored as unsigned values and cast back, so positions left of or above the
    // main screen survive: -8 is stored as 4294967288 and read as -8 again.
    rc.left = static_cast<LONG>(options->GetDWORD("mw_left", 0));
    rc.top = static_cast<LONG>(options->GetDWORD("mw_top", 0));
    rc.right = static_cast<LONG>(options->GetDWORD("mw_right", 0));
    rc.bottom = static_cast<LONG>(options->GetDWORD("mw_bottom", 0));
    // With nothing saved all four values are 0, the rectangle is empty and the window stays where
    // CenterWindow put it.
    if (IsRectEmpty(&rc))
        return;
    // The saved rectangle is the normal one (restored position), so a window closed while
    // minimised or maximised still opens where the user last had it.
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    // The present placement is read first so that the fields not set below keep their values.
    GetWindowPlacement(m_hWnd, &wp);
    wp.rcNormalPosition = rc;
    // During OnInitDialog the window is normally still hidden; SW_HIDE keeps it so, and showing it
    // is left to the code that made the dialog.
    wp.showCmd = IsWindowVisible(m_hWnd) ? SW_SHOWNORMAL : SW_HIDE;
    wp.flags = 0;
    SetWindowPlacement(m_hWnd, &wp);
}

void CMainDlg::CloseDialog(int exitCode)
{
    // A refusal returns before anything is saved or destroyed, so the conversion and the window go
    // on unchanged.
    if (!ConfirmCloseDuringConversion())
        return;
    GetMruStore()->WriteString("DefaultOutputFolder", m_strOutFolder.c_str());
    // With no profile selected, the name stored earlier is kept.
    if (CCnvProfile* profile = GetSelectedProfile())
        GetMruStore()->WriteString("DefaultProfile", profile->GetName().c_str());

    // The normal rectangle, not GetWindowRect: a minimised window sits at -32000.
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    if (GetWindowPlacement(m_hWnd, &wp)) {
        COptionStore* options = GetOptionStore();
        options->SetDWORD("mw_left", static_cast<DWORD>(wp.rcNormalPosition.left));
        options->SetDWORD("mw_top", static_cast<DWORD>(wp.rcNormalPosition.top));
        options->SetDWORD("mw_right", static_cast<DWORD>(wp.rcNormalPosition.right));
        options->SetDWORD("mw_bottom", static_cast<DWORD>(wp.rcNormalPosition.bottom));
    }
    // The converter is deleted while the window still exists, since this object also receives its
    // graph events.
    g_TaskList.Driver().DeleteConverter();
    // WM_DESTROY is sent inside this call, so OnDestroy has finished before the quit message is
    // posted.
    DestroyWindow();
    PostQuitMessage(exitCode);
}

LRESULT CMainDlg::OnExit(WORD, WORD, HWND, BOOL&)
{
    CloseDialog(1);
    return 0;
}

LRESULT CMainDlg::OnCancel(WORD, WORD, HWND, BOOL&)
{
    CloseDialog(2);
    return 0;
}

LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The loop holds plain pointers to this object; they must be removed before the object goes
    // away, or the loop would call into freed memory.
    if (m_filterRegistered) {
        if (CMessageLoop* loop = g_Module.GetMessageLoop()) {
            loop->RemoveMessageFilter(this);
            loop->RemoveIdleHandler(this);
        }
        m_filterRegistered = false;
    }
    RemoveIcon();
    // The global is cleared only if it still names this window, so another window registered since
    // then is not disturbed.
    if (g_hMainWnd == m_hWnd) {
        g_hMainWnd = nullptr;
        ProvideCompressorPages(nullptr);
    }
    bHandled = FALSE;  // the list and panels still see their own destruction
    return 0;
}

// Offers each message in turn to the tooltip, the menu bar, the accelerators and the dialog keys.
// TRUE means the message has been dealt with and the loop must not dispatch it again.
BOOL CMainDlg::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip only watches the messages; relaying never ends the processing.
    m_tooltip.RelayEvent(pMsg);
    // Alt with a letter opens the menu bar's item of that mnemonic. The key's WM_SYSCHAR goes
    // to the control with the keyboard, whose default handling looks for a system menu bar
    // and never asks this window: the command bar is asked here, before the dialog's own
    // mnemonics.
    if (pMsg->message == WM_SYSCHAR && (HIWORD(pMsg->lParam) & KF_ALTDOWN) && m_spCommandBar &&
        (pMsg->hwnd == m_hWnd || IsChild(m_hWnd, pMsg->hwnd)) &&
        m_spCommandBar->OnSysCommand(SC_KEYMENU, static_cast<LPARAM>(pMsg->wParam)))
        return TRUE;
    // Accelerators come before IsDialogMessageA, which would otherwise take keys such as Enter,
    // Escape and the arrows for dialog navigation.
    if (m_hAccel && !IsEditKey(*pMsg) && TranslateAcceleratorA(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return IsDialogMessageA(m_hWnd, pMsg);
}

// Brings the toolbar buttons in line with the states UpdateCommandUI recorded; FALSE says no
// further idle work is wanted.
BOOL CMainDlg::OnIdle(int)
{
    UIUpdateToolBar();
    return FALSE;
}

LRESULT CMainDlg::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // The point is in the client coordinates of the window the files were dropped on: the
    // list, which re-posts the message here unchanged.
    CDropFiles drop(reinterpret_cast<HDROP>(wParam));
    // Before the list is attached, the point is taken as relative to this window.
    HWND target = m_taskList.m_hWnd ? m_taskList.m_hWnd : m_hWnd;
    // A drop outside the client area is passed on unhandled and adds no task.
    if (!drop.IsInClientOf(m_hWnd, target)) {
        bHandled = FALSE;
        return 0;
    }
    for (const std::string& path : drop.GetPaths())
        if (!path.empty())
            AddTask(path.c_str());
    return 0;
}

LRESULT CMainDlg::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    // The gradient spans the screen's width, not the window's, so a pixel keeps its colour when
    // the window is resized and newly exposed strips match what is already drawn. An 800 pixel
    // wide window on a 1920 pixel screen shows the first 42 percent of the fade.
    rc.right = GetSystemMetrics(SM_CXFULLSCREEN);
    const COLORREF from = g_Colors.rgb[LQA_CLR_APP_BKGND_START];
    const COLORREF to = g_Colors.rgb[LQA_CLR_APP_BKGND_END];
    TRIVERTEX v[2] = {};
    v[0].x = rc.left;
    v[0].y = rc.top;
    // TRIVERTEX channels have 16 bits, so the 8-bit value moves to the high byte: 240 becomes
    // 61440.
    v[0].Red = static_cast<COLOR16>(GetRValue(from) << 8);
    v[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
    v[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
    v[1].x = rc.right;
    v[1].y = rc.bottom;
    v[1].Red = static_cast<COLOR16>(GetRValue(to) << 8);
    v[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
    v[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
    GRADIENT_RECT gr = {0, 1};
    GradientFill(hdc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
    // Non-zero tells Windows the background is done, so it does not erase it again.
    return 1;
}

LRESULT CMainDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // Made at the first request and reused, because Windows does not free a brush returned from
    // this message; the destructor does.
    if (!m_brStatic)
        m_brStatic = CreateSolidBrush(g_Colors.rgb[LQA_CLR_APP_BKGND_START]);
    HDC hdc = reinterpret_cast<HDC>(wParam);
    SetTextColor(hdc, kStaticText);
    // Keeps the text from being drawn on a box of the device context's own background colour.
    SetBkMode(hdc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(m_brStatic);
}

LRESULT CMainDlg::OnQuerySkin(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The answer goes through the caller's pointer, not the return value; a null pointer gets
    // none.
    if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = 1;
    return 0;
}
