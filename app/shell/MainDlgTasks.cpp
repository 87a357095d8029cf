// Task commands of the main window: adding files, a DVD or the capture devices, removing,
// moving and resetting tasks, the task list's and parameter list's notifications, the
// information panel and its links, and the parse threads' state messages.
#include "app/shell/MainDlg.h"

#include <algorithm>
#include <vector>

#include "app/engine/tasks/CnvTaskList.h"
#include "app/engine/graph/FilterCategoryList.h"
#include "app/services/HResultText.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ShellServices.h"
#include "app/shell/TaskInfoText.h"
#include "app/shell/dialogs/DvdTitlesDlg.h"
#include "app/shell/dialogs/VSettingsDlg.h"
#include "app/shell/WaitCursor.h"
#include "platform/atl/PathText.h"

namespace {

const char kVideoFilter[] =
    "Video Files\0*.avi; *.dat; *.vbr; *.mpeg; *.mpg; *.mp1; *.mp2; *.vob; *.wmv; *.asf; *.rm; *.rmvb; *.mov; "
    "*.3gp; *.mp4; *.mkv; *.flv; *.swf\0All Files (*.*)\0*.*\0";

// -1 when the file does not exist.
int64_t FileSizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideFromPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsDirectory(const std::string& path)
{
    const DWORD attributes = PathAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

CCnvTask* CMainDlg::AddTask(const char* path)
{
    CWaitCursor wait;
    ExchangeOutFolder(true);
    CCnvProfile* profile = GetSelectedProfile();
    if (!profile)
        return nullptr;
    CCnvTask* task = g_TaskList.AddTask(profile, path, m_strOutFolder.c_str());
    if (!task)
        return nullptr;
    task->SetNotifyWindow(m_hWnd);
    task->SetState(TaskParsing);
    // The invitation to add files is answered; it comes back when the list is empty again.
    SetStatusText("");
    m_taskList.ReloadRows();
    m_taskList.SelectTaskRow(task);
    task->StartParseThread();
    return task;
}

LRESULT CMainDlg::OnAddFiles(WORD, WORD, HWND, BOOL&)
{
    std::vector<char> buffer(4096, '\0');
    const std::string initial = GetMruStore()->ReadString("LastOpenFolder", ".\\");
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = kVideoFilter;
    ofn.nFilterIndex = m_addFilterIndex;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = initial.c_str();
    ofn.lpstrTitle = "Add Video files";
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetShellServices().GetOpenFileName(&ofn))
        return 0;
    m_addFilterIndex = ofn.nFilterIndex;

    // Several files come as the folder, then the names, each NUL-ended, then an empty name.
    // A single file is one path; it may well have no extension, so the dialog's extension
    // offset cannot tell the two apart, but the NUL after the first string can.
    const std::string first = buffer.data();
    const char* next = buffer.data() + first.size() + 1;
    std::string lastFolder;
    if (*next) {
        lastFolder = first;
        // A drive's root comes with its backslash already.
        const std::string folder = !first.empty() && first.back() == '\\' ? first : first + "\\";
        for (; *next; next += strlen(next) + 1)
            AddTask((folder + next).c_str());
    } else {
        AddTask(first.c_str());
        const size_t slash = first.find_last_of("\\/");
        lastFolder = slash == std::string::npos ? first : first.substr(0, slash);
    }
    GetMruStore()->WriteString("LastOpenFolder", lastFolder.c_str());
    return 0;
}

LRESULT CMainDlg::OnAddDvd(WORD, WORD, HWND, BOOL&)
{
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const std::string folder = std::string(1, drive) + ":\\VIDEO_TS";
        if (IsDirectory(folder)) {
            AddTask(folder.c_str());
            return 0;
        }
    }
    GetShellServices().MessageBox(m_hWnd, "No DVD video disc could be found!", "Error", MB_ICONERROR);
    return 0;
}

