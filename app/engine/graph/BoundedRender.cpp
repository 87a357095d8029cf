#include "app/engine/graph/BoundedRender.h"

#include <objbase.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/Lock.h"
#include "base/MessagePump.h"

namespace {

std::atomic<RenderFileCall> g_renderCall{nullptr};
std::atomic<DWORD> g_deadlineMs{30000};
std::atomic<long> g_abandonedRenders{0};

HRESULT PlainRenderFile(IGraphBuilder* graph, LPCWSTR file)
{
    return graph->RenderFile(file, nullptr);
}

enum JobState : int { kRunning, kReturned, kAbandoned };

// Shared by the caller and the worker; the last of the two to let go frees it. Whichever of
// them moves the state away from kRunning first decides whether the render counts.
struct RenderJob {
    std::atomic<long> refs{2};
    std::atomic<int> state{kRunning};
    IGraphBuilder* graph = nullptr;  // a reference of the job's own
    std::wstring file;
    RenderFileCall call = nullptr;
    HRESULT hr = E_PENDING;
    HANDLE done = nullptr;
};

void ReleaseJob(RenderJob* job)
{
    if (job->refs.fetch_sub(1) != 1)
        return;
    CloseHandle(job->done);
    delete job;
}

// A thread with an apartment of its own that renders one job at a time and lives as long as
// the process. The filters a render creates belong to its apartment, which therefore never
// ends while they may be in use; between jobs it runs the messages of the windows such
// filters made. A worker whose render hangs stays with it; the next job goes to another.
class CRenderWorker {
public:
    // An idle worker, made when none is free; null when no thread can be started.
    static CRenderWorker* Take();
    void Start(RenderJob* job);

private:
    static DWORD WINAPI Main(LPVOID param);
    void WaitForJob();
    void Finish(RenderJob* job);

    HANDLE m_wake = nullptr;  // auto-reset: m_job has been set
    RenderJob* m_job = nullptr;
};

CSlimLock g_workerLock;
std::vector<CRenderWorker*>* g_idleWorkers = nullptr;  // never freed: workers outlive exit

CRenderWorker* CRenderWorker::Take()
{
    {
        CLockGuard lock(g_workerLock);
        if (g_idleWorkers && !g_idleWorkers->empty()) {
            CRenderWorker* worker = g_idleWorkers->back();
            g_idleWorkers->pop_back();
            return worker;
        }
    }
    CRenderWorker* worker = new CRenderWorker;
    worker->m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = worker->m_wake ? CreateThread(nullptr, 0, Main, worker, 0, nullptr) : nullptr;
    if (!thread) {
        const DWORD error = GetLastError();
        if (worker->m_wake)
            CloseHandle(worker->m_wake);
        delete worker;
        SetLastError(error);
        return nullptr;
    }
    CloseHandle(thread);
    return worker;
}

void CRenderWorker::Start(RenderJob* job)
{
    m_job = job;
    SetEvent(m_wake);
}

DWORD WINAPI CRenderWorker::Main(LPVOID param)
{
    CRenderWorker* worker = static_cast<CRenderWorker*>(param);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (;;) {
        worker->WaitForJob();
        RenderJob* job = worker->m_job;
        worker->m_job = nullptr;
        job->hr = job->call(job->graph, job->file.c_str());
        worker->Finish(job);
        CLockGuard lock(g_workerLock);
        if (!g_idleWorkers)
            g_idleWorkers = new std::vector<CRenderWorker*>;
        g_idleWorkers->push_back(worker);
    }
}

void CRenderWorker::WaitForJob()
{
    while (!WaitDispatchingMessages(m_wake, INFINITE)) {
    }
}

void CRenderWorker::Finish(RenderJob* job)
{
    int running = kRunning;
    if (job->state.compare_exchange_strong(running, kReturned)) {
        // Let go before the caller hears of it: from then on the graph is the caller's alone,
        // and its end never runs on this thread.
        job->graph->Release();
        SetEvent(job->done);
    } else {
        // Given up on: the graph ends here, on the only thread that may touch it.
        SetEvent(job->done);
        job->graph->Release();
        g_abandonedRenders.fetch_sub(1);
    }
    ReleaseJob(job);
}

// Waits for the event, running the messages sent to this thread's windows; false when the
// deadline passed first.
bool WaitForRender(HANDLE done, DWORD deadlineMs)
{
    return WaitDispatchingMessages(done, deadlineMs, PumpScope::SentOnly);
}

}  // namespace

void SetRenderFileCall(RenderFileCall call)
{
    g_renderCall.store(call);
}

void SetRenderDeadline(DWORD ms)
{
    g_deadlineMs.store(ms);
}

DWORD GetRenderDeadline()
{
    return g_deadlineMs.load();
}

long GetAbandonedRenders()
{
    return g_abandonedRenders.load();
}

HRESULT RenderFileWithDeadline(IGraphBuilder* graph, LPCWSTR file, bool* abandoned)
{
    *abandoned = false;
    if (!graph || !file)
        return E_POINTER;
    CRenderWorker* worker = CRenderWorker::Take();
    if (!worker) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    RenderJob* job = new RenderJob;
    job->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!job->done) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        delete job;
        // The worker goes back unused.
        CLockGuard lock(g_workerLock);
        if (!g_idleWorkers)
            g_idleWorkers = new std::vector<CRenderWorker*>;
        g_idleWorkers->push_back(worker);
        return FAILED(hr) ? hr : E_FAIL;
    }
    graph->AddRef();
    job->graph = graph;
    job->file = file;
    const RenderFileCall call = g_renderCall.load();
    job->call = call ? call : PlainRenderFile;
    worker->Start(job);

    HRESULT hr;
    if (WaitForRender(job->done, g_deadlineMs.load())) {
        hr = job->hr;
    } else {
        // Counted first, so the worker's decrement for it never comes before.
        g_abandonedRenders.fetch_add(1);
        int running = kRunning;
        if (job->state.compare_exchange_strong(running, kAbandoned)) {
            *abandoned = true;
            hr = kRenderTimedOut;
        } else {
            // It returned just now: nothing is abandoned, once the worker has let go.
            g_abandonedRenders.fetch_sub(1);
            WaitForSingleObject(job->done, INFINITE);
            hr = job->hr;
        }
    }
    ReleaseJob(job);
    return hr;
}
