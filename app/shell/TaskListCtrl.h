// The main window's task list (control 1024): one row per task of g_TaskList in list order,
// with its state icon, source, profile, duration, status and an action link. The list kit's
// control set up for tasks: six columns whose widths live in the options "tlcolw_0" to
// "tlcolw_5", rows written from the task each carries as item data, and dropped files handed
// on to the parent window.
#pragma once

#include <windows.h>

#include "platform/atl/DialogImpl.h"
#include "platform/widgets/ListCtrl.h"

class CCnvTask;

// Task list columns.
enum TaskListColumn : int {
    TLC_STATE = 0,
    TLC_SOURCE = 1,
    TLC_PROFILE = 2,
    TLC_DURATION = 3,
    TLC_STATUS = 4,
    TLC_ACTION = 5,
    TLC_COUNT = 6,
};

// Images of the rows' state icons, in the order the image list holds them.
enum TaskListImage : int {
    TLI_WAITING = 0,     // icon 223
    TLI_CONVERTING = 1,  // icon 225
    TLI_FAILED = 2,      // icon 226
    TLI_DONE = 3,        // icon 228
    TLI_CONVERTING2 = 4, // icon 227, the other frame of the converting animation
};

class CTaskListCtrl : public CListCtrl {
public:
    CTaskListCtrl();
    // Saves the column widths when the list window still exists (it normally saves them
    // itself as it is destroyed).
    ~CTaskListCtrl();
    CTaskListCtrl(const CTaskListCtrl&) = delete;
    CTaskListCtrl& operator=(const CTaskListCtrl&) = delete;

    // Takes over a "ListCtrl" window (the dialog's control 1024).
    bool Attach(HWND hWnd);

    // The row image list and the six columns, widths from the options (a missing option is
    // written with its default). Once, after Attach.
    void InitColumns();
    // Focus to the list, then one row per task of g_TaskList, each written by UpdateTaskRow.
    void ReloadRows();
    // Writes a row from its task; rows out of range and rows without a task are left alone.
    void UpdateTaskRow(int row, bool repaint);
    void UpdateTaskRowOf(const CCnvTask* task);
    // Makes the task's row the only selected one; when it already is, reports LCN_SELECTED
    // to the parent as if the selection had changed.
    void SelectTaskRow(const CCnvTask* task);
    // The row's task; null for -1 and rows out of range.
    CCnvTask* GetTaskAt(int row) const;
    int FindTaskRow(const CCnvTask* task) const;
    // The position in g_TaskList of the first converting task, or -1.
    int FindConvertingRow() const;
    // The focused row when it is selected, else the first selected row, else -1.
    int GetSelectedRow() const;
    // Writes the widths of the six columns to "tlcolw_0".."tlcolw_5".
    void SaveColumnWidths();

    HIMAGELIST GetImageList() const { return m_images; }

    // Option names and default widths of the columns.
    static const char* const kWidthOptions[TLC_COUNT];
    static const int kDefaultWidths[TLC_COUNT];

private:
    // Sees the list's messages before the kit: dropped files go to the parent, and the
    // widths are saved before the kit's window goes.
    class CHook : public CSubclassedWindow {
    public:
        explicit CHook(CTaskListCtrl& owner) : m_owner(owner) {}
        BEGIN_MSG_MAP(CHook)
            MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
            MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        END_MSG_MAP()

    private:
        LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
        LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
        CTaskListCtrl& m_owner;
    };

    void SendSelectionNotice(int row);

    CHook m_hook;
    HIMAGELIST m_images = nullptr;
};
