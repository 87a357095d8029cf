// Runs the conversions of a task list one at a time. It owns the running manager: makes the
// one for the task to convert, prepares and runs its graph, stops or cancels it when asked,
// closes it on the graph's end, finishes the task with its result and says whether the next
// ready task follows. The window that shows the conversion hands in its event handler, its
// preview area and a host that answers the choices only the user can make; it reads the
// progress from here and never holds a manager itself.
//
// Everything runs on the user-interface thread. A conversion ends inside the manager's own
// frames (its event pump, or its Stop with notification), so the next manager is never made
// from there: NextStep says whether one follows, and the caller starts it once those frames
// have returned.
#pragma once

#include <windows.h>

#include <string>

#include "app/engine/tasks/CnvTask.h"

class CCnvManagerBase;
class CCnvTaskList;
class CDSGraphEventHandler;
class ICnvPrepareHost;

// What follows the end of a conversion.
enum class CnvNextStep {
    StartNext,  // a ready task is left and the option AutoCnv lets it follow on its own
    Wait,       // ready tasks are left for the user to start
    AllDone,    // no task is left to convert
};

class CCnvDriver {
public:
    explicit CCnvDriver(CCnvTaskList& tasks) : m_tasks(tasks) {}
    // Deletes a manager still there.
    ~CCnvDriver();
    CCnvDriver(const CCnvDriver&) = delete;
    CCnvDriver& operator=(const CCnvDriver&) = delete;

    // The task being prepared or converted; null when idle.
    CCnvTask* GetCurrentTask() const { return m_current; }
    bool IsBusy() const { return m_current != nullptr; }
    bool HasManager() const { return m_manager != nullptr; }
    // A manager whose graph has not stopped yet: the user's Stop applies.
    bool CanStop() const;

    // The task to convert next: preferred when it is ready, else the first ready task of the
    // list; null when none is ready.
    CCnvTask* PickTask(CCnvTask* preferred) const;

    // Makes the task current with the manager of its kind, hands the manager the handler and
    // the preview area, lets it prepare the task (asking the host) and runs the graph; a graph
    // that runs makes the task converting (without a message). S_FALSE when the user turned a
    // choice down: nothing is current and the task stays ready. A failure leaves the task
    // current (with its manager, if one was made) for Abandon.
    [[nodiscard]] HRESULT Start(CCnvTask* task, CDSGraphEventHandler* handler, HWND preview, ICnvPrepareHost& host);
    // The user's stop: the file keeps what was converted; the handler is told at once.
    void Stop();
    // The graph stops at once and the handler gets EC_USERABORT; the output this conversion
    // created goes when the graph closes.
    void Cancel();
    // The user's cancel of the running task: the conversion is cancelled and its output file
    // removed, even one the option Overwrite let it replace, since the writer had begun on
    // it; then the task fails with ERROR_CANCELLED (without a message).
    void CancelTask(CCnvTask* task);
    // Tears the graph down once its end has been reported; the output's fate is settled here.
    void CloseGraph();

    // Ends a task's conversion: its time and result stored, TaskFailed with the code when
    // failure is one, else TaskDone (each with its message). The task is no longer current;
    // a task that never became current (no manager could be made for it) ends the same way.
    void FinishTask(CCnvTask* task, HRESULT failure, bool succeeded, DWORD elapsedMs);
    // After FinishTask: what follows. selectedOnly holds back the next task.
    CnvNextStep NextStep(bool selectedOnly) const;

    // Progress of the running graph.
    bool IsRunning() const;
    int GetProgressPercent() const;
    std::string GetProgressText() const;
    // A DVD task learns its length only once the navigator plays it: until then each call
    // stores the manager's duration in the task. True when the length is known now, with the
    // title being converted and the disc's title count.
    bool UpdateTitleLength(REFERENCE_TIME& duration, LONG& title, LONG& titleCount);
    // Graph events other than the ends, for a DVD task's playback control.
    void OnPlaybackEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);

    // Deletes the manager and forgets the current task.
    void ReleaseCurrent();
    // Deletes the current manager, creates the one for the task's kind with the task's
    // parameter block and source description, and makes the task current. A kind without a
    // manager yet, or a task whose analysis still runs, leaves no manager and no current
    // task and returns the code.
    [[nodiscard]] HRESULT CreateConverter(CCnvTask* task);
    // Deletes the current manager; the current task stays.
    void DeleteConverter();
    // The task list frees a task: it is no longer current.
    void ForgetTask(const CCnvTask* task);

    // The running manager, for tests that look into its graph; the shell asks the driver.
    CCnvManagerBase* GetManagerForTest() const { return m_manager; }

private:
    CCnvTaskList& m_tasks;
    CCnvManagerBase* m_manager = nullptr;  // owned, deleted through DestroyCnvManager
    CCnvTask* m_current = nullptr;         // not owned
};
