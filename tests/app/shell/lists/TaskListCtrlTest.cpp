/*
 * Runs the task list control in a host window against the global task and profile lists. The tests
 * add tasks in chosen states, load them with ReloadRows and read the cells back; a later change to
 * a task reaches its row's cells only through an update call. Mouse clicks, selection and dropped
 * files are checked by what the host receives. The global task list outlives each test, so the
 * fixture empties it, and the column widths live in the registry, so the widths test restores the
 * defaults.
 */
#include "ListsHost.h"

#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/RegistryStore.h"

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kConverting = RGB(128, 128, 0);

// An option's value straight from the registry (the option store caches), -1 when missing.
long long StoredOption(const char* name)
{
    // Goes past the option store, whose cache could hide a value that was never written.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0;
    // The call takes the buffer size from here. A value longer than four bytes makes it fail,
    // which counts as missing.
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type counts as missing too. The wide return type keeps -1 apart from
    // every DWORD, 0xFFFFFFFF included.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(value) : -1;
}

// Results are ignored on purpose of use: a key or value that is not there already is the state the
// caller wants.
void DeleteOption(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

// Runs first in this program, before anything has read the width options into the cache.
TEST(TaskListWidthsTest, DefaultWidthsAreWrittenAndChangedWidthsComeBack)
{
    // With the options gone, InitColumns has nothing stored to read and must fall back on its
    // defaults.
    for (const char* name : CTaskListCtrl::kWidthOptions)
        DeleteOption(name);

    // In column order, the same order as kWidthOptions and the titles below.
    const int defaults[] = {20, 140, 130, 60, 145, 55};
    {
        CListsHost host;
        ASSERT_TRUE(host.Open());
        // Writes the defaults to the registry at once: the loop below finds them there while the
        // window is still open.
        host.tasks.InitColumns();
        ASSERT_EQ(6, host.tasks.GetColumnCount());
        const char* titles[] = {"", "Source file", "Convert profile", "Duration", "Status", "..."};
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(defaults[column], host.tasks.GetColumnWidth(column)) << column;
            EXPECT_EQ(defaults[column], StoredOption(CTaskListCtrl::kWidthOptions[column])) << column;
            EXPECT_EQ(titles[column], host.tasks.GetColumnTitle(column));
        }
        // The user drags two borders; the widths are saved as the list goes.
        host.tasks.SetColumnWidth(1, 210);
        host.tasks.SetColumnWidth(4, 99);
        // The changed widths are saved as the window goes, so the registry is read only after
        // this.
        host.DestroyWindow();
    }
    EXPECT_EQ(210, StoredOption("tlcolw_1"));
    EXPECT_EQ(99, StoredOption("tlcolw_4"));
    // A column nobody moved keeps its default in the registry.
    EXPECT_EQ(20, StoredOption("tlcolw_0"));

    {
        CListsHost host;
        ASSERT_TRUE(host.Open());
        host.tasks.InitColumns();
        // The new control has taken over the widths the first one saved.
        EXPECT_EQ(210, host.tasks.GetColumnWidth(1));
        EXPECT_EQ(99, host.tasks.GetColumnWidth(4));
        EXPECT_EQ(55, host.tasks.GetColumnWidth(5));
        // Put the defaults back for whatever runs next in this prefix.
        for (int column = 0; column < 6; ++column)
            host.tasks.SetColumnWidth(column, defaults[column]);
        host.DestroyWindow();
    }
    // Confirms that the defaults were saved again when the second window closed, since the stored
    // widths outlast this program.
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(defaults[column], StoredOption(CTaskListCtrl::kWidthOptions[column]));
}

