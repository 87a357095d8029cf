// The conversion driver of the main window: picks the next task, has the task list make its
// manager, prepares and runs the graph, shows progress once a second, finishes the task on
// the graph's end events and goes on with the next ready task; Convert all, Convert selected,
// Stop, the row's double click and action link, and the close path over a running conversion.
//
// The window is the event handler of every manager it runs. A conversion ends inside the
// manager's own frames (its event pump, or its Stop with notification), so the next manager
// is never made from there: the end posts WM_CONVERT_NEXT and the next task starts from that
// message, once those frames have returned.
#include "app/shell/MainDlg.h"
#include "app/shell/dialogs/DeviceSelDlg.h"
#include "app/shell/dialogs/DvdTitlesDlg.h"

#include <cstdio>

#include "app/engine/CnvManager.h"
#include "app/engine/DevCnvManager.h"
#include "app/engine/DvdCnvManager.h"
#include "app/engine/CnvTaskList.h"
#include "app/services/DurationText.h"
#include "app/services/HResultText.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ConvertTexts.h"
#include "app/shell/ShellServices.h"
#include "app/shell/WaitCursor.h"
#include "platform/atl/PathText.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressIntervalMs = 1000;
// The platform's code for an operation the user cancelled, kept as the cancelled task's error.
constexpr HRESULT kCancelledByUser = 1223;

// Alternates the running row's icon; never reset.
unsigned g_progressTicks = 0;

std::string ErrorText(HRESULT hr)
{
    std::string text;
    HResultText(text, hr);
    return text;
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
    if (g_TaskList.m_pCurrentTask || !ConfirmShutdownRoute())
        return 0;
    StartConversion(g_TaskList.CountTasksByState(TaskReady) == 1);
    return 0;
}

LRESULT CMainDlg::OnConvertSelected(WORD, WORD, HWND, BOOL&)
{
    if (g_TaskList.m_pCurrentTask || !ConfirmShutdownRoute())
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
    if (m_bClosing || g_TaskList.m_pCurrentTask || !ConfirmShutdownRoute())
        return 0;
    StartConversion(true);
    return 0;
}

LRESULT CMainDlg::OnStop(WORD, WORD, HWND, BOOL&)
{
    if (!g_TaskList.m_pConverter)
        return 0;
    m_bSelectedOnly = true;
    StopCurrentConversion(false);
    return 0;
}

void CMainDlg::StopCurrentConversion(bool cancel)
{
    CCnvManagerBase* manager = g_TaskList.m_pConverter;
    if (!manager)
        return;
    // The notification arrives before Stop returns; while it is on the stack its
    // EC_USERABORT is ours, not the range's end.
    const bool outer = m_bStopping;
    m_bStopping = true;
    // Stop keeps what was converted; a cancel (or a conversion that failed to start) leaves
    // no file of its own behind.
    if (cancel)
        manager->Cancel();
    else
        manager->Stop(true);
    m_bStopping = outer;
}

void CMainDlg::ShowConversionError(HRESULT hr)
{
    char text[1024];
    std::snprintf(text, sizeof text, "A problem occurred while converting this file!<br><br>Error: <font color=red>%s</font>",
                  ErrorText(hr).c_str());
    GetShellServices().MessageBox(m_hWnd, text, "Error", MB_ICONERROR);
}

HRESULT CMainDlg::PrepareDiscOrDevices(CCnvTask* task, CCnvManagerBase* manager, bool& refused)
{
    refused = false;
    if (task->m_kind == TaskKindDvd) {
        CDvdCnvManager* dvd = dynamic_cast<CDvdCnvManager*>(manager);
        if (!dvd)
            return E_NOINTERFACE;
        if (task->m_dvdTitle == 0) {
            CDvdTitlesDlg dlg(task);
            if (dlg.DoModal(::GetActiveWindow()) != IDOK || task->m_dvdTitle == 0) {
                refused = true;
                return S_FALSE;
            }
        }
        BuildDvdTitleOutputPath(task);
        dvd->m_dvdTitle = task->m_dvdTitle;
        dvd->m_dvdAudio = static_cast<LCID>(task->m_dvdAudio);
        dvd->m_dvdSubpicture = static_cast<LCID>(task->m_dvdSubpicture);
        dvd->m_dvdChapter = task->m_dvdChapter;
        // The dialog copied the chosen title's picture and sound into the task.
        dvd->m_mediaInfo = task->m_mediaInfo;
        const HRESULT hr = dvd->PrepareDVDConvert(task->m_srcFile.c_str(), task->m_dstFile.c_str());
        if (SUCCEEDED(hr))
            task->m_dstFile = dvd->m_dstFile;
        return hr;
    }
    CDevCnvManager* capture = dynamic_cast<CDevCnvManager*>(manager);
    if (!capture)
        return E_NOINTERFACE;
    HRESULT hr = capture->InitFilterGraph();
    if (FAILED(hr))
        return hr;
    CDeviceSelDlg dlg(capture);
    if (dlg.DoModal(::GetActiveWindow()) != IDOK) {
        refused = true;
        return S_FALSE;
    }
    hr = capture->PrepareConvert(task->m_dstFile.c_str());
    if (SUCCEEDED(hr))
        task->m_dstFile = capture->m_dstFile;
    return hr;
}

