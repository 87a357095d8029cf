#include "ListsHost.h"

#include "app/engine/tasks/CnvTaskList.h"
#include "tests/support/WindowShotPng.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

bool Greenish(COLORREF c) { return GetGValue(c) > GetRValue(c) + 60 && GetGValue(c) > GetBValue(c) + 60; }
bool Reddish(COLORREF c) { return GetRValue(c) > GetGValue(c) + 80 && GetRValue(c) > GetBValue(c) + 80; }
bool Bluish(COLORREF c) { return GetBValue(c) > GetRValue(c) + 80 && GetBValue(c) > GetGValue(c) + 40; }
bool Orange(COLORREF c) { return GetRValue(c) > 120 && GetGValue(c) > 50 && GetRValue(c) > GetGValue(c) + 40 && GetBValue(c) < 80; }
bool Dark(COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; }
bool ProgressGreen(COLORREF c) { return c == RGB(74, 160, 74); }

// Rows in three states with their icons, and the parameter grid beside them, as one picture.
TEST(ListsShotTest, RowsInThreeStatesAndTheParameterGrid)
{
    g_ProfileList.LoadAll();
    ASSERT_FALSE(g_ProfileList.IsEmpty());
    const struct {
        const char* source;
        CnvTaskState state;
    } sources[] = {
        {"C:\\videos\\holiday.avi", TaskConverting},
        {"C:\\videos\\birthday.avi", TaskDone},
        {"C:\\videos\\broken.avi", TaskFailed},
        {"C:\\videos\\next.avi", TaskReady},
    };
    for (const auto& s : sources) {
        CCnvTask* task = g_TaskList.AddTask(g_ProfileList.GetAt(0), s.source, "C:\\");
        ASSERT_NE(nullptr, task);
        task->SetState(s.state);
        task->SetSucceeded(s.state == TaskDone);
    }

    CListsHost host;
    ASSERT_TRUE(host.Open());
    host.tasks.InitColumns();
    host.tasks.ReloadRows();
    host.tasks.SetItemText(0, TLC_STATUS, "40");  // the timer's first tick
    host.params.BuildItems();
    host.params.ShowParams(g_TaskList.GetAt(0));
    SetFocus(host);  // no row focus frame over the pictures
    host.Repaint();

    CWindowShot shot;
    ASSERT_TRUE(shot.Capture(host));
    EXPECT_TRUE(shot.SavePng("shots/task_and_param_lists.png"));

    // A list cell in the host's client coordinates.
    auto cell = [&](int row, int column) {
        RECT rc = {};
        EXPECT_TRUE(host.tasks.GetCellRect(row, column, rc));
        MapWindowPoints(host.tasks, host, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    // Each state's icon in its first column.
    const struct {
        int row;
        std::function<bool(COLORREF)> colour;
        const char* what;
    } icons[] = {
        {0, Bluish, "converting"},
        {1, Greenish, "done"},
        {2, Reddish, "failed"},
        {3, Orange, "waiting"},
    };
    for (const auto& icon : icons)
        EXPECT_GE(shot.Count(cell(icon.row, TLC_STATE), icon.colour), 20) << icon.what;
    // The badge colours stay in their own rows.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b) {
                EXPECT_LT(shot.Count(cell(b, TLC_STATE), icons[a].colour), 5) << icons[a].what << " in row " << b;
            }
    // The converting row's bar, 40 % filled from the left.
    const RECT status = cell(0, TLC_STATUS);
    RECT left = status, right = status;
    left.right = status.left + (status.right - status.left) * 3 / 10;
    right.left = status.left + (status.right - status.left) * 6 / 10;
    EXPECT_GE(shot.Count(left, ProgressGreen), 20);
    EXPECT_EQ(0, shot.Count(right, ProgressGreen));
    // "Done" in green, "Failed" in red, and the source names in dark text.
    EXPECT_GE(shot.Count(cell(1, TLC_STATUS), [](COLORREF c) { return GetGValue(c) > 100 && GetRValue(c) < 60; }), 10);
    EXPECT_GE(shot.Count(cell(2, TLC_STATUS), [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 60; }), 10);
    EXPECT_GE(shot.Count(cell(1, TLC_SOURCE), Dark), 10);

    // The grid: names and values written in its rows.
    RECT grid;
    GetWindowRect(host.params, &grid);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&grid), 2);
    RECT width;
    ASSERT_TRUE(host.params.GetItemRect(host.params.FindByData(PID_WIDTH), width));
    MapWindowPoints(host.params, host, reinterpret_cast<POINT*>(&width), 2);
    RECT value = width;
    value.left = grid.left + host.params.GetNameWidth() + 2;
    RECT name = width;
    name.right = grid.left + host.params.GetNameWidth() - 2;
    // The first profile (the table's AVI) keeps the source's width: its value reads "0".
    EXPECT_GE(shot.Count(value, Dark), 4);
    EXPECT_GE(shot.Count(name, Dark), 10);

    host.DestroyWindow();
    while (g_TaskList.GetCount()) {
        g_TaskList.GetAt(0)->SetState(TaskReady);
        ASSERT_TRUE(g_TaskList.RemoveAt(0));
    }
}

}  // namespace
