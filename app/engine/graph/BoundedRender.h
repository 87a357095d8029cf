// RenderFile of a user's file with a deadline. Wine's graph now and then never returns from a
// file cut inside its header, and a graph stuck in RenderFile holds its own lock: whoever
// waits for it, or calls it again, waits for ever.
//
// So the render runs on a worker thread with a COM apartment of its own, and the caller
// waits at most the deadline, handling the messages other threads send to its windows
// meanwhile (nothing posted is dispatched, so no command of the user's runs inside the
// wait). The workers live as long as the process: the filters a render creates belong to the
// worker's apartment, which must not end while they are in use. When the deadline passes the
// graph is abandoned: the worker keeps its own reference and releases it if the render ever
// returns; the caller must release its pointers to the graph and everything built on it
// without calling a single method of them.
#pragma once

#include <windows.h>
#include <dshow.h>

// The render itself; a seam for tests, which put a render there that never returns.
using RenderFileCall = HRESULT (*)(IGraphBuilder* graph, LPCWSTR file);
// Null puts IGraphBuilder::RenderFile back.
void SetRenderFileCall(RenderFileCall call);

// 30 s unless set: far beyond any render that returns at all, even on a loaded machine.
void SetRenderDeadline(DWORD ms);
DWORD GetRenderDeadline();

// The code of a render that did not return by the deadline.
constexpr HRESULT kRenderTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// The render's own result, or kRenderTimedOut after the deadline with *abandoned set: the
// caller must then drop the graph. Other failures (no thread could be started) leave the
// graph usable.
[[nodiscard]] HRESULT RenderFileWithDeadline(IGraphBuilder* graph, LPCWSTR file, bool* abandoned);

// Renders still running on graphs given up (for tests and the exit log).
long GetAbandonedRenders();