void CMainDlg::StartConversion(bool selectedOnly)
{
    // A running conversion's manager must not be replaced under it.
    if (g_TaskList.m_pCurrentTask)
        return;
    CWaitCursor wait;
    m_bSelectedOnly = selectedOnly;

    CCnvTask* task = nullptr;
    if (selectedOnly) {
        CCnvTask* selected = m_taskList.GetTaskAt(m_taskList.GetSelectedRow());
        if (selected && selected->GetState() == TaskReady)
            task = selected;
    }
    if (!task)
        task = g_TaskList.FindTaskByState(TaskReady);
    if (!task)
        return;

    // A failed preparation reports the time it took, not the last conversion's.
    m_dwStartTick = GetShellServices().TickCount();
    m_hrFailed = S_OK;
    HRESULT hr = g_TaskList.CreateConverter(task);
    CCnvManagerBase* manager = g_TaskList.m_pConverter;
    if (SUCCEEDED(hr) && !manager)
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        manager->SetEventHandler(this);
        // The live picture goes to the preview area: the resizer draws into the manager's
        // preview window; the owner is for a renderer's window.
        HWND preview = GetDlgItem(IDC_MAIN_PREVIEW);
        // The area starts black: a conversion without pictures (sound only) draws nothing
        // there, and the last one's final picture must not stand for it.
        ::InvalidateRect(preview, nullptr, TRUE);
        manager->SetVideoOwner(preview);
        manager->m_hPreviewWnd = preview;
        ::GetClientRect(preview, &manager->m_rcPreview);

        if (task->m_kind == TaskKindDvd || task->m_kind == TaskKindCapture) {
            bool refused = false;
            hr = PrepareDiscOrDevices(task, manager, refused);
            if (refused) {
                // The user turned the title or device choice down: the task stays ready.
                g_TaskList.ReleaseCurrent();
                return;
            }
        } else if (CCnvManager* file = dynamic_cast<CCnvManager*>(manager)) {
            hr = file->PrepareFileConvert(task->m_srcFile.c_str(), task->m_dstFile.c_str());
            if (SUCCEEDED(hr)) {
                // The manager may have claimed a numbered name beside an existing file.
                task->m_dstFile = file->m_dstFile;
                // Audio only: nothing to pace, so the graph runs as fast as the filters go.
                if (!file->m_cnvParams.videoEnabled && file->m_pMediaFilter)
                    file->m_pMediaFilter->SetSyncSource(nullptr);
                file->SeekToStart();
                file->ApplyFilterSettings(true);
            }
        } else {
            hr = E_NOINTERFACE;
            KV_PROGRESS("the file task's manager is no file manager: 0x%08X",
                      static_cast<unsigned>(hr));
        }
        if (SUCCEEDED(hr))
            hr = manager->Run();
    }

    if (SUCCEEDED(hr)) {
        task->m_state = TaskConverting;
        m_taskList.UpdateTaskRowOf(task);
        m_taskList.SelectTaskRow(task);
        m_dwStartTick = GetShellServices().TickCount();
        ::SetTimer(m_hWnd, kProgressTimer, kProgressIntervalMs, nullptr);
        UpdateCommandUI();
        return;
    }

    KV_PROGRESS("%s could not be converted: 0x%08X", task->m_srcFile.c_str(),
              static_cast<unsigned>(hr));
    if (selectedOnly)
        ShowConversionError(hr);
    // The end goes the way of every end: through the stop notification, which finishes the
    // task - as failed, with the code, since m_hrFailed is set.
    m_hrFailed = hr;
    if (g_TaskList.m_pConverter && g_TaskList.m_pCurrentTask == task)
        StopCurrentConversion(true);
    if (g_TaskList.m_pCurrentTask == task) {
        // No manager, or one whose handler is gone: finish it here.
        OnConvertDone(false);
    } else if (g_TaskList.m_pCurrentTask == nullptr && task->GetState() == TaskReady) {
        // The task never became current (no manager could be made for it).
        g_TaskList.m_pCurrentTask = task;
        OnConvertDone(false);
    }
    m_hrFailed = S_OK;
}

