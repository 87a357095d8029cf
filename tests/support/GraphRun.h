// Bounded steps for graph tests: every call that could hang in a broken graph runs with a
// deadline, so a test fails with a message instead of waiting for the CTest timeout.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// Joins the multithreaded apartment for the scope of a test.
class CComScope {
public:
    CComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~CComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    CComScope(const CComScope &) = delete;
    CComScope &operator=(const CComScope &) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

std::wstring Widen(const std::string &utf8);
std::string HResultText(HRESULT hr);  // "0x80040218"

// Runs `call` on its own MTA thread and waits at most timeoutMs. On timeout returns
// E_ABORT with *timedOut set; the thread is abandoned (and its call may still finish later).
HRESULT CallWithDeadline(const std::function<HRESULT()> &call, DWORD timeoutMs, bool *timedOut = nullptr);

struct GraphEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

struct GraphRunResult {
    HRESULT runHr = E_FAIL;        // IMediaControl::Run
    bool completed = false;        // EC_COMPLETE arrived
    bool aborted = false;          // EC_ERRORABORT, EC_USERABORT or EC_STREAM_ERROR_STOPPED arrived
    HRESULT abortHr = S_OK;        // param1 of that event
    bool timedOut = false;         // neither before the deadline
    HRESULT stopHr = E_FAIL;       // IMediaControl::Stop (E_ABORT when it did not return in time)
    std::vector<GraphEvent> events;
};

// Runs the graph until it completes, aborts or the deadline passes, then stops it.
GraphRunResult RunGraphUntilDone(IGraphBuilder *graph, DWORD timeoutMs);

struct ChildTestRun {
    bool started = false;
    bool timedOut = false;  // killed at the deadline
    DWORD exitCode = 0;
};

// Runs one test of this program (usually a DISABLED_ worker) in a child process that inherits
// the environment, and kills it at the deadline: for calls into the platform that may hang
// where a hung thread must not stay behind in the test process.
ChildTestRun RunTestInChild(const std::string &fullTestName, DWORD timeoutMs);

}  // namespace kvtest
