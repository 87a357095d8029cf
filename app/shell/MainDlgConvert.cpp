// The main window's side of the engine's conversion driver: which task the user starts, the
// choices asked while it is prepared, progress once a second, the result of each end and the
// start of the next ready task; Convert all, Convert selected, Stop, the row's double click
// and action link, and the close path over a running conversion.
//
// The window is the event handler of every manager the driver runs. A conversion ends inside
// the manager's own frames (its event pump, or its Stop with notification), so the next
// manager is never made from there: the end posts WM_CONVERT_NEXT and the next task starts
// from that message, once those frames have returned.
#include "app/shell/MainDlg.h"
#include "app/shell/dialogs/DeviceSelDlg.h"
#include "app/shell/dialogs/DvdTitlesDlg.h"

#include <cstdio>

#include "app/engine/tasks/CnvPrepareHost.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/DurationText.h"
#include "app/services/HResultText.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ConvertTexts.h"
#include "app/shell/ShellServices.h"
#include "app/shell/WaitCursor.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressIntervalMs = 1000;

// Alternates the running row's icon; never reset.
unsigned g_progressTicks = 0;

std::string ErrorText(HRESULT hr)
{
    std::string text;
    HResultText(text, hr);
    return text;
}

// The choices a preparation asks for, as modal dialogs over the active window.
class CPrepareChoices : public ICnvPrepareHost {
public:
    bool ChooseDvdTitle(CCnvTask& task) override
    {
        CDvdTitlesDlg dlg(&task);
        return dlg.DoModal(::GetActiveWindow()) == IDOK;
    }
    bool ChooseCaptureDevices(CDevCnvManager& manager) override
    {
        CDeviceSelDlg dlg(&manager);
        return dlg.DoModal(::GetActiveWindow()) == IDOK;
    }
};

CCnvDriver& Driver()
{
    return g_TaskList.Driver();
}

} // namespace

bool CMainDlg::ConfirmShutdownRoute()
{
    if (GetOptionStore()->GetDWORD("autoShutDown", 0) == 0)
        return true;
    return GetShellServices().MessageBox(m_hWnd, "Are you sure to shutdown your PC after conversion?", "Confirm",
                                         MB_YESNO | MB_ICONQUESTION) == IDYES;
}

LRESULT CMainDlg::OnConvertAll(WORD, WORD, HWND, BOOL&)
{
    if (Driver().IsBusy() || !ConfirmShutdownRoute())
        return 0;
    StartConversion(g_TaskList.CountTasksByState(TaskReady) == 1);
    return 0;
}

LRESULT CMainDlg::OnConvertSelected(WORD, WORD, HWND, BOOL&)
{
    if (Driver().IsBusy() || !ConfirmShutdownRoute())
        return 0;
    StartConversion(true);
    return 0;
}

// The list reports the double click from inside its WM_LBUTTONDBLCLK, under the comctl32
// subclass of the row hook. A conversion started there may run a modal box (a failed start,
// the DVD titles, the capture devices): under Wine a modal loop nested in that subclass frame
// came back to it with its registers of another window and the program faulted. The start is
// posted, and runs once the list's message is done.
void CMainDlg::OnTaskDoubleClick()
{
    PostMessageA(m_hWnd, WM_CONVERT_CLICKED, 0, 0);
}

LRESULT CMainDlg::OnConvertClicked(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_bClosing || Driver().IsBusy() || !ConfirmShutdownRoute())
        return 0;
    StartConversion(true);
    return 0;
}

LRESULT CMainDlg::OnStop(WORD, WORD, HWND, BOOL&)
{
    if (!Driver().HasManager())
        return 0;
    m_bSelectedOnly = true;
    StopCurrentConversion(false);
    return 0;
}

void CMainDlg::StopCurrentConversion(bool cancel)
{
    if (!Driver().HasManager())
        return;
    // The notification arrives before Stop returns; while it is on the stack its
    // EC_USERABORT is ours, not the range's end.
    const bool outer = m_bStopping;
    m_bStopping = true;
    // Stop keeps what was converted; a cancel (or a conversion that failed to start) leaves
    // no file of its own behind.
    if (cancel)
        Driver().Cancel();
    else
        Driver().Stop();
    m_bStopping = outer;
}

void CMainDlg::ShowConversionError(HRESULT hr)
{
    char text[1024];
    std::snprintf(text, sizeof text, "A problem occurred while converting this file!<br><br>Error: <font color=red>%s</font>",
                  ErrorText(hr).c_str());
    GetShellServices().MessageBox(m_hWnd, text, "Error", MB_ICONERROR);
}