// Each test gets its own window but shares the global lists with the others.
class TaskListCtrlTest : public ::testing::Test {
protected:
    // The profiles are loaded once for all tests of this fixture, which only read them.
    static void SetUpTestSuite() { g_ProfileList.LoadAll(); }
    void SetUp() override
    {
        // Two profiles are needed: one test adds a task with profile 1 to tell it from the default
        // 0.
        ASSERT_GT(g_ProfileList.GetCount(), 1u);
        ASSERT_TRUE(m_host.Open());
        m_host.tasks.InitColumns();
    }
    void TearDown() override
    {
        // The window goes first because its rows hold pointers to the tasks that are removed next.
        m_host.DestroyWindow();
        while (g_TaskList.GetCount()) {
            g_TaskList.GetAt(0)->SetState(TaskReady);
            // The assertion also ends the loop: if a removal failed and the count stayed the same,
            // the loop would never finish.
            ASSERT_TRUE(g_TaskList.RemoveAt(0));
        }
    }
    // The task stays in g_TaskList, and TearDown removes it, so callers must not delete the
    // pointer. A failed add is recorded and returned as null.
    CCnvTask* Add(const char* source, CnvTaskState state, size_t profile = 0)
    {
        CCnvTask* task = g_TaskList.AddTask(g_ProfileList.GetAt(profile), source, "C:\\");
        EXPECT_NE(nullptr, task);
        if (task)
            task->SetState(state);
        return task;
    }
    const CListCell& Cell(int row, int column)
    {
        const CListCell* cell = m_host.tasks.GetCell(row, column);
        EXPECT_NE(nullptr, cell) << row << "," << column;
        // Static because the function returns a reference; a local cell would be gone by the time
        // the caller reads it. A missing cell thus reads as a default one after the failure is
        // recorded.
        static const CListCell none;
        return cell ? *cell : none;
    }

    CListsHost m_host;
};

