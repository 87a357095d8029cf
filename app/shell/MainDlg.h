// The program's main window: a modeless dialog on template 129 with the task list, the
// profile box and its menu button, the parameter list and its help panel, the output folder,
// the task-information panel and the preview area, under a skinned frame with the command
// bar and status bar. Commands are in MainDlgTasks.cpp (tasks and the information panel),
// MainDlgProfiles.cpp (profiles), MainDlgCommands.cpp (menus, toolbar, command states) and
// MainDlgConvert.cpp (the conversion driver).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/shell/ShellResource.h"
#include "app/shell/TaskListCtrl.h"
#include "app/shell/dialogs/ParamListCtrl.h"
#include "platform/atl/DialogImpl.h"
#include "platform/atl/DialogResize.h"
#include "platform/atl/MessageLoop.h"
#include "platform/atl/TrayIcon.h"
#include "platform/atl/UpdateUI.h"
#include "platform/widgets/HtmlStatic.h"
#include "platform/widgets/HtmlToolTip.h"
#include "platform/widgets/IconButton.h"
#include "uilib/include/Lacquera.h"

// After the window layers: the engine's headers bring DirectShow's, whose window macros
// would otherwise rename the layers' own members.
#include "app/engine/tasks/CnvTask.h"
#include "app/engine/graph/GraphEventHandler.h"
#undef SubclassWindow

class CCnvManagerBase;
class CCnvProfile;
struct ICommandBar;
class CToolbarWindow32;

// A link click of the information panel; lParam is the link's msg text.
constexpr UINT WM_TASKINFO_LINK = WM_USER + 121;
// Posted by the end of a conversion to start the next ready task once the finished
// manager's event pump and Stop have returned.
constexpr UINT WM_CONVERT_NEXT = WM_USER + 122;
// Posted by a double click on a task row: the conversion starts once the list's own message
// has returned, not inside it.
constexpr UINT WM_CONVERT_CLICKED = WM_USER + 123;

class CMainDlg : public CDialogImpl<CMainDlg>,
                 public CDialogResize,
                 public CUpdateUI,
                 public CMessageFilter,
                 public CIdleHandler,
                 public CTrayIconImpl,
                 public CDSGraphEventHandler {
public:
    enum { IDD = IDD_MAINDLG };

    CMainDlg();
    ~CMainDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle(int idleCount) override;

    // Every status message goes to status-bar part 0 through here.
    void SetStatusText(const char* text);
    // The close path: over a running conversion it first asks (No keeps converting, Yes
    // cancels it as the Cancel link does); then saves the last-used values and the window's
    // normal rectangle, drops the conversion manager, destroys the window and quits.
    void CloseDialog(int exitCode);
    // Command states after initialisation, selection changes and task-state messages.
    void UpdateCommandUI();

    CCnvTask* AddTask(const char* path);
    void OnTaskSelChanged();
    void UpdateTaskInfo(CCnvTask* task);
    void FillProfileCombo();
    CCnvProfile* GetSelectedProfile() const;

    // The window's side of the engine's conversion driver (MainDlgConvert.cpp).
    void StartConversion(bool selectedOnly);
    // Ends the current task's conversion; FinishConversion ends a given one (one that never
    // became current as well), shows its result and starts what follows.
    void OnConvertDone(bool succeeded);
    void FinishConversion(CCnvTask* task, bool succeeded);
    void OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) override;
    void OnTimer(UINT_PTR timerId);

    // For tests and the conversion driver.
    CTaskListCtrl& GetTaskList() { return m_taskList; }
    CParamListCtrl& GetParamList() { return m_paramList; }
    CHtmlStatic& GetInfoPanel() { return m_infoPanel; }
    CHtmlStatic& GetHelpPanel() { return m_helpPanel; }
    CHtmlToolTip& GetToolTip() { return m_tooltip; }
    HWND GetToolBarWindow() const;
    const std::string& GetOutFolder() const { return m_strOutFolder; }

    BEGIN_MSG_MAP(CMainDlg)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOA, OnToolTipTextA)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolTipTextW)
        MESSAGE_HANDLER(WM_TASKINFO_LINK, OnInfoLink)
        MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
        if (uMsg == WM_COMMAND && HIWORD(wParam) == 1 && !UIIsEnabled(LOWORD(wParam)))
            return TRUE;
        COMMAND_ID_HANDLER(ID_TASK_ADDFILES, OnAddFiles)
        COMMAND_ID_HANDLER(ID_TASK_ADDDVD, OnAddDvd)
        COMMAND_ID_HANDLER(ID_TASK_ADDCAPTURE, OnAddCapture)
        COMMAND_ID_HANDLER(ID_TASK_REMOVE, OnRemove)
        COMMAND_ID_HANDLER(ID_TASK_MOVEUP, OnMoveUp)
        COMMAND_ID_HANDLER(ID_TASK_MOVEDOWN, OnMoveDown)
        COMMAND_ID_HANDLER(ID_APP_EXIT_CMD, OnExit)
        COMMAND_RANGE_HANDLER(ID_PROFILE_SAVE, ID_PROFILE_DELETE, OnProfileCommand)
        COMMAND_ID_HANDLER(ID_TASK_RESET, OnReset)
        COMMAND_ID_HANDLER(ID_CONVERT_ALL, OnConvertAll)
        COMMAND_ID_HANDLER(ID_CONVERT_SELECTED, OnConvertSelected)
        COMMAND_ID_HANDLER(ID_CONVERT_STOP, OnStop)
        MESSAGE_HANDLER(WM_TIMER, OnTimerMessage)
        MESSAGE_HANDLER(WM_CONVERT_NEXT, OnConvertNext)
        MESSAGE_HANDLER(WM_CONVERT_CLICKED, OnConvertClicked)
        COMMAND_ID_HANDLER(IDC_MAIN_PROFILE_MENU, OnProfileMenu)
        COMMAND_ID_HANDLER(ID_HELP_CMD, OnHelp)
        COMMAND_ID_HANDLER(ID_APP_ABOUT_CMD, OnAbout)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDC_MAIN_BROWSE, OnBrowse)
        COMMAND_ID_HANDLER(ID_PREFERENCES, OnPreferences)
        COMMAND_HANDLER(IDC_MAIN_PROFILE, CBN_SELCHANGE, OnProfileSelChange)
        NOTIFY_ID_HANDLER(IDC_MAIN_TASKS, OnTaskListNotify)
        NOTIFY_ID_HANDLER(IDC_MAIN_PARAMS, OnParamListNotify)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
        MESSAGE_HANDLER(WM_TASKSTATE, OnTaskState)
        MESSAGE_HANDLER(GSDM_QUERYSKIN, OnQuerySkin)
        CHAIN_MSG_MAP(CUpdateUI)
        CHAIN_MSG_MAP(CDialogResize)
        CHAIN_MSG_MAP(CTrayIconImpl)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