void CMainDlg::StartConversion(bool selectedOnly)
{
    // A running conversion's manager must not be replaced under it.
    if (Driver().IsBusy())
        return;
    CWaitCursor wait;
    m_bSelectedOnly = selectedOnly;

    CCnvTask* task = Driver().PickTask(selectedOnly ? m_taskList.GetTaskAt(m_taskList.GetSelectedRow()) : nullptr);
    if (!task)
        return;

    // A failed preparation reports the time it took, not the last conversion's.
    m_dwStartTick = GetShellServices().TickCount();
    m_hrFailed = S_OK;
    // The area starts black: a conversion without pictures (sound only) draws nothing there,
    // and the last one's final picture must not stand for it.
    HWND preview = GetDlgItem(IDC_MAIN_PREVIEW);
    ::InvalidateRect(preview, nullptr, TRUE);
    CPrepareChoices choices;
    const HRESULT hr = Driver().Start(task, this, preview, choices);
    // The user turned the title or device choice down: the task stays ready.
    if (hr == S_FALSE)
        return;

    if (SUCCEEDED(hr)) {
        m_taskList.UpdateTaskRowOf(task);
        m_taskList.SelectTaskRow(task);
        m_dwStartTick = GetShellServices().TickCount();
        ::SetTimer(m_hWnd, kProgressTimer, kProgressIntervalMs, nullptr);
        UpdateCommandUI();
        return;
    }

    KV_PROGRESS("%s could not be converted: 0x%08X", task->GetSourceFile().c_str(),
              static_cast<unsigned>(hr));
    if (selectedOnly)
        ShowConversionError(hr);
    // The end goes the way of every end: through the stop notification, which finishes the
    // task - as failed, with the code, since m_hrFailed is set.
    m_hrFailed = hr;
    if (Driver().HasManager() && Driver().GetCurrentTask() == task)
        StopCurrentConversion(true);
    // No manager, one whose handler is gone, or a task that never became current (no
    // manager could be made for it): finish it here.
    if (Driver().GetCurrentTask() == task || (!Driver().IsBusy() && task->GetState() == TaskReady))
        FinishConversion(task, false);
    m_hrFailed = S_OK;
}

void CMainDlg::OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    switch (eventCode) {
    case EC_COMPLETE:
        Driver().CloseGraph();
        OnConvertDone(true);
        break;
    case EC_USERABORT: {
        // Outside our own Stop this is a conversion that reached its range's stop.
        const bool rangeEnd = !m_bStopping;
        Driver().CloseGraph();
        OnConvertDone(rangeEnd);
        break;
    }
    case EC_ERRORABORT:
        // A conversion that broke off is a failure with the graph's code, not a finished one.
        if (SUCCEEDED(m_hrFailed))
            m_hrFailed = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
        Driver().CloseGraph();
        OnConvertDone(false);
        m_hrFailed = S_OK;
        break;
    default:
        Driver().OnPlaybackEvent(eventCode, param1, param2);
        break;
    }
}

void CMainDlg::OnConvertDone(bool succeeded)
{
    FinishConversion(Driver().GetCurrentTask(), succeeded);
}

void CMainDlg::FinishConversion(CCnvTask* task, bool succeeded)
{
    if (!task)
        return;
    ::KillTimer(m_hWnd, kProgressTimer);
    m_dwStartTick = GetShellServices().TickCount() - m_dwStartTick;

    Driver().FinishTask(task, m_hrFailed, succeeded, m_dwStartTick);
    const std::string status = FAILED(m_hrFailed) ? BuildFailedText(task->GetKind(), task->GetSourceFile(), ErrorText(m_hrFailed))
                                                  : BuildFinishedText(task->GetKind(), task->GetSourceFile(), m_dwStartTick);
    SetStatusText(status.c_str());
    OnTaskSelChanged();

    if (m_bClosing)
        return;
    switch (Driver().NextStep(m_bSelectedOnly)) {
    case CnvNextStep::StartNext:
        PostMessageA(m_hWnd, WM_CONVERT_NEXT, 0, 0);
        return;
    case CnvNextStep::Wait:
        return;
    case CnvNextStep::AllDone:
        break;
    }
    if (GetOptionStore()->GetDWORD("autoShutDown", 0) != 0) {
        char system[MAX_PATH] = {};
        const UINT n = GetSystemDirectoryA(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) {
            KV_PROGRESS("GetSystemDirectory failed: %lu", GetLastError());
            return;
        }
        GetShellServices().RunShutdown(BuildShutdownCommand(system).c_str());
    }
}