TEST_F(TaskListCtrlTest, RowsShowTheirTasksByState)
{
    // One task for each state. The order of adding is the row order, and the table and the fixed
    // row numbers below depend on it.
    CCnvTask* parsing = Add("C:\\videos\\parsing clip.avi", TaskParsing);
    CCnvTask* ready = Add("C:\\videos\\ready.avi", TaskReady, 1);
    CCnvTask* converting = Add("C:\\videos\\converting.avi", TaskConverting);
    CCnvTask* done = Add("D:\\done.mp4", TaskDone);
    done->SetSucceeded(true);
    CCnvTask* failed = Add("C:\\failed.avi", TaskFailed);
    CnvMediaInfo readyInfo = ready->GetMediaInfo();
    // Ten million units make a second here: 3725 seconds times 10000000, shown as 01:02:05.
    readyInfo.duration = 37250000000LL;  // 1 h 2 min 5 s
    ready->SetMediaInfo(readyInfo);
    m_host.tasks.ReloadRows();
    ASSERT_EQ(5, m_host.tasks.GetItemCount());
    // Reloading also leaves the keyboard focus in the list.
    EXPECT_EQ(m_host.tasks.m_hWnd, GetFocus());

    // The profile is locked while a task is parsing or converting and free in the other three
    // states. A converting row starts with an empty status text, because its cell is a progress
    // bar.
    const struct {
        CCnvTask* task;
        const char* source;
        int image;
        const char* stateTip;
        const char* status;
        int statusKind;
        const char* action;
        int actionKind;
        const char* actionTip;
        bool profileLocked;
    } rows[] = {
        {parsing, "parsing clip.avi", TLI_WAITING, "Parsing", "Parsing video...", ITEM_FORMAT_NONE, " - ",
         ITEM_FORMAT_NONE, "", true},
        {ready, "ready.avi", TLI_WAITING, "Waiting for convert", " - ", ITEM_FORMAT_NONE, "Settings",
         ITEM_FORMAT_HYPERLINK, "Output video settings", false},
        {converting, "converting.avi", TLI_CONVERTING, "Converting", "", ITEM_FORMAT_PROGRESS, "Cancel",
         ITEM_FORMAT_HYPERLINK, "Stop convert and delete output file?", true},
        {done, "done.mp4", TLI_DONE, "Converted", "Done", ITEM_FORMAT_NONE, "Open", ITEM_FORMAT_HYPERLINK,
         "Open converted video in file browser", false},
        {failed, "failed.avi", TLI_FAILED, "Failed to convert", "Failed", ITEM_FORMAT_NONE, "...",
         ITEM_FORMAT_HYPERLINK, "View error information", false},
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(rows[row].source);
        EXPECT_EQ(rows[row].task, m_host.tasks.GetTaskAt(row));
        // The row's data is the task pointer itself, which ties a row to its task.
        EXPECT_EQ(reinterpret_cast<DWORD_PTR>(rows[row].task), m_host.tasks.GetItemData(row));
        EXPECT_EQ(rows[row].source, Cell(row, TLC_SOURCE).text);
        EXPECT_EQ(rows[row].image, Cell(row, TLC_STATE).image);
        EXPECT_EQ(rows[row].stateTip, Cell(row, TLC_STATE).tooltip);
        EXPECT_EQ(rows[row].status, Cell(row, TLC_STATUS).text);
        EXPECT_EQ(rows[row].statusKind, Cell(row, TLC_STATUS).kind);
        EXPECT_EQ("", Cell(row, TLC_STATUS).tooltip);
        EXPECT_EQ(rows[row].action, Cell(row, TLC_ACTION).text);
        EXPECT_EQ(rows[row].actionKind, Cell(row, TLC_ACTION).kind);
        EXPECT_EQ(rows[row].actionTip, Cell(row, TLC_ACTION).tooltip);

        const CListCell& profile = Cell(row, TLC_PROFILE);
        EXPECT_EQ(ITEM_FORMAT_DROPDOWN, profile.kind);
        // Tests the one bit, so other flags on the cell do not matter.
        EXPECT_EQ(rows[row].profileLocked, (profile.flags & ITEM_FLAGS_READ_ONLY) != 0);
        EXPECT_EQ(rows[row].task->GetName(), profile.text);
        // The loop below indexes both lists with one counter, so a difference in size has to stop
        // the test here.
        ASSERT_EQ(g_ProfileList.GetCount(), profile.choices.size());
        for (size_t i = 0; i < profile.choices.size(); ++i)
            EXPECT_EQ(g_ProfileList.GetAt(i)->GetName(), profile.choices[i]);
        for (int column = 0; column < TLC_COUNT; ++column)
            EXPECT_EQ(GetSysColor(COLOR_WINDOW), Cell(row, column).bkColor) << column;
    }
    EXPECT_EQ(g_ProfileList.GetAt(1)->GetName(), Cell(1, TLC_PROFILE).text);
    EXPECT_EQ("01:02:05", Cell(1, TLC_DURATION).text);
    EXPECT_EQ("00:00:00", Cell(0, TLC_DURATION).text);
    // Compares the whole value: the progress cell carries this flag and no other.
    EXPECT_EQ(ITEM_FLAGS_PROGRESS_ALWAYS, Cell(2, TLC_STATUS).flags);

    // Colours: a parsing row all grey; a converting row olive but for its link.
    for (int column = 0; column < TLC_COUNT; ++column)
        EXPECT_EQ(kGrey, Cell(0, column).textColor) << column;
    // Stops before the action column, whose link keeps its blue even in a converting row.
    for (int column = 0; column < TLC_ACTION; ++column)
        EXPECT_EQ(kConverting, Cell(2, column).textColor) << column;
    EXPECT_EQ(RGB(0, 0, 255), Cell(2, TLC_ACTION).textColor);
    EXPECT_EQ(RGB(165, 42, 42), Cell(1, TLC_PROFILE).textColor);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), Cell(1, TLC_SOURCE).textColor);
    EXPECT_EQ(RGB(0, 0, 255), Cell(1, TLC_ACTION).textColor);
    EXPECT_EQ(RGB(0, 150, 0), Cell(3, TLC_STATUS).textColor);
    EXPECT_EQ(RGB(200, 0, 0), Cell(4, TLC_STATUS).textColor);
    // A task the user stopped is done without success: its "Done" must not read as one.
    done->SetSucceeded(false);
    // SetSucceeded changes only the task; this call finds the task's row and sets its cells anew.
    m_host.tasks.UpdateTaskRowOf(done);
    EXPECT_EQ(RGB(200, 120, 0), Cell(3, TLC_STATUS).textColor);
    done->SetSucceeded(true);
    m_host.tasks.UpdateTaskRowOf(done);
    EXPECT_EQ(RGB(0, 150, 0), Cell(3, TLC_STATUS).textColor);

    // A row goes from parsing to ready: its link and colours come back.
    parsing->SetState(TaskReady);
    // The update has to undo what parsing set, not just add to it: the read-only flag must be
    // cleared and the plain action cell must become a link again.
    m_host.tasks.UpdateTaskRowOf(parsing);
    EXPECT_EQ("Settings", Cell(0, TLC_ACTION).text);
    EXPECT_EQ(ITEM_FORMAT_HYPERLINK, Cell(0, TLC_ACTION).kind);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), Cell(0, TLC_SOURCE).textColor);
    EXPECT_EQ(0u, Cell(0, TLC_PROFILE).flags & ITEM_FLAGS_READ_ONLY);
}

