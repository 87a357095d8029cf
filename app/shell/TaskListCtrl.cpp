/*
 * Shows the conversion tasks as list rows and keeps each row's cells in step with its task's
 * state. Attach comes first, then InitColumns, then ReloadRows, which fills the rows in the order
 * of g_TaskList. A row's item data is a plain pointer to a task that g_TaskList holds, so the rows
 * must be reloaded when tasks are removed or reordered. Later state changes go through
 * UpdateTaskRow, which resets a row and then applies the look of the state. Column widths are read
 * from the option store and written back when the window goes.
 */
#include "app/shell/TaskListCtrl.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/DurationText.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ShellIconIds.h"

// Indexed by column number, like kDefaultWidths and kColumns. Moving a column means changing all
// three, and widths already stored would then apply to a different column.
const char* const CTaskListCtrl::kWidthOptions[TLC_COUNT] = {"tlcolw_0", "tlcolw_1", "tlcolw_2",
                                                             "tlcolw_3", "tlcolw_4", "tlcolw_5"};
const int CTaskListCtrl::kDefaultWidths[TLC_COUNT] = {20, 140, 130, 60, 145, 55};

namespace {

struct ColumnRow {
    const char* title;
    int kind;
    int align;
};

// The kind is the column's starting format; UpdateTaskRow sets the profile, status and action
// formats again for each row.
const ColumnRow kColumns[TLC_COUNT] = {
    {"", ITEM_FORMAT_NONE, LVCFMT_LEFT},
    {"Source file", ITEM_FORMAT_NONE, LVCFMT_LEFT},
    {"Convert profile", ITEM_FORMAT_DROPDOWN, LVCFMT_LEFT},
    {"Duration", ITEM_FORMAT_NONE, LVCFMT_LEFT},
    {"Status", ITEM_FORMAT_NONE, LVCFMT_CENTER},
    {"...", ITEM_FORMAT_HYPERLINK, LVCFMT_CENTER},
};

// Icons of the row image list, as images 0 to 4.
const int kStateIcons[] = {IDI_TASK_WAITING, IDI_TASK_CONVERTING, IDI_TASK_FAILED, IDI_TASK_DONE,
                           IDI_TASK_CONVERTING2};

constexpr COLORREF kProfileText = RGB(165, 42, 42);
constexpr COLORREF kLinkText = RGB(0, 0, 255);
constexpr COLORREF kParsingText = RGB(128, 128, 128);
constexpr COLORREF kConvertingText = RGB(128, 128, 0);
constexpr COLORREF kDoneText = RGB(0, 150, 0);
// A task done without success (stopped by the user): its file holds what was converted, but
// the row must not read like a success.
constexpr COLORREF kStoppedText = RGB(200, 120, 0);
constexpr COLORREF kFailedText = RGB(200, 0, 0);

// What a row shows in a state: icon, its tooltip, status text (null: left as it is, the
// progress timer writes it) and colour, and the action cell's text and tooltip.
struct RowLook {
    CnvTaskState state;
    int image;
    const char* stateTip;
    const char* status;
    COLORREF statusColour;
    const char* action;
    const char* actionTip;
};

// CLR_NONE means that WriteLook leaves the status colour alone. The images follow the order of
// kStateIcons, because InitColumns adds the icons in that order.
const RowLook kRowLooks[] = {
    {TaskParsing, TLI_WAITING, "Parsing", "Parsing video...", CLR_NONE, " - ", ""},
    {TaskReady, TLI_WAITING, "Waiting for convert", " - ", CLR_NONE, "Settings", "Output video settings"},
    {TaskConverting, TLI_CONVERTING, "Converting", nullptr, CLR_NONE, "Cancel", "Stop convert and delete output file?"},
    {TaskDone, TLI_DONE, "Converted", "Done", kDoneText, "Open", "Open converted video in file browser"},
    {TaskFailed, TLI_FAILED, "Failed to convert", "Failed", kFailedText, "...", "View error information"},
};

// Searches by state, so the order of the table does not matter. A state without an entry gives
// null, and UpdateTaskRow then leaves the row with its default colours and its old status text.
const RowLook* LookOf(CnvTaskState state)
{
    for (const RowLook& look : kRowLooks)
        if (look.state == state)
            return &look;
    return nullptr;
}

// Writes only what differs from the defaults, so UpdateTaskRow must have reset the row's formats,
// colours and tooltips first.
void WriteLook(CListCtrl& list, int row, const RowLook& look, CnvTaskKind kind)
{
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    list.SetItemImage(row, TLC_STATE, look.image);
    list.SetItemToolTip(row, TLC_STATE, look.stateTip);
    if (look.status)
        list.SetItemText(row, TLC_STATUS, look.status);
    if (look.statusColour != CLR_NONE)
        list.SetItemColours(row, TLC_STATUS, window, look.statusColour);
    list.SetItemText(row, TLC_ACTION, look.action);
    list.SetItemToolTip(row, TLC_ACTION, look.actionTip);

    if (look.state == TaskParsing) {
        // There is nothing to open or cancel yet, so the action cell stops being a link, and the
        // grey below also covers the profile and link colours.
        list.SetItemFormat(row, TLC_ACTION, ITEM_FORMAT_NONE);
        for (int column = 0; column < TLC_COUNT; ++column)
            list.SetItemColours(row, column, window, kParsingText);
    } else if (look.state == TaskConverting) {
        // A capture has no length to measure against: its status stays text.
        if (kind != TaskKindCapture)
            list.SetItemFormat(row, TLC_STATUS, ITEM_FORMAT_PROGRESS, ITEM_FLAGS_PROGRESS_ALWAYS);
        // Stops before the action column, so "Cancel" keeps its link colour.
        for (int column = 0; column < TLC_ACTION; ++column)
            list.SetItemColours(row, column, window, kConvertingText);
    }
}

std::string SourceText(const CCnvTask& task)
{
    switch (task.GetKind()) {
    case TaskKindDvd: {
        char text[64];
        // The first two characters are the drive: "D:\VIDEO_TS" shows as "DVD Video (D:)".
        std::snprintf(text, sizeof text, "DVD Video (%s)", task.GetSourceFile().substr(0, 2).c_str());
        return text;
    }
    case TaskKindCapture:
        return "Capture Source";
    default: {
        // Either slash ends the folder part, so "C:\clips/a.avi" shows as "a.avi". A name without
        // a slash is shown whole.
        const size_t slash = task.GetSourceFile().find_last_of("\\/");
        return slash == std::string::npos ? task.GetSourceFile() : task.GetSourceFile().substr(slash + 1);
    }
    }
}

// Collected anew at each row update, so a renamed or added profile reaches a row's list only when
// that row is next updated.
std::vector<std::string> ProfileNames()
{
    std::vector<std::string> names;
    for (const auto& profile : g_ProfileList)
        names.push_back(profile->GetName());
    return names;
}

}  // namespace