LRESULT CMainDlg::OnAddCapture(WORD, WORD, HWND, BOOL&)
{
    // A capture task without a device to record from could never convert: say so, as Add
    // DVD does for a missing disc, instead of adding it. A fresh enumeration of the two
    // categories, so the device list a running capture holds stays as it is.
    CFilterCategoryList video(CLSID_VideoInputDeviceCategory);
    CFilterCategoryList audio(CLSID_AudioInputDeviceCategory);
    if (video.GetCount() == 0 && audio.GetCount() == 0) {
        GetShellServices().MessageBox(m_hWnd, "No capture device could be found!", "Error", MB_ICONERROR);
        return 0;
    }
    AddTask(kCaptureSourceText);
    return 0;
}

void CMainDlg::RemoveSelected()
{
    ::SetFocus(m_taskList.m_hWnd);
    const std::vector<int> rows = m_taskList.GetSelectedItems();
    if (rows.empty()) {
        GetShellServices().Beep(0xFFFFFFFF);
        return;
    }
    std::vector<CCnvTask*> tasks;
    for (int row : rows)
        if (CCnvTask* task = m_taskList.GetTaskAt(row))
            tasks.push_back(task);
    for (CCnvTask* task : tasks) {
        const int index = g_TaskList.IndexOf(task);
        if (index < 0)
            continue;
        const CnvTaskState state = task->GetState();
        if (state == TaskParsing || state == TaskConverting || !g_TaskList.RemoveAt(static_cast<size_t>(index)))
            GetShellServices().Beep(0xFFFFFFFF);
    }
    m_taskList.ReloadRows();
    if (m_taskList.GetItemCount() > 0)
        m_taskList.SelectItem(0, true);
    else
        OnTaskSelChanged();
}

LRESULT CMainDlg::OnRemove(WORD, WORD, HWND, BOOL&)
{
    RemoveSelected();
    return 0;
}

LRESULT CMainDlg::OnMoveUp(WORD, WORD, HWND, BOOL&)
{
    std::vector<int> rows = m_taskList.GetSelectedItems();
    std::sort(rows.begin(), rows.end());
    if (rows.empty() || rows.front() == 0) {
        GetShellServices().Beep(0xFFFFFFFF);
        return 0;
    }
    for (int row : rows)
        g_TaskList.Swap(static_cast<size_t>(row), static_cast<size_t>(row - 1));
    m_taskList.ReloadRows();
    for (int row : rows)
        m_taskList.SelectItem(row - 1, false);
    return 0;
}

LRESULT CMainDlg::OnMoveDown(WORD, WORD, HWND, BOOL&)
{
    std::vector<int> rows = m_taskList.GetSelectedItems();
    std::sort(rows.rbegin(), rows.rend());
    if (rows.empty() || rows.front() == m_taskList.GetItemCount() - 1) {
        GetShellServices().Beep(0xFFFFFFFF);
        return 0;
    }
    for (int row : rows)
        g_TaskList.Swap(static_cast<size_t>(row), static_cast<size_t>(row + 1));
    m_taskList.ReloadRows();
    for (int row : rows)
        m_taskList.SelectItem(row + 1, false);
    return 0;
}

LRESULT CMainDlg::OnReset(WORD, WORD, HWND, BOOL&)
{
    // Only a finished task goes back to waiting: a parsing or converting one still has a
    // thread or a graph working on it (the tray's double click arrives here unasked).
    if (m_taskList.GetSelectedCount() != 1)
        return 0;
    CCnvTask* task = GetSingleSelectedTask();
    if (!task)
        return 0;
    const CnvTaskState state = task->GetState();
    if (state == TaskDone || state == TaskFailed)
        task->SetState(TaskReady);
    else
        GetShellServices().Beep(0xFFFFFFFF);
    return 0;
}

CCnvTask* CMainDlg::GetSingleSelectedTask() const
{
    const std::vector<int> rows = m_taskList.GetSelectedItems();
    if (rows.size() != 1)
        return nullptr;
    return m_taskList.GetTaskAt(rows.front());
}

