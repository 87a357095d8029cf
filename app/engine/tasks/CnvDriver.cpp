/*
 * Drives one conversion through a manager it owns and a task it only points at. Start builds the
 * manager, prepares the task and runs the graph; Stop, Cancel and the progress calls pass through
 * to that manager; CloseGraph and FinishTask end the run, and NextStep then looks for another
 * ready task. The two pointers live separately: FinishTask clears the task but leaves the manager,
 * so calls that need both check both.
 */
#include "app/engine/tasks/CnvDriver.h"

#include <dshow.h>

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/tasks/CnvPrepareHost.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "platform/atl/PathText.h"

namespace {

// The platform's code for an operation the user cancelled, kept as the cancelled task's error.
constexpr HRESULT kCancelledByUser = ERROR_CANCELLED;

}  // namespace

CCnvDriver::~CCnvDriver()
{
    DeleteConverter();
}

bool CCnvDriver::CanStop() const
{
    return m_manager && !m_manager->IsStopped();
}

CCnvTask* CCnvDriver::PickTask(CCnvTask* preferred) const
{
    if (preferred && preferred->GetState() == TaskReady)
        return preferred;
    return m_tasks.FindTaskByState(TaskReady);
}

HRESULT CCnvDriver::Start(CCnvTask* task, CDSGraphEventHandler* handler, HWND preview, ICnvPrepareHost& host)
{
    HRESULT hr = CreateConverter(task);
    if (SUCCEEDED(hr) && !m_manager)
        hr = E_FAIL;
    if (FAILED(hr))
        return hr;
    // The handler and the preview are set before PrepareTask, so they are in place while the graph
    // is prepared and run.
    m_manager->SetEventHandler(handler);
    // The live picture goes to the preview area: the resizer draws into the manager's preview
    // window; the owner is for a renderer's window.
    m_manager->SetVideoOwner(preview);
    m_manager->m_hPreviewWnd = preview;
    if (preview)
        ::GetClientRect(preview, &m_manager->m_rcPreview);

    hr = m_manager->PrepareTask(*task, host);
    // S_FALSE passes SUCCEEDED, so the refusal has to be caught before that test, or a declined
    // task would run.
    if (hr == S_FALSE) {
        ReleaseCurrent();
        return S_FALSE;
    }
    if (SUCCEEDED(hr))
        hr = m_manager->Run();
    if (FAILED(hr))
        return hr;
    task->SetStateQuietly(TaskConverting);
    return S_OK;
}

void CCnvDriver::Stop()
{
    if (m_manager)
        m_manager->Stop(true);
}

void CCnvDriver::Cancel()
{
    if (m_manager)
        m_manager->Cancel();
}

void CCnvDriver::CancelTask(CCnvTask* task)
{
    if (!task)
        return;
    // The path is taken before the cancel: its end may let the next conversion start, and
    // that one's output must be left alone.
    const std::string output = task->GetOutputFile();
    Cancel();
    // A file that is already gone is no error. A failed delete is only logged, and the task still
    // ends as cancelled.
    if (!output.empty() && PathAttributes(output) != INVALID_FILE_ATTRIBUTES && !DeletePath(output))
        KV_PROGRESS("DeleteFile(%s) failed: %lu", output.c_str(), GetLastError());
    task->SetStateQuietly(TaskFailed);
    task->SetError(kCancelledByUser);
}

void CCnvDriver::CloseGraph()
{
    if (m_manager)
        m_manager->Close();
}

void CCnvDriver::FinishTask(CCnvTask* task, HRESULT failure, bool succeeded, DWORD elapsedMs)
{
    if (!task)
        return;
    if (m_current == task)
        m_current = nullptr;
    // Time, result and error are stored before SetState posts its message, so the receiver reads
    // the finished values.
    task->SetElapsedMs(elapsedMs);
    if (FAILED(failure)) {
        task->SetSucceeded(0);
        task->SetError(failure);
        task->SetState(TaskFailed);
    } else {
        task->SetSucceeded(succeeded ? 1 : 0);
        task->SetState(TaskDone);
    }
}

CnvNextStep CCnvDriver::NextStep(bool selectedOnly) const
{
    if (!m_tasks.FindTaskByState(TaskReady))
        return CnvNextStep::AllDone;
    // The option is read at each call, so a change applies from the next conversion's end; an
    // unset option counts as on.
    if (GetOptionStore()->GetDWORD("AutoCnv", 1) != 0 && !selectedOnly)
        return CnvNextStep::StartNext;
    return CnvNextStep::Wait;
}

bool CCnvDriver::IsRunning() const
{
    return m_manager && m_current && m_manager->IsRunning();
}

int CCnvDriver::GetProgressPercent() const
{
    return m_manager ? m_manager->GetProgressPercent() : 0;
}

std::string CCnvDriver::GetProgressText() const
{
    std::string text;
    if (m_manager)
        m_manager->GetProgressText(text);
    return text;
}

bool CCnvDriver::UpdateTitleLength(REFERENCE_TIME& duration, LONG& title, LONG& titleCount)
{
    // A positive stored length ends the updates, so later calls return false and leave the task
    // alone.
    if (!m_manager || !m_current || m_current->GetKind() != TaskKindDvd || m_current->GetMediaInfo().duration > 0)
        return false;
    duration = m_manager->GetDuration();
    CnvMediaInfo info = m_current->GetMediaInfo();
    info.duration = duration;
    m_current->SetMediaInfo(info);
    return duration >= 2 && m_manager->GetTitleNumbers(title, titleCount);
}

void CCnvDriver::OnPlaybackEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    // After FinishTask no task is current, so late events are dropped here.
    if (m_manager && m_current && m_current->GetKind() == TaskKindDvd)
        m_manager->OnDvdEvent(eventCode, param1, param2);
}

HRESULT CCnvDriver::CreateConverter(CCnvTask* task)
{
    // The old manager and the current task go first, so each failure below leaves neither behind.
    DeleteConverter();
    m_current = nullptr;
    if (!task)
        return E_POINTER;
    if (task->IsParseRunning())
        return LogFailedStep(VFW_E_WRONG_STATE, KV_HERE, "task still parsing");
    CCnvManagerBase* manager = nullptr;
    const HRESULT hr = GetCnvManagerFactory()(task->GetKind(), task->Params(), task->GetMediaInfo(), &manager);
    if (FAILED(hr) || !manager) {
        // A factory may fail and still hand out a manager; it is destroyed here because m_manager
        // never took it over.
        DestroyCnvManager(manager);
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_manager = manager;
    m_current = task;
    return S_OK;
}

void CCnvDriver::DeleteConverter()
{
    // The member is cleared before the destruction, so a call that comes back into the driver
    // meanwhile finds no manager.
    CCnvManagerBase* manager = m_manager;
    m_manager = nullptr;
    DestroyCnvManager(manager);
}

void CCnvDriver::ReleaseCurrent()
{
    DeleteConverter();
    m_current = nullptr;
}

void CCnvDriver::ForgetTask(const CCnvTask* task)
{
    if (m_current == task)
        m_current = nullptr;
}