private:
    // MainDlg.cpp
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnQuerySkin(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnExit(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    void InitPanels();
    void InitOutputFolder();
    void ApplySkin();
    void RestoreWindowRect();
    // Moves the output folder between control 1020 and m_strOutFolder.
    void ExchangeOutFolder(bool save);

    // MainDlgTasks.cpp
    LRESULT OnAddFiles(WORD, WORD, HWND, BOOL&);
    LRESULT OnAddDvd(WORD, WORD, HWND, BOOL&);
    LRESULT OnAddCapture(WORD, WORD, HWND, BOOL&);
    LRESULT OnRemove(WORD, WORD, HWND, BOOL&);
    LRESULT OnMoveUp(WORD, WORD, HWND, BOOL&);
    LRESULT OnMoveDown(WORD, WORD, HWND, BOOL&);
    LRESULT OnReset(WORD, WORD, HWND, BOOL&);
    LRESULT OnTaskListNotify(int, LPNMHDR pnmh, BOOL&);
    LRESULT OnParamListNotify(int, LPNMHDR pnmh, BOOL&);
    LRESULT OnInfoLink(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnTaskState(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    void RemoveSelected();
    void ChangeOutputFile(CCnvTask* task);
    // The output settings dialog for a ready task, modal.
    void OpenTaskSettings(CCnvTask* task);
    CCnvTask* GetSingleSelectedTask() const;

    // MainDlgProfiles.cpp
    LRESULT OnProfileSelChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnProfileMenu(WORD, WORD, HWND, BOOL&);
    LRESULT OnProfileCommand(WORD, WORD id, HWND, BOOL&);
    void SaveProfile();
    void SaveProfileAs();
    void RenameProfile();
    void DeleteProfile();

    // MainDlgConvert.cpp
    LRESULT OnConvertAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnConvertSelected(WORD, WORD, HWND, BOOL&);
    LRESULT OnStop(WORD, WORD, HWND, BOOL&);
    LRESULT OnTimerMessage(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnConvertNext(UINT, WPARAM, LPARAM, BOOL&);
    void OnTaskDoubleClick();
    LRESULT OnConvertClicked(UINT, WPARAM, LPARAM, BOOL&);
    // The task list's action link (column 5): Settings when ready, Cancel while converting,
    // the output when done, the error when failed.
    void OnActionLink();
    // With autoShutDown set, asks whether to shut down after the conversions; false: don't start.
    bool ConfirmShutdownRoute();
    // Ends the running conversion through the driver's Stop, which keeps what was converted,
    // or with cancel through its Cancel, which leaves no file behind.
    void StopCurrentConversion(bool cancel);
    // Stops the task's conversion, deletes its output and marks it failed as cancelled.
    void CancelConversion(CCnvTask* task);
    // Asks before the window closes over a running conversion; true: go on closing.
    bool ConfirmCloseDuringConversion();
    void ShowConversionError(HRESULT hr);

    // MainDlgCommands.cpp
    void CreateToolBars();
    // The first popup of a menu resource, drawn by the library's menu painter at the cursor.
    void TrackPopupAtCursor(UINT menuId);
    LRESULT OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnToolTipTextA(int, LPNMHDR pnmh, BOOL&);
    LRESULT OnToolTipTextW(int, LPNMHDR pnmh, BOOL&);
    LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL&);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnPreferences(WORD, WORD, HWND, BOOL&);

    std::string m_strOutFolder;
    CToolbarWindow32* m_pToolBar = nullptr;
    ICommandBar* m_spCommandBar = nullptr;
    HIMAGELIST m_imlLarge = nullptr;
    HIMAGELIST m_imlSmall = nullptr;
    HACCEL m_hAccel = nullptr;
    CTaskListCtrl m_taskList;
    CHtmlStatic m_infoPanel;
    CHtmlToolTip m_tooltip;
    HWND m_profileCombo = nullptr;
    CIconButton m_profileButton;
    CParamListCtrl m_paramList;
    CHtmlStatic m_helpPanel;
    HBRUSH m_brStatic = nullptr;
    DWORD m_addFilterIndex = 1;
    // The conversion driver's state: the start time (then the elapsed time) in ms, no
    // automatic continuation, our own Stop on the stack (an EC_USERABORT outside it is the
    // range's normal end), the failure a preparation ended with, and the close path running.
    DWORD m_dwStartTick = 0;
    bool m_bSelectedOnly = false;
    bool m_bStopping = false;
    HRESULT m_hrFailed = S_OK;
    bool m_bClosing = false;
    bool m_filterRegistered = false;
};