LRESULT CMainDlg::OnTaskListNotify(int, LPNMHDR pnmh, BOOL&)
{
    switch (static_cast<int>(pnmh->code)) {
    case LCN_SELECTED:
        OnTaskSelChanged();
        break;
    case LCN_RIGHTCLICK:
        if (m_taskList.GetSelectedCount() > 0)
            TrackPopupAtCursor(IDR_TASK_MENU);
        break;
    case LCN_MODIFIED: {
        const NMLISTCTRL* nm = reinterpret_cast<const NMLISTCTRL*>(pnmh);
        const int row = m_taskList.GetSelectedRow();
        CCnvTask* task = m_taskList.GetTaskAt(row);
        const char* name = nm->text;
        if (!task || !name)
            break;
        // A task under analysis keeps its profile: the thread decides its next state.
        if (task->GetState() == TaskParsing || task->GetState() == TaskConverting) {
            m_taskList.UpdateTaskRow(row, true);
            break;
        }
        CCnvProfile* profile = g_ProfileList.FindByName(name);
        if (profile && task->GetName() != profile->GetName()) {
            task->ApplyProfile(*profile);
            m_taskList.UpdateTaskRow(row, true);
            OnTaskSelChanged();
        }
        break;
    }
    case LCN_DBLCLICK:
        OnTaskDoubleClick();
        break;
    case LCN_HYPERLINK:
        OnActionLink();
        break;
    case LCN_DELETE:
        RemoveSelected();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CMainDlg::OnParamListNotify(int, LPNMHDR pnmh, BOOL&)
{
    const NMPROPERTYITEM* nm = reinterpret_cast<const NMPROPERTYITEM*>(pnmh);
    if (!nm->prop)
        return 0;
    if (static_cast<int>(pnmh->code) == PIN_SELCHANGED) {
        m_helpPanel.SetText(m_paramList.GetItemHelp(nm->prop).c_str());
    } else if (static_cast<int>(pnmh->code) == PIN_ITEMCHANGED) {
        const std::vector<int> rows = m_taskList.GetSelectedItems();
        if (rows.empty()) {
            if (CCnvProfile* profile = GetSelectedProfile())
                m_paramList.ApplyItem(profile, nm->prop);
        } else if (CCnvTask* task = m_taskList.GetTaskAt(rows.front())) {
            m_paramList.ApplyItem(task, nm->prop);
            // The panel's sizes and estimate follow the block just changed.
            if (rows.size() == 1)
                UpdateTaskInfo(task);
        }
    }
    return 0;
}

void CMainDlg::OnTaskSelChanged()
{
    const int selected = m_taskList.GetSelectedCount();
    const int count = m_taskList.GetItemCount();
    EnableWindow(m_paramList.m_hWnd, selected == 1 || count == 0);
    if (selected == 1) {
        if (CCnvTask* task = GetSingleSelectedTask()) {
            m_paramList.ShowParams(task);
            m_strOutFolder = task->GetOutputFolder();
            ExchangeOutFolder(false);
            UpdateTaskInfo(task);
        }
    } else {
        UpdateTaskInfo(nullptr);
    }
    // With the list empty the parameters are the profile box's again, whatever task was
    // shown last.
    if (count == 0) {
        if (CCnvProfile* profile = GetSelectedProfile())
            m_paramList.ShowParams(profile);
        SetStatusText("Please add files or DVD to convert");
    }
    UpdateCommandUI();
}

void CMainDlg::UpdateTaskInfo(CCnvTask* task)
{
    if (!task) {
        m_infoPanel.SetText("");
        return;
    }
    TaskInfoSource info;
    info.kind = task->GetKind();
    info.srcFile = task->GetSourceFile();
    info.dstFile = task->GetOutputFile();
    const int64_t size = FileSizeOf(task->GetOutputFile());
    info.dstExists = size >= 0;
    info.params = task->Params();
    info.media = task->GetMediaInfo();
    std::string html = BuildTaskInfoHead(info);
    m_infoPanel.SetText(html.c_str());
    const bool finished = task->GetState() == TaskDone && info.dstExists;
    html += BuildTaskInfoSizeLine(info, finished ? size : -1);
    m_infoPanel.SetText(html.c_str());
}

LRESULT CMainDlg::OnInfoLink(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const char* msg = reinterpret_cast<const char*>(lParam);
    CCnvTask* task = GetSingleSelectedTask();
    if (!msg || !task)
        return 0;
    const std::string link = msg;
    if (link == "playsrc")
        GetShellServices().ShellOpen(m_hWnd, "open", task->GetSourceFile().c_str());
    else if (link == "playdst")
        GetShellServices().ShellOpen(m_hWnd, "open", task->GetOutputFile().c_str());
    else if (link == "changedst")
        ChangeOutputFile(task);
    return 0;
}

void CMainDlg::OpenTaskSettings(CCnvTask* task)
{
    if (task->GetKind() == TaskKindDvd) {
        // A disc's title comes first; the output is named after it.
        CDvdTitlesDlg titles(task);
        if (titles.DoModal(GetActiveWindow()) != IDOK || task->GetDvdTitle() == 0)
            return;
        task->BuildDvdTitleOutputPath();
        m_taskList.UpdateTaskRowOf(task);
        UpdateTaskInfo(task);
    }
    CVSettingsDlg dlg(task);
    dlg.DoModal(GetActiveWindow());
}

void CMainDlg::ChangeOutputFile(CCnvTask* task)
{
    // A new name of the output type only: the link later opens what is chosen here, so
    // neither an existing file of another type nor "All files" may be picked.
    const std::string ext = GetFileTypeExtension(task->Params().fileType);
    if (ext.empty())
        return;
    std::string filter = ext + " file (*." + ext + ")";
    filter.push_back('\0');
    filter += "*." + ext;
    filter.push_back('\0');
    filter.push_back('\0');
    char path[MAX_PATH] = {};
    lstrcpynA(path, task->GetOutputFile().c_str(), MAX_PATH);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = ext.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetShellServices().GetSaveFileName(&ofn))
        return;
    const std::string chosen = path;
    const size_t dot = chosen.find_last_of('.');
    const size_t slash = chosen.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        lstrcmpiA(chosen.substr(dot + 1).c_str(), ext.c_str()) != 0) {
        GetShellServices().MessageBox(m_hWnd, ("The output file must be a ." + ext + " file.").c_str(), "Error",
                                      MB_ICONERROR);
        return;
    }
    task->SetOutputFile(chosen);
    UpdateTaskInfo(task);
}

LRESULT CMainDlg::OnTaskState(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The task may have left the list since the message was posted.
    CCnvTask* task = g_TaskList.FindNotifiedTask(wParam, lParam);
    if (!task)
        return 0;
    if (task->GetState() == TaskParseFailed) {
        std::string error;
        HResultText(error, task->GetError());
        char text[2048];
        snprintf(text, sizeof text,
                 "A problem occurred while reading \"%s\",<br>it will not be added to the task list!<br><br>"
                 "Error: <font color=red>%s</font>",
                 task->GetSourceFile().c_str(), error.c_str());
        GetShellServices().MessageBox(m_hWnd, text, "Error", MB_ICONERROR);
        // The box ran a message loop: look the task up again before removing it.
        task = g_TaskList.FindNotifiedTask(wParam, lParam);
        if (task) {
            m_taskList.SelectTaskRow(task);
            RemoveSelected();
        }
    } else {
        const int row = m_taskList.FindTaskRow(task);
        m_taskList.UpdateTaskRowOf(task);
        if (row >= 0 && m_taskList.IsSelected(row))
            UpdateTaskInfo(task);
    }
    UpdateCommandUI();
    return 0;
}
