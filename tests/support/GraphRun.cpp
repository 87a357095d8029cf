/*
 * Runs a DirectShow graph, or a whole test, under a time limit. RunGraphUntilDone sends Run and
 * Stop through CallWithDeadline, which gives each a thread of its own, and in between reads graph
 * events with whatever time is left. RunTestInChild uses a process instead, because a process can
 * be killed at the deadline while a late thread is left running.
 */
#include "tests/support/GraphRun.h"

#include <cstdio>
#include <memory>

#include "base/TextConvert.h"

namespace kvtest {

namespace {

// Shared on the heap because the caller may give up while the thread still has to write hr. Each
// side drops one reference and the last one deletes: after a timeout the caller goes from 2 to 1,
// and the thread later from 1 to 0.
struct DeadlineCall {
    std::function<HRESULT()> call;
    HRESULT hr = E_ABORT;
    LONG refs = 2;  // the caller and the thread

    void Release()
    {
        if (InterlockedDecrement(&refs) == 0)
            delete this;
    }
};

DWORD WINAPI DeadlineThread(void *arg)
{
    DeadlineCall *c = static_cast<DeadlineCall *>(arg);
    HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    c->hr = c->call();
    // S_FALSE counts as success too and also needs its matching CoUninitialize.
    if (SUCCEEDED(co))
        CoUninitialize();
    c->Release();
    return 0;
}

bool EndsTheRun(long code)
{
    return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT ||
           code == EC_STREAM_ERROR_STOPPED;
}

}  // namespace

std::wstring Widen(const std::string &utf8)
{
    return WideFromPath(utf8);
}

std::string HResultText(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

HRESULT CallWithDeadline(const std::function<HRESULT()> &call, DWORD timeoutMs, bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    DeadlineCall *c = new DeadlineCall();
    // The copy outlasts the caller's function object, but anything it captures by pointer must be
    // kept alive by other means.
    c->call = call;
    HANDLE thread = CreateThread(nullptr, 0, DeadlineThread, c, 0, nullptr);
    if (!thread) {
        // No thread exists to drop the second reference, so Release would leave the record behind.
        delete c;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    DWORD wait = WaitForSingleObject(thread, timeoutMs);
    CloseHandle(thread);
    HRESULT hr = E_ABORT;
    // hr may be read just when the thread has ended; until then it can still be written.
    if (wait == WAIT_OBJECT_0)
        hr = c->hr;
    else if (timedOut)
        *timedOut = true;
    c->Release();
    return hr;
}

GraphRunResult RunGraphUntilDone(IGraphBuilder *graph, DWORD timeoutMs)
{
    GraphRunResult r;
    IMediaControl *control = nullptr;
    IMediaEvent *events = nullptr;
    if (FAILED(r.runHr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control))))
        return r;
    if (FAILED(r.runHr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void **>(&events)))) {
        control->Release();
        return r;
    }
    // One budget covers Run and the events: with 5000 ms and a Run of 1200 ms, the first wait is
    // at most 3800 ms. The unsigned subtraction also holds when the tick counter wraps.
    DWORD begin = GetTickCount();
    bool runTimedOut = false;
    r.runHr = CallWithDeadline([control]() { return control->Run(); }, timeoutMs, &runTimedOut);
    if (runTimedOut) {
        r.timedOut = true;
    } else if (SUCCEEDED(r.runHr)) {
        for (;;) {
            DWORD spent = GetTickCount() - begin;
            if (spent >= timeoutMs) {
                r.timedOut = true;
                break;
            }
            long code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            HRESULT hr = events->GetEvent(&code, &p1, &p2, timeoutMs - spent);
            if (hr == E_ABORT)
                continue;  // the wait ran out: the deadline check above decides
            if (FAILED(hr)) {
                r.aborted = true;
                r.abortHr = hr;
                break;
            }
            r.events.push_back({code, p1, p2});
            // The recorded parameters are plain numbers from here on; one that was a pointer must
            // not be followed.
            events->FreeEventParams(code, p1, p2);
            if (EndsTheRun(code)) {
                r.completed = code == EC_COMPLETE;
                r.aborted = !r.completed;
                r.abortHr = r.aborted ? static_cast<HRESULT>(p1) : S_OK;
                break;
            }
        }
    }
    bool stopTimedOut = false;
    // Stop is tried even after a failed or late Run, with its own ten seconds, since the run's
    // budget may be used up.
    r.stopHr = CallWithDeadline([control]() { return control->Stop(); }, 10000, &stopTimedOut);
    if (stopTimedOut) {
        // The graph is stuck in a streaming thread: leak it rather than block the test.
        return r;
    }
    events->Release();
    control->Release();
    return r;
}

ChildTestRun RunTestInChild(const std::string &fullTestName, DWORD timeoutMs)
{
    ChildTestRun r;
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return r;
    // The filter is not quoted, so the test name must hold no spaces. CreateProcessW may write
    // into the command line, which is why it gets a mutable buffer.
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                       Widen(fullTestName);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return r;
    r.started = true;
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        r.timedOut = true;
        TerminateProcess(pi.hProcess, 255);
        // Termination is asynchronous, so give the process time to be gone. exitCode stays 0 on
        // this path; look at timedOut first.
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
    }
    CloseHandle(pi.hProcess);
    return r;
}

}  // namespace kvtest