LRESULT CMainDlg::OnConvertNext(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_bClosing && !m_bSelectedOnly && !Driver().IsBusy())
        StartConversion(false);
    return 0;
}

LRESULT CMainDlg::OnTimerMessage(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != kProgressTimer) {
        bHandled = FALSE;
        return 0;
    }
    OnTimer(wParam);
    return 0;
}

void CMainDlg::OnTimer(UINT_PTR timerId)
{
    if (timerId != kProgressTimer)
        return;
    CCnvTask* task = Driver().GetCurrentTask();
    if (!task || !Driver().IsRunning()) {
        ::KillTimer(m_hWnd, kProgressTimer);
        return;
    }
    const int percent = Driver().GetProgressPercent();
    const int row = m_taskList.FindConvertingRow();
    char number[32];
    if (row >= 0) {
        std::snprintf(number, sizeof number, "%d", percent + 1);
        m_taskList.SetItemText(row, TLC_STATUS, number);
        std::snprintf(number, sizeof number, "%d%%", percent);
        m_taskList.SetItemToolTip(row, TLC_STATUS, number);
        m_taskList.SetItemImage(row, TLC_STATE, (g_progressTicks++ % 2 == 0) ? TLI_CONVERTING2 : TLI_CONVERTING);
        m_taskList.Invalidate();
    }

    // A DVD title's length is known only once the navigator plays it: until then the row
    // takes it from the driver on every tick.
    REFERENCE_TIME duration = 0;
    LONG title = 0, titleCount = 0;
    if (Driver().UpdateTitleLength(duration, title, titleCount) && row >= 0) {
        char text[64];
        std::snprintf(text, sizeof text, "DVD Title - %ld/%ld", static_cast<long>(title), static_cast<long>(titleCount));
        m_taskList.SetItemText(row, TLC_SOURCE, text);
        m_taskList.SetItemText(row, TLC_DURATION, FormatDuration(duration).c_str());
        m_taskList.Invalidate();
    }

    const std::string text = Driver().GetProgressText();
    std::string status;
    if (task->GetKind() == TaskKindCapture && !text.empty()) {
        if (row >= 0) {
            m_taskList.SetItemText(row, TLC_STATUS, ("Recorded " + text).c_str());
            m_taskList.Invalidate();
        }
        status = "Recording, please wait...";
    } else if (percent < 1) {
        status = "Converting, please wait...";
        if (row >= 0)
            m_taskList.SetItemToolTip(row, TLC_STATUS, status.c_str());
    } else {
        status = "Media time: " + text;
    }
    SetStatusText(status.c_str());
}

void CMainDlg::CancelConversion(CCnvTask* task)
{
    // The end of this conversion arrives while the cancel is on the stack: its EC_USERABORT is
    // ours, not the range's end.
    const bool outer = m_bStopping;
    m_bStopping = true;
    Driver().CancelTask(task);
    m_bStopping = outer;
    m_taskList.UpdateTaskRowOf(task);
}

void CMainDlg::OnActionLink()
{
    CCnvTask* task = m_taskList.GetTaskAt(m_taskList.GetSelectedRow());
    if (!task)
        return;
    switch (task->GetState()) {
    case TaskReady:
        OpenTaskSettings(task);
        break;
    case TaskConverting:
        if (Driver().HasManager() && Driver().GetCurrentTask() == task)
            CancelConversion(task);
        break;
    case TaskDone:
        GetShellServices().OpenFolderAndSelect(task->GetOutputFile().c_str());
        break;
    case TaskFailed:
        ShowConversionError(task->GetError());
        break;
    default:
        break;
    }
}

bool CMainDlg::ConfirmCloseDuringConversion()
{
    CCnvTask* task = Driver().GetCurrentTask();
    if (!task || !Driver().HasManager())
        return true;
    const int answer = GetShellServices().MessageBox(
        m_hWnd, "A video is being converted.<br>Stop the conversion and exit? The unfinished output file will be deleted.",
        "Confirm", MB_YESNO | MB_ICONQUESTION);
    // The box ran a message loop: the conversion may have ended meanwhile.
    if (answer != IDYES)
        return false;
    m_bClosing = true;
    if (Driver().GetCurrentTask() == task)
        CancelConversion(task);
    return true;
}