void CMainDlg::OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    CCnvManagerBase* manager = g_TaskList.m_pConverter;
    switch (eventCode) {
    case EC_COMPLETE:
        if (manager)
            manager->Close();
        OnConvertDone(true);
        break;
    case EC_USERABORT: {
        // Outside our own Stop this is a conversion that reached its range's stop.
        const bool rangeEnd = !m_bStopping;
        if (manager)
            manager->Close();
        OnConvertDone(rangeEnd);
        break;
    }
    case EC_ERRORABORT:
        // A conversion that broke off is a failure with the graph's code, not a finished one.
        if (SUCCEEDED(m_hrFailed))
            m_hrFailed = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
        if (manager)
            manager->Close();
        OnConvertDone(false);
        m_hrFailed = S_OK;
        break;
    default:
        if (manager && g_TaskList.m_pCurrentTask && g_TaskList.m_pCurrentTask->m_kind == TaskKindDvd)
            manager->OnDvdEvent(eventCode, param1, param2);
        break;
    }
}

void CMainDlg::OnConvertDone(bool succeeded)
{
    CCnvTask* task = g_TaskList.m_pCurrentTask;
    if (!task)
        return;
    ::KillTimer(m_hWnd, kProgressTimer);
    m_dwStartTick = GetShellServices().TickCount() - m_dwStartTick;

    g_TaskList.m_pCurrentTask = nullptr;
    task->m_elapsedMs = m_dwStartTick;
    std::string status;
    if (FAILED(m_hrFailed)) {
        task->m_succeeded = 0;
        task->m_hrError = m_hrFailed;
        task->SetState(TaskFailed);
        status = BuildFailedText(task->m_kind, task->m_srcFile, ErrorText(m_hrFailed));
    } else {
        task->m_succeeded = succeeded ? 1 : 0;
        task->SetState(TaskDone);
        status = BuildFinishedText(task->m_kind, task->m_srcFile, m_dwStartTick);
    }
    SetStatusText(status.c_str());
    OnTaskSelChanged();

    if (m_bClosing)
        return;
    if (g_TaskList.FindTaskByState(TaskReady)) {
        if (GetOptionStore()->GetDWORD("AutoCnv", 1) != 0 && !m_bSelectedOnly)
            PostMessageA(m_hWnd, WM_CONVERT_NEXT, 0, 0);
        return;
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
    if (!m_bClosing && !m_bSelectedOnly && !g_TaskList.m_pCurrentTask)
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
    CCnvManagerBase* manager = g_TaskList.m_pConverter;
    CCnvTask* task = g_TaskList.m_pCurrentTask;
    if (!manager || !task || !manager->IsRunning()) {
        ::KillTimer(m_hWnd, kProgressTimer);
        return;
    }
    const int percent = manager->GetProgressPercent();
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
    // takes it from the manager on every tick.
    if (task->m_kind == TaskKindDvd && task->m_mediaInfo.duration <= 0) {
        const REFERENCE_TIME duration = manager->GetDuration();
        task->m_mediaInfo.duration = duration;
        const CDvdCnvManager* dvd = dynamic_cast<const CDvdCnvManager*>(manager);
        if (duration >= 2 && row >= 0 && dvd) {
            char title[64];
            std::snprintf(title, sizeof title, "DVD Title - %ld/%ld", static_cast<long>(dvd->m_dvdTitle),
                          static_cast<long>(dvd->m_dvdTitleCount));
            m_taskList.SetItemText(row, TLC_SOURCE, title);
            m_taskList.SetItemText(row, TLC_DURATION, FormatDuration(duration).c_str());
            m_taskList.Invalidate();
        }
    }

    std::string text;
    manager->GetProgressText(text);
    std::string status;
    if (task->m_kind == TaskKindCapture && !text.empty()) {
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
    // The task is taken before Stop: the end of this conversion may let the next one start,
    // and that one's output must be left alone.
    const std::string output = task->m_dstFile;
    StopCurrentConversion(true);
    if (!output.empty() && PathAttributes(output) != INVALID_FILE_ATTRIBUTES && !DeletePath(output))
        KV_PROGRESS("DeleteFile(%s) failed: %lu", output.c_str(), GetLastError());
    task->m_state = TaskFailed;
    task->m_hrError = kCancelledByUser;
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
        if (g_TaskList.m_pConverter && g_TaskList.m_pCurrentTask == task)
            CancelConversion(task);
        break;
    case TaskDone:
        GetShellServices().OpenFolderAndSelect(task->m_dstFile.c_str());
        break;
    case TaskFailed:
        ShowConversionError(task->m_hrError);
        break;
    default:
        break;
    }
}

bool CMainDlg::ConfirmCloseDuringConversion()
{
    CCnvTask* task = g_TaskList.m_pCurrentTask;
    if (!task || !g_TaskList.m_pConverter)
        return true;
    const int answer = GetShellServices().MessageBox(
        m_hWnd, "A video is being converted.<br>Stop the conversion and exit? The unfinished output file will be deleted.",
        "Confirm", MB_YESNO | MB_ICONQUESTION);
    // The box ran a message loop: the conversion may have ended meanwhile.
    if (answer != IDYES)
        return false;
    m_bClosing = true;
    if (g_TaskList.m_pCurrentTask == task)
        CancelConversion(task);
    return true;
}
