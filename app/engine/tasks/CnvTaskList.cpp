/*
 * Keeps the conversion tasks in order and decides when one may be freed. Tasks enter through
 * AddTask with their profile applied and leave through RemoveAt or the destructor, neither of
 * which frees one whose parse thread runs. Lookups hand out borrowed pointers, which stay valid
 * when the vector grows or is reordered because it holds owning pointers, not the tasks
 * themselves.
 */
#include "app/engine/tasks/CnvTaskList.h"

#include <dshow.h>

#include <algorithm>
#include <utility>

#include "app/services/LogFile.h"
#include "base/log/StepLog.h"

CCnvTaskList g_TaskList;

CCnvTaskList::~CCnvTaskList()
{
    // Every task is cancelled before the wait, so all analyses wind down under one shared time
    // limit.
    for (const auto& task : m_tasks)
        task->CancelParse();
    if (!WaitForParseThreads(m_exitWaitMs)) {
        KV_PROGRESS("parse threads still running, their tasks are left alive");
        // Giving up ownership here keeps the clear below from deleting a task its thread still
        // uses.
        for (auto& task : m_tasks) {
            if (task->IsParseRunning())
                task.release();
        }
    }
    m_tasks.clear();
}

CCnvTask* CCnvTaskList::AddTask(const CCnvProfile* profile, const char* srcFile, const char* outFolder)
{
    if (!profile || !srcFile || !outFolder)
        return nullptr;
    std::unique_ptr<CCnvTask> task(new CCnvTask());
    // Source and folder go in first because ApplyProfile builds the output path from them.
    task->SetSourceFile(srcFile);
    task->SetOutputFolder(outFolder);
    task->SetKind(DetectTaskKind(srcFile));
    task->ApplyProfile(*profile);
    m_tasks.push_back(std::move(task));
    return m_tasks.back().get();
}

CCnvTask* CCnvTaskList::FindTaskByState(CnvTaskState state) const
{
    for (const auto& task : m_tasks) {
        if (task->GetState() == state)
            return task.get();
    }
    return nullptr;
}

int CCnvTaskList::CountTasksByState(CnvTaskState state) const
{
    int count = 0;
    for (const auto& task : m_tasks) {
        if (task->GetState() == state)
            ++count;
    }
    return count;
}

int CCnvTaskList::IndexOf(const CCnvTask* task) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].get() == task)
            return static_cast<int>(i);
    }
    return -1;
}

bool CCnvTaskList::CanRemove(const CCnvTask* task) const
{
    if (!task || task->IsParseRunning())
        return false;
    const CnvTaskState state = task->GetState();
    return state != TaskParsing && state != TaskConverting;
}

bool CCnvTaskList::RemoveAt(size_t index)
{
    if (index >= m_tasks.size() || !CanRemove(m_tasks[index].get()))
        return false;
    // The driver must let go while the pointer is still valid.
    m_driver.ForgetTask(m_tasks[index].get());
    m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CCnvTaskList::Swap(size_t first, size_t second)
{
    if (first >= m_tasks.size() || second >= m_tasks.size())
        return false;
    std::swap(m_tasks[first], m_tasks[second]);
    return true;
}

CCnvTask* CCnvTaskList::FindNotifiedTask(WPARAM wParam, LPARAM lParam) const
{
    for (const auto& task : m_tasks) {
        // The message's address is only compared, never dereferenced, so a stale one does no harm.
        if (reinterpret_cast<WPARAM>(task.get()) == wParam && static_cast<LPARAM>(task->GetId()) == lParam)
            return task.get();
    }
    return nullptr;
}

bool CCnvTaskList::WaitForParseThreads(DWORD timeoutMs) const
{
    const DWORD start = GetTickCount();
    for (;;) {
        const bool running = std::any_of(m_tasks.begin(), m_tasks.end(),
                                         [](const std::unique_ptr<CCnvTask>& task) { return task->IsParseRunning(); });
        if (!running)
            return true;
        // Unsigned subtraction survives the tick counter's wrap: start 0xFFFFFFF0 and now 0x10
        // give 32 ms. A timeout of 0 still gets one scan.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}
