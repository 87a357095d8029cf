// What the task tests share: a real top-level window that records every WM_TASKSTATE with
// what the task looked like when it arrived, a message pump with a deadline, the run's log
// text and counting of its lines.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/engine/tasks/CnvTask.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "tests/support/MessagePump.h"

namespace kvtest {

// One WM_TASKSTATE as the window saw it.
struct TaskStateNote {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool found = false;               // the list still held the task
    CnvTaskState state = TaskParsing; // read at receipt (when found)
    HRESULT error = S_OK;
    bool parseRunning = false;
};

class CTaskStateWindow {
public:
    explicit CTaskStateWindow(const CCnvTaskList* list);
    ~CTaskStateWindow();
    CTaskStateWindow(const CTaskStateWindow&) = delete;
    CTaskStateWindow& operator=(const CTaskStateWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    const std::vector<TaskStateNote>& Notes() const { return m_notes; }
    // The notes about one task id, in arrival order.
    std::vector<TaskStateNote> NotesFor(uint32_t id) const;
    // Also WM_USER+1 posts, to show that a loop dispatched them.
    int PokesSeen() const { return m_pokes; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    const CCnvTaskList* m_list;
    HWND m_hwnd = nullptr;
    std::vector<TaskStateNote> m_notes;
    int m_pokes = 0;
};


// Starts a fresh log (the data folder's "\\LOG\\Kinovar.log") and reads it back.
void RestartLog();
std::string ReadLogText();
// How many times part occurs in text.
int CountOf(const std::string& text, const std::string& part);

// A task made the way the shell makes one: added, told its window, set parsing, started.
CCnvTask* AddAndStartTask(CCnvTaskList& list, const CCnvProfile& profile, const std::string& source,
                          const std::string& outFolder, HWND window);

}  // namespace kvtest