CTaskListCtrl::CTaskListCtrl() : m_hook(*this) {}

CTaskListCtrl::~CTaskListCtrl()
{
    // If the window was destroyed first, the hook's OnDestroy has already saved the widths.
    // Otherwise they are saved here, and the image list is taken from the control before it is
    // destroyed below, so the control never holds a dead handle.
    if (m_hWnd && IsWindow(m_hWnd)) {
        SaveColumnWidths();
        SetImageList(nullptr);
    }
    m_hook.Unsubclass();
    if (m_images)
        ImageList_Destroy(m_images);
}

bool CTaskListCtrl::Attach(HWND hWnd)
{
    // The hook goes on first; if that fails, the base class is not attached and the object stays
    // without a window.
    if (!hWnd || !m_hook.Subclass(hWnd))
        return false;
    CListCtrl::Attach(hWnd);
    return true;
}

void CTaskListCtrl::InitColumns()
{
    // Created once and kept for the object's life, so a repeated call does not leak a second list.
    if (!m_images) {
        m_images = ImageList_Create(16, 16, ILC_COLOR32, 5, 1);
        HINSTANCE module = GetModuleHandleA(nullptr);
        for (int id : kStateIcons) {
            auto icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
            // The image list keeps its own copy of the picture, so the loaded icon is destroyed
            // straight after.
            ImageList_AddIcon(m_images, icon);
            if (icon)
                DestroyIcon(icon);
        }
    }
    SetImageList(m_images);
    COptionStore* options = GetOptionStore();
    for (int column = 0; column < TLC_COUNT; ++column) {
        const int width = static_cast<int>(options->GetDWORD(kWidthOptions[column], kDefaultWidths[column]));
        AddColumn(kColumns[column].title, width, kColumns[column].align, kColumns[column].kind);
    }
}

void CTaskListCtrl::SaveColumnWidths()
{
    // A control that goes away before its columns were added must not overwrite the stored widths.
    if (GetColumnCount() < TLC_COUNT)
        return;
    COptionStore* options = GetOptionStore();
    for (int column = 0; column < TLC_COUNT; ++column)
        options->SetDWORD(kWidthOptions[column], static_cast<DWORD>(GetColumnWidth(column)));
}

void CTaskListCtrl::ReloadRows()
{
    SetFocus(m_hWnd);
    DeleteAllItems();
    for (const auto& task : g_TaskList) {
        // The row is added empty with only its task pointer, which UpdateTaskRow then reads to
        // fill the cells. Repainting is left to the single Invalidate after the loop.
        const int row = AddItem("", -1, reinterpret_cast<DWORD_PTR>(task.get()));
        UpdateTaskRow(row, false);
    }
    Invalidate();
}

