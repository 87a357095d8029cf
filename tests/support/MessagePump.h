// This thread's message pump for tests that wait on window messages (graph events, timers,
// posted notifications): every wait has a deadline.
#pragma once

#include <windows.h>

#include <functional>

namespace kvtest {

// Sees each message before it is dispatched; a message it returns true for is handled.
using PreTranslate = std::function<bool(MSG *)>;

// Dispatches the messages already queued (WM_QUIT is dropped).
void PumpPending(const PreTranslate &preTranslate = {});

// Dispatches messages until done() holds or timeoutMs has passed; the result is done()'s.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, const PreTranslate &preTranslate = {});

}  // namespace kvtest