TEST_F(TaskListCtrlTest, SourcesOfDvdAndCaptureTasks)
{
    // The folder name is recognised in either letter case, and the drive letter is shown as it was
    // written.
    Add("E:\\VIDEO_TS", TaskReady);
    Add("e:\\video_ts", TaskReady);
    Add("Capture Source", TaskReady);
    m_host.tasks.ReloadRows();
    EXPECT_EQ("DVD Video (E:)", Cell(0, TLC_SOURCE).text);
    EXPECT_EQ("DVD Video (e:)", Cell(1, TLC_SOURCE).text);
    EXPECT_EQ("Capture Source", Cell(2, TLC_SOURCE).text);

    // A converting capture task keeps a text status: nothing to measure.
    g_TaskList.GetAt(2)->SetState(TaskConverting);
    // Set before the update to show that the update leaves the running text in place instead of
    // replacing it with a bar.
    m_host.tasks.SetItemText(2, TLC_STATUS, "00:00:07");
    m_host.tasks.UpdateTaskRow(2, true);
    EXPECT_EQ(ITEM_FORMAT_NONE, Cell(2, TLC_STATUS).kind);
    EXPECT_EQ("00:00:07", Cell(2, TLC_STATUS).text);
}

TEST_F(TaskListCtrlTest, AConvertingRowsProfileCannotBeChanged)
{
    // Row 0 may be edited and row 1 may not, which is what the row == 0 comparison below relies
    // on.
    Add("C:\\a.avi", TaskReady);
    Add("C:\\b.avi", TaskConverting);
    m_host.tasks.ReloadRows();
    m_host.Repaint();
    for (int row = 0; row < 2; ++row) {
        RECT rc;
        ASSERT_TRUE(m_host.tasks.GetCellRect(row, TLC_PROFILE, rc));
        // The middle of the cell, in the list's own client coordinates, packed the way mouse
        // messages carry it.
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        // A click on the cell opens its choices where it may.
        SendMessageA(m_host.tasks, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(m_host.tasks, WM_LBUTTONUP, 0, at);
        CListsHost::Pump();
        EXPECT_EQ(row == 0, m_host.tasks.GetEditor() != nullptr) << row;
        if (HWND editor = m_host.tasks.GetEditor())
            m_host.Key(editor, VK_ESCAPE);
        // True for both rows: Escape has closed the first one's editor, and the second one never
        // had any.
        EXPECT_EQ(nullptr, m_host.tasks.GetEditor());
    }
    // Opening the choices and leaving them with Escape is not reported as a change.
    EXPECT_EQ(0, m_host.Count(LCN_MODIFIED));
}

TEST_F(TaskListCtrlTest, FindSelectAndTheRowsOutsideTheList)
{
    CCnvTask* first = Add("C:\\1.avi", TaskReady);
    CCnvTask* second = Add("C:\\2.avi", TaskConverting);
    m_host.tasks.ReloadRows();
    EXPECT_EQ(1, m_host.tasks.FindTaskRow(second));
    EXPECT_EQ(-1, m_host.tasks.FindTaskRow(nullptr));
    EXPECT_EQ(1, m_host.tasks.FindConvertingRow());
    // No row is updated after this, so the next search shows that FindConvertingRow goes by the
    // task's present state and not by what the cells say.
    second->SetState(TaskDone);
    EXPECT_EQ(-1, m_host.tasks.FindConvertingRow());
    EXPECT_EQ(nullptr, m_host.tasks.GetTaskAt(-1));
    // With two rows, 2 is the first index past the end.
    EXPECT_EQ(nullptr, m_host.tasks.GetTaskAt(2));

    // Rows out of range are ignored; a row without a task keeps what it has.
    m_host.tasks.UpdateTaskRow(-1, true);
    m_host.tasks.UpdateTaskRow(5, true);
    // Added straight to the list, so there is no task behind this row.
    const int bare = m_host.tasks.AddItem("bare");
    m_host.tasks.SetItemText(bare, TLC_STATUS, "untouched");
    m_host.tasks.UpdateTaskRow(bare, true);
    EXPECT_EQ("untouched", Cell(bare, TLC_STATUS).text);
    // Taken out again so that only the two task rows remain for the selection checks.
    m_host.tasks.DeleteItem(bare);

    // Selecting reports once through the kit; selecting the only selected row again
    // reports again, as if it had changed.
    m_host.notices.clear();
    m_host.tasks.SelectTaskRow(second);
    ASSERT_EQ(1, m_host.Count(LCN_SELECTED));
    EXPECT_EQ(std::vector<int>{1}, m_host.tasks.GetSelectedItems());
    m_host.tasks.SelectTaskRow(second);
    ASSERT_EQ(2, m_host.Count(LCN_SELECTED));
    EXPECT_EQ(1, m_host.notices.back().row);
    // The notice carries the task pointer as the row's data, so a receiver need not look the task
    // up by row.
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(second), m_host.notices.back().data);
    m_host.tasks.SelectTaskRow(first);
    // Moving the selection from one row to another adds a single notice; the row losing it does
    // not add a second.
    EXPECT_EQ(3, m_host.Count(LCN_SELECTED));
    EXPECT_EQ(std::vector<int>{0}, m_host.tasks.GetSelectedItems());
    // A task the list does not show changes nothing.
    CCnvTask stranger;
    // This task was never added to g_TaskList, so no row matches its pointer, and the count stays
    // at 3.
    m_host.tasks.SelectTaskRow(&stranger);
    m_host.tasks.UpdateTaskRowOf(&stranger);
    EXPECT_EQ(3, m_host.Count(LCN_SELECTED));
}