// Rebuilds the row from nothing but the task, so it can be called after any state change. The
// order matters: default formats and colours first, then the look of the state, then the colour
// for a stopped task. A row number out of range is ignored.
void CTaskListCtrl::UpdateTaskRow(int row, bool repaint)
{
    CCnvTask* task = GetTaskAt(row);
    if (!task)
        return;
    const CnvTaskState state = task->GetState();

    SetItemText(row, TLC_SOURCE, SourceText(*task).c_str());
    SetItemText(row, TLC_DURATION, FormatDuration(task->GetMediaInfo().duration).c_str());

    // The profile cannot change under a running conversion, nor under a running analysis
    // (a new profile would make the task ready before its analysis ended).
    const bool profileLocked = state == TaskConverting || state == TaskParsing;
    SetItemFormat(row, TLC_PROFILE, ITEM_FORMAT_DROPDOWN, profileLocked ? ITEM_FLAGS_READ_ONLY : ITEM_FLAGS_NONE,
                  ProfileNames());
    SetItemText(row, TLC_PROFILE, task->GetName().c_str());

    // Column 4 keeps its text (a converting row shows it until the first progress tick).
    SetItemFormat(row, TLC_STATUS, ITEM_FORMAT_NONE);
    SetItemFormat(row, TLC_ACTION, ITEM_FORMAT_HYPERLINK);

    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
    // The whole row gets the system colours first, which clears the grey or olive of an earlier
    // state. The profile and action colours must follow, or this loop would wipe them out.
    for (int column = 0; column < TLC_COUNT; ++column)
        SetItemColours(row, column, window, windowText);
    SetItemColours(row, TLC_PROFILE, window, kProfileText);
    SetItemColours(row, TLC_ACTION, window, kLinkText);
    // Cleared so that a state without a look does not keep the previous state's tooltip.
    SetItemToolTip(row, TLC_STATUS, "");
    SetItemToolTip(row, TLC_ACTION, "");

    // A failed analysis keeps what the row showed.
    if (const RowLook* look = LookOf(state)) {
        WriteLook(*this, row, *look, task->GetKind());
        // Comes after WriteLook, which has just set the green of a finished task. Only the colour
        // changes: the row still says "Done" and offers "Open".
        if (state == TaskDone && !task->GetSucceeded())
            SetItemColours(row, TLC_STATUS, window, kStoppedText);
    }
    if (repaint)
        Invalidate();
}

void CTaskListCtrl::UpdateTaskRowOf(const CCnvTask* task)
{
    const int row = FindTaskRow(task);
    if (row >= 0)
        UpdateTaskRow(row, true);
}

// If the row is already the only one selected, there is no selection change to make, so the parent
// is sent the notice directly. A task without a row is ignored.
void CTaskListCtrl::SelectTaskRow(const CCnvTask* task)
{
    const int row = FindTaskRow(task);
    if (row < 0)
        return;
    if (GetSelectedCount() == 1 && IsSelected(row))
        SendSelectionNotice(row);
    else
        SelectItem(row, true);
}

void CTaskListCtrl::SendSelectionNotice(int row)
{
    // The record lives on the stack, which works because SendMessageA returns only after the
    // parent has handled it. Subitem and point are -1 because no click lies behind this notice.
    NMLISTCTRL nm = {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd));
    nm.hdr.code = static_cast<UINT>(LCN_SELECTED);
    nm.iItem = row;
    nm.iSubItem = -1;
    nm.pt = POINT{-1, -1};
    nm.itemData = GetItemData(row);
    SendMessageA(GetParent(m_hWnd), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

CCnvTask* CTaskListCtrl::GetTaskAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    // The pointer is returned as stored, without checking that the task is still in g_TaskList.
    return reinterpret_cast<CCnvTask*>(GetItemData(row));
}

int CTaskListCtrl::FindTaskRow(const CCnvTask* task) const
{
    // A null task is refused first, because it would match a row whose item data is 0. The search
    // compares addresses and does not read the task.
    if (!task)
        return -1;
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (GetItemData(row) == reinterpret_cast<DWORD_PTR>(task))
            return row;
    return -1;
}

// Counts positions in g_TaskList, not rows, so the result is a row number only while the rows
// follow that order. With several converting tasks, the first one is returned.
int CTaskListCtrl::FindConvertingRow() const
{
    int index = 0;
    for (const auto& task : g_TaskList) {
        if (task->GetState() == TaskConverting)
            return index;
        ++index;
    }
    return -1;
}

LRESULT CTaskListCtrl::CHook::OnDropFiles(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // Files dropped on the list are passed to the parent. The drop handle in wParam goes with the
    // message, so the parent has to release it with DragFinish.
    PostMessageA(GetParent(m_hWnd), WM_DROPFILES, wParam, lParam);
    return 0;
}

LRESULT CTaskListCtrl::CHook::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The widths are read while the columns still exist. Setting bHandled to FALSE then lets the
    // control do its own cleanup.
    m_owner.SaveColumnWidths();
    bHandled = FALSE;
    return 0;
}

int CTaskListCtrl::GetSelectedRow() const
{
    // The focus can rest on a row that is not selected, so it counts only when selected too. With
    // rows 2 and 4 selected and the focus on 4, the result is 4; with the focus on 3, it is the
    // first row GetSelectedItems lists.
    const int focus = GetFocusItem();
    if (focus >= 0 && IsSelected(focus))
        return focus;
    const std::vector<int> rows = GetSelectedItems();
    return rows.empty() ? -1 : rows.front();
}
