// The ordered list of tasks the user sees, with the driver that converts them one at a time.
// Lives on the user-interface thread.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "app/engine/tasks/CnvDriver.h"
#include "app/engine/tasks/CnvTask.h"

class CCnvManagerBase;

class CCnvTaskList {
public:
    CCnvTaskList() : m_driver(*this) {}
    // Frees the tasks; the driver deletes a manager still there. Analyses still running are
    // asked to give up and waited for, up to the exit wait limit; a task whose thread still
    // runs after that is left alive rather than freed under its thread.
    ~CCnvTaskList();
    CCnvTaskList(const CCnvTaskList&) = delete;
    CCnvTaskList& operator=(const CCnvTaskList&) = delete;

    // A new task at the end, or null when an argument is null: kind from the source text,
    // the profile applied (so the task is ready, without a message). An empty output folder
    // is accepted; the output path then falls back to the source's folder.
    CCnvTask* AddTask(const CCnvProfile* profile, const char* srcFile, const char* outFolder);

    CCnvTask* FindTaskByState(CnvTaskState state) const;
    int CountTasksByState(CnvTaskState state) const;

    // The conversions of this list: the running manager and the task it converts.
    CCnvDriver& Driver() { return m_driver; }
    const CCnvDriver& Driver() const { return m_driver; }
    // Deletes the current manager; the current task stays.
    void Cleanup() { m_driver.DeleteConverter(); }

    size_t GetCount() const { return m_tasks.size(); }
    // Null out of range.
    CCnvTask* GetAt(size_t index) const { return index < m_tasks.size() ? m_tasks[index].get() : nullptr; }
    // The position of the task, -1 when it is not in the list.
    int IndexOf(const CCnvTask* task) const;
    // Frees the task at the position. Refused (false, nothing changed) for a task that is
    // parsing or converting, or whose parse thread still runs.
    bool RemoveAt(size_t index);
    bool CanRemove(const CCnvTask* task) const;
    // Exchanges two positions; false when either is out of range.
    bool Swap(size_t first, size_t second);

    // The task a WM_TASKSTATE names, or null when that task has left the list (its address
    // alone may by now belong to another task, so the id must match too).
    CCnvTask* FindNotifiedTask(WPARAM wParam, LPARAM lParam) const;

    // Waits until no task of this list has a running parse thread; false after timeoutMs.
    bool WaitForParseThreads(DWORD timeoutMs) const;
    // How long the destructor waits for running analyses (10 s unless set).
    void SetExitWaitLimit(DWORD ms) { m_exitWaitMs = ms; }

    using Storage = std::vector<std::unique_ptr<CCnvTask>>;
    Storage::const_iterator begin() const { return m_tasks.begin(); }
    Storage::const_iterator end() const { return m_tasks.end(); }

private:
    Storage m_tasks;
    CCnvDriver m_driver;
    DWORD m_exitWaitMs = 10000;
};

extern CCnvTaskList g_TaskList;

// The manager for a task kind (the file manager for every kind but DVD and capture), with
// the parameter block and source description copied in, handed out through manager; E_NOTIMPL
// with *manager null when the kind has no manager yet. DestroyCnvManager deletes one through
// its virtual destructor.
[[nodiscard]] HRESULT CreateCnvManager(CnvTaskKind kind, const CnvParams& params, const CnvMediaInfo& mediaInfo,
                                       CCnvManagerBase** manager);
void DestroyCnvManager(CCnvManagerBase* manager);

// What the driver makes its managers with: CreateCnvManager unless a test put its own in (a
// file task's manager must then still be a CCnvManager). Null restores CreateCnvManager; the
// previous factory is returned.
using CnvManagerFactory = HRESULT (*)(CnvTaskKind kind, const CnvParams& params, const CnvMediaInfo& mediaInfo,
                                      CCnvManagerBase** manager);
CnvManagerFactory SetCnvManagerFactory(CnvManagerFactory factory);
CnvManagerFactory GetCnvManagerFactory();
