#include "app/engine/BoundedRender.h"

#include <objbase.h>

#include <atomic>
#include <string>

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

DWORD WINAPI RenderThread(LPVOID param)
{
    RenderJob* job = static_cast<RenderJob*>(param);
    // Filters the render creates live in this apartment; they are called through plain
    // pointers later, as every DirectShow filter is.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    job->hr = job->call(job->graph, job->file.c_str());
    int running = kRunning;
    const bool abandoned = !job->state.compare_exchange_strong(running, kReturned);
    SetEvent(job->done);
    // An abandoned graph goes here, on the only thread that may still touch it.
    job->graph->Release();
    if (abandoned)
        g_abandonedRenders.fetch_sub(1);
    if (SUCCEEDED(com))
        CoUninitialize();
    ReleaseJob(job);
    return 0;
}

// Waits for the event, running the messages sent to this thread's windows; false when the
// deadline passed first.
bool WaitForRender(HANDLE done, DWORD deadlineMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= deadlineMs)
            return false;
        const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, deadlineMs - elapsed, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0)
            return true;
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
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
    RenderJob* job = new RenderJob;
    job->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!job->done) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        delete job;
        return FAILED(hr) ? hr : E_FAIL;
    }
    graph->AddRef();
    job->graph = graph;
    job->file = file;
    const RenderFileCall call = g_renderCall.load();
    job->call = call ? call : PlainRenderFile;

    HANDLE thread = CreateThread(nullptr, 0, RenderThread, job, 0, nullptr);
    if (!thread) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        graph->Release();
        CloseHandle(job->done);
        delete job;
        return FAILED(hr) ? hr : E_FAIL;
    }
    CloseHandle(thread);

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
            // It returned just now: nothing is abandoned after all.
            g_abandonedRenders.fetch_sub(1);
            hr = job->hr;
        }
    }
    ReleaseJob(job);
    return hr;
}