// A drop handle as the shell makes one: DROPFILES with one ANSI path.
HDROP MakeDrop(const char* path)
{
    const size_t length = std::strlen(path);
    // The two extra bytes hold the path's terminator and the empty string that ends the list of
    // files. GHND clears the memory, so both are already zero, and so is fWide, which marks the
    // path as ANSI.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + length + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the structure to the first path, which is copied directly
    // behind it.
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = POINT{10, 10};
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path, length);
    GlobalUnlock(memory);
    // The handle is returned, not the locked address; whoever receives it has to release it with
    // DragFinish.
    return static_cast<HDROP>(memory);
}

TEST_F(TaskListCtrlTest, DroppedFilesGoToTheParentUnchanged)
{
    HDROP drop = MakeDrop("C:\\dropped.avi");
    // The last argument is an arbitrary marker that shows whether the second message parameter is
    // passed on as well.
    SendMessageA(m_host.tasks, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0x1234);
    EXPECT_TRUE(m_host.drops.empty());  // posted, not sent
    CListsHost::Pump();
    ASSERT_EQ(1u, m_host.drops.size());
    // The very same handle arrives, not a copy of the drop.
    EXPECT_EQ(reinterpret_cast<WPARAM>(drop), m_host.drops[0].first);
    EXPECT_EQ(0x1234, m_host.drops[0].second);
    char name[MAX_PATH] = {};
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(1u, DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
    DragQueryFileA(drop, 0, name, sizeof name);
    EXPECT_STREQ("C:\\dropped.avi", name);
    // The control and the host only pass the handle along, so the test releases it, after its last
    // query.
    DragFinish(drop);
}

}  // namespace
